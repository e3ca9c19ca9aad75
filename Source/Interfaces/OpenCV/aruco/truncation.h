#pragma once

#include <climits>

namespace aruco {

// Truncation toward zero of a setting to int, saturated at the int range
// (NaN gives 0). Window and block sizes come from unchecked settings, and a
// plain conversion of an out-of-range double is undefined.
inline int truncateToInt(double value) {
  if (!(value == value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace aruco
