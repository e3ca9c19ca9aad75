/*
 * Turns the values held by data objects into text and back, then instantiates DataT for the seven
 * supported types. DataT's write calls format and its read calls parse. The integer and bool
 * parsers go through scanInteger, the floating and vector ones through DecimalPrefix. Numeric
 * parsers share one rule: empty or blank text leaves the value alone, and text without a usable
 * number gives zero.
 */
#include "DataBases/KRVDataTemplate.h"
#include "DataBases/KRVDataTemplateImpl.h"

#include <limits>
#include <sstream>

#include "Base/KRVDecimalPrefix.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/OXMMathIO.h"

namespace KRV {

namespace {


// A fixed ASCII set, so the result depends on no locale and negative char values are fine, unlike
// with std::isspace.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isBlank(text[pos])) ++pos;
  return pos;
}

// Optional sign and decimal digits, saturated to [min, max]. False when there
// is no digit.
bool scanInteger(std::string_view text, std::size_t pos, bool allowSign, long long min, long long max,
                 long long& out) {
  bool negative = false;
  if (allowSign && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos >= text.size() || !isDigit(text[pos])) return false;
  // Accumulate the magnitude, stopping growth once beyond the limit.
  const unsigned long long limit = negative ? static_cast<unsigned long long>(-(min + 1)) + 1
                                            : static_cast<unsigned long long>(max);
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    if (overflow) continue;
    magnitude = magnitude * 10 + static_cast<unsigned>(text[pos] - '0');
    // For int, "3000000000" passes 300000000, which is within 2147483647; the last digit then
    // exceeds the limit and the result becomes 2147483647.
    if (magnitude > limit) overflow = true;
  }
  if (overflow) {
    out = negative ? min : max;
  } else if (negative) {
    // Negating in two steps reaches min, whose magnitude has no positive counterpart in long long.
    // Zero is split off because magnitude - 1 would wrap.
    out = magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
  } else {
    out = static_cast<long long>(magnitude);
  }
  return true;
}

template <typename F>
std::string formatFloating(F value, int digits) {
  std::ostringstream out;
  // Keeps the decimal point a '.' whatever the global locale is, so the text does not vary between
  // machines.
  out.imbue(std::locale::classic());
  out.precision(digits);
  out << value;
  return out.str();
}

template <typename I>
void parseInteger(std::string_view text, I& value, bool allowSign) {
  const std::size_t pos = skipBlanks(text, 0);
  // Blank text keeps the old value, but text without leading digits stores 0: "12abc" gives 12,
  // "abc" gives 0, and "-5" gives 0 when no sign is allowed.
  if (pos >= text.size()) return;
  long long parsed = 0;
  if (!scanInteger(text, pos, allowSign, static_cast<long long>(std::numeric_limits<I>::min()),
                   static_cast<long long>(std::numeric_limits<I>::max()), parsed))
    parsed = 0;
  value = static_cast<I>(parsed);
}

}  // namespace

namespace DataTText {

template <>
std::string format<bool>(const bool& value) { return value ? "1" : "0"; }
template <>
std::string format<int>(const int& value) { return std::to_string(value); }
template <>
std::string format<unsigned int>(const unsigned int& value) { return std::to_string(value); }
template <>
std::string format<float>(const float& value) { return formatFloating(value, 6); }
template <>
std::string format<double>(const double& value) { return formatFloating(value, 6); }
template <>
std::string format<char>(const char& value) { return std::string(1, value); }
template <>
std::string format<Vector3d>(const Vector3d& value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  // Seventeen significant digits are enough to restore a double exactly.
  out.precision(17);
  out << value;
  return out.str();
}

template <>
void parse<bool>(std::string_view text, bool& value) {
  const std::size_t pos = skipBlanks(text, 0);
  if (pos >= text.size()) return;
  long long parsed = 0;
  if (!scanInteger(text, pos, true, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(),
                   parsed))
    parsed = 0;
  // Any nonzero number is true, so "2" and "-1" are; the word "true" has no digit and gives false.
  value = parsed != 0;
}
template <>
void parse<int>(std::string_view text, int& value) { parseInteger(text, value, true); }
template <>
void parse<unsigned int>(std::string_view text, unsigned int& value) { parseInteger(text, value, false); }
template <>
void parse<float>(std::string_view text, float& value) {
  std::size_t pos = skipBlanks(text, 0);
  if (pos >= text.size()) return;
  if (!DecimalPrefix::read(text, pos, value)) value = 0.0f;
}
template <>
void parse<double>(std::string_view text, double& value) {
  std::size_t pos = skipBlanks(text, 0);
  if (pos >= text.size()) return;
  if (!DecimalPrefix::read(text, pos, value)) value = 0.0;
}
template <>
void parse<char>(std::string_view text, char& value) {
  const std::size_t pos = skipBlanks(text, 0);
  if (pos < text.size()) value = text[pos];
}
template <>
void parse<Vector3d>(std::string_view text, Vector3d& value) {
  std::size_t pos = 0;
  // Components are stored as they are read, so a short or broken text changes only part of the
  // vector: "[4 5" sets two and keeps the third, while "[1 x 3]" gives 1 and 0 and leaves the
  // third untouched.
  for (std::size_t i = 0; i < 3; ++i) {
    while (pos < text.size() && (text[pos] == '[' || isBlank(text[pos]))) ++pos;
    if (pos >= text.size()) return;
    if (!DecimalPrefix::read(text, pos, value[i])) {
      value[i] = 0.0;
      return;
    }
  }
}

}  // namespace DataTText

// These must follow the specializations above, since write and read use them. Another type needs
// its own format and parse, plus an extern declaration in the header.
template class DataT<bool>;
template class DataT<int>;
template class DataT<float>;
template class DataT<double>;
template class DataT<unsigned int>;
template class DataT<char>;
template class DataT<Vector3d>;

}  // namespace KRV
