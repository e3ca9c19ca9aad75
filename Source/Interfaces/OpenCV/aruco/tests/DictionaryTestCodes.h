#pragma once

// Test support: dictionary codes written as bit strings.

#include <cstdint>
#include <string>

#include "aruco/rotatedbitcode.h"

namespace aruco::testing {

inline RotatedBitCode codeOf(uint32_t side, const std::string& bits) {
  RotatedBitCode code(side);
  code.setFromString(bits);
  return code;
}

}  // namespace aruco::testing
