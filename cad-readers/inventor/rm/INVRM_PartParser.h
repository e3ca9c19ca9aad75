#pragma once

#include <memory>

#include "base/INVBase_BaseModel.h"
#include "base/INVBase_PartModel.h"
#include "kit/Base/Base_ProgressStatus.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// Parses a part document: opens its compound file, reads and checks the
// release, takes the ACIS data and reads the B-rep, graphics and result
// segments. It always returns a part model or throws; under a cancelled
// status the segments stay empty.
class INVRM_PartParser {
public:
  static std::unique_ptr<INVBase_BaseModel> Parse(const Base_UTF16String& path, const Base_ProgressStatus& status);
  static std::unique_ptr<INVBase_PartModel> ParseBody(const Base_UTF16String& path,
                                                      const Base_ProgressStatus& status);
};

}  // namespace ferrox::internal
