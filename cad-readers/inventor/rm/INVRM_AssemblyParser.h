#pragma once

#include <memory>

#include "base/INVBase_BaseModel.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// Parses an assembly document. This build opens the document and checks its
// release, then refuses with INVRM_InvalidSource "Inventor assemblies are
// not read by this build": the document references it needs are not read
// yet.
class INVRM_AssemblyParser {
public:
  static std::unique_ptr<INVBase_BaseModel> Parse(const Base_UTF16String& path, const Base_ProgressStatus& status);
};

}  // namespace ferrox::internal
