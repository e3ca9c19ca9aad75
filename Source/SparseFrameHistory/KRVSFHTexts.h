#pragma once

// The number texts of the frame history's XML records.

#include <cstddef>
#include <string>

namespace KRV::SFHTexts {

/// "[" then each value with 17 significant digits followed by one blank, "]".
std::string formatPoint(const double* values, std::size_t count);
/// "[" the rows with 6 significant digits, two blanks after each value and
/// "; " before every row but the first, "]".
std::string formatMatrix(const double* values, std::size_t rows, std::size_t columns);
/// Reads `count` numbers, skipping the characters of `skip` before each and
/// ']' and blanks after the last. The value at which parsing fails becomes
/// 0 and those after it keep what they held; false then.
bool parseNumbers(const std::string& text, double* values, std::size_t count, const char* skip);

}  // namespace KRV::SFHTexts
