/*
 * Turns numbers into text and back without consulting the process locale, using the charconv
 * functions, DecimalPrefix and, for the atof form, strtod_l with an explicit C locale. The parsers
 * that return a count first skip blanks, then read the longest number, and measure the count from
 * the start of the text, so skipped blanks are included. Zero means failure and leaves the output
 * untouched. The OrZero variants instead store 0 and return false.
 */
#include "DataBases/KRVNumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "Base/KRVDecimalPrefix.h"

namespace KRV::NumberText {
namespace {

// 64 characters hold a scientific text up to precision 56: sign, digit, point, 56 decimals and an
// exponent such as e+308.
std::string toChars(double value, std::chars_format format, int precision) {
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
  return std::string(buffer, result.ptr);
}

// The same six characters as isspace in the C locale, listed here so that the process locale has
// no say.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::size_t skipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

// Skips leading blanks and an optional sign; returns the offset of the digits.
std::size_t skipPrefix(std::string_view text, bool& negative, bool allowSign) {
  std::size_t i = skipBlanks(text);
  negative = false;
  if (allowSign && i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  return i;
}

}  // namespace

std::string formatGeneral(double value, int precision) {
  // The sign of a NaN has to come from signbit, because comparing a NaN with 0 is always false.
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return toChars(value, std::chars_format::general, precision);
}

std::string formatScientific(double value, int precision) {
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return toChars(value, std::chars_format::scientific, precision);
}

std::size_t parseDouble(std::string_view text, double& value) {
  std::size_t pos = skipBlanks(text);
  if (!DecimalPrefix::read(text, pos, value, DecimalPrefix::Overflow::LargestFinite)) return 0;
  return pos;
}

// The sign is taken off first and the digits are read as unsigned, so a second sign fails: "+-5"
// gives 0. For "  -42abc" the value is -42 and the result 5, counting two blanks, the sign and two
// digits.
std::size_t parseInt(std::string_view text, long long& value) {
  bool negative = false;
  const std::size_t start = skipPrefix(text, negative, true);
  unsigned long long magnitude = 0;
  const char* first = text.data() + start;
  const std::from_chars_result result = std::from_chars(first, text.data() + text.size(), magnitude);
  if (result.ec != std::errc()) return 0;
  value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return static_cast<std::size_t>(result.ptr - text.data());
}

// With signs disallowed, "+5" and "-5" both stop at the sign and return 0. A number above 64 bits
// also returns 0; it is not clamped as in parseDouble.
std::size_t parseUnsigned(std::string_view text, unsigned long long& value) {
  bool negative = false;
  const std::size_t start = skipPrefix(text, negative, false);
  unsigned long long parsed = 0;
  const char* first = text.data() + start;
  const std::from_chars_result result = std::from_chars(first, text.data() + text.size(), parsed);
  if (result.ec != std::errc()) return 0;
  value = parsed;
  return static_cast<std::size_t>(result.ptr - text.data());
}

bool parseDoubleOrZero(std::string_view text, double& value) {
  if (parseDouble(text, value) == 0) {
    value = 0.0;
    return false;
  }
  return true;
}

// Reads straight into the float rather than through parseDouble, so overflow is judged by the
// float range: 1e39 becomes the largest float.
bool parseFloatOrZero(std::string_view text, float& value) {
  std::size_t pos = skipBlanks(text);
  if (!DecimalPrefix::read(text, pos, value, DecimalPrefix::Overflow::LargestFinite)) {
    value = 0.0f;
    return false;
  }
  return true;
}

double parseLikeAtof(const std::string& text) {
  // Created once, on the first call, and kept for the life of the process.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, cLocale);
}

}  // namespace KRV::NumberText
