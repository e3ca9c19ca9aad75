/*
 * Refuses a release outside the closed range from kLowest to kHighest.
 */
#include "INVRM_INVVersionChecker.h"

#include "kit/Base/BaseError_UnsupportedVersion.h"

namespace ferrox::internal {

std::string INVRM_INVVersionChecker::VersionText(INVBase_INVVersion release) {
  return release == 0 ? std::string("Unknown") : "Inventor " + std::to_string(release);
}

void INVRM_INVVersionChecker::Check(INVBase_INVVersion release) {
  // Release 0, used when no year was found, falls below kLowest and is refused as well.
  if (release < kLowest || release > kHighest) {
    throw BaseError_UnsupportedVersion(Base_UTF16String(VersionText(release)), Base_UTF16String(VersionText(kLowest)),
                                       Base_UTF16String(VersionText(kHighest)));
  }
}

}  // namespace ferrox::internal
