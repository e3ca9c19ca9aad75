#pragma once

#include <string>

#include "base/INVBase_INVVersion.h"

namespace ferrox::internal {

// Accepts the releases this reader reads, 2015 to 2024.
class INVRM_INVVersionChecker {
public:
  static constexpr INVBase_INVVersion kLowest = 2015;
  static constexpr INVBase_INVVersion kHighest = 2024;

  // Throws BaseError_UnsupportedVersion with the texts of the document's
  // release, the lowest and the highest ("Inventor 2014", "Inventor 2015",
  // "Inventor 2024"; "Unknown" for release 0).
  static void Check(INVBase_INVVersion release);
  static std::string VersionText(INVBase_INVVersion release);
};

}  // namespace ferrox::internal
