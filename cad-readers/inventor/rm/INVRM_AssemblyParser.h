#pragma once

#include <memory>

#include "base/INVBase_AssemblyModel.h"
#include "base/INVBase_BaseModel.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// Parses an assembly document: the release check, the placements of
// "AmRxSegment" and the document references of "UFRxDoc", made into an
// assembly model whose root holds one instance per kept reference (a
// reference with neither node nor name is dropped). A parse whose status is
// cancelled gives no model.
class INVRM_AssemblyParser {
public:
  static std::unique_ptr<INVBase_BaseModel> Parse(const Base_UTF16String& path, const Base_ProgressStatus& status);
  // The body without the progress scopes.
  static std::unique_ptr<INVBase_AssemblyModel> ParseBody(const Base_UTF16String& path,
                                                          const Base_ProgressStatus& status);
};

}  // namespace ferrox::internal
