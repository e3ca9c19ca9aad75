/*
 * Finds the extent of a decimal number by scanning characters, then converts just that stretch.
 * Both read overloads go to readNumber, which calls length, strips the sign and passes the bare
 * magnitude on; value and pos change only once a number was found. from_chars does the usual
 * conversion, and the strtod family with an explicit C locale takes over when it fails.
 */
#include "Base/KRVDecimalPrefix.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <system_error>
#include <type_traits>

namespace KRV::DecimalPrefix {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// The magnitude in [first, last), which holds digits, a fraction and an
// exponent as `length` found them, but no sign.
template <typename F>
F magnitude(const char* first, const char* last, Overflow overflow) {
  F value = 0;
  const std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ec == std::errc() && result.ptr == last) return value;
  // Out of range, where from_chars gives no value: strtod rounds an underflow
  // correctly to 0 or a denormal and an overflow to infinity.
  const std::string number(first, last);
  // A float has its own call, since rounding to double first and then to float could round twice.
  if constexpr (std::is_same_v<F, float>)
    value = strtof_l(number.c_str(), nullptr, cLocale());
  else
    value = strtod_l(number.c_str(), nullptr, cLocale());
  if (std::isinf(value) && overflow == Overflow::LargestFinite) value = std::numeric_limits<F>::max();
  return value;
}

template <typename F>
bool readNumber(std::string_view text, std::size_t& pos, F& value, Overflow overflow) {
  const std::size_t n = length(text, pos);
  if (n == 0) return false;
  const char* first = text.data() + pos;
  const char* last = first + n;
  const bool negative = *first == '-';
  // from_chars accepts no '+', and taking '-' off as well lets the clamp work on positive values:
  // under LargestFinite "-1e999" becomes the maximum and is negated afterwards.
  if (*first == '+' || *first == '-') ++first;
  const F parsed = magnitude<F>(first, last, overflow);
  value = negative ? -parsed : parsed;
  pos += n;
  return true;
}

}  // namespace

std::size_t length(std::string_view text, std::size_t pos) {
  const std::size_t start = pos;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t digits = 0;
  while (pos < text.size() && isDigit(text[pos])) ++pos, ++digits;
  if (pos < text.size() && text[pos] == '.') {
    std::size_t p = pos + 1;
    std::size_t fraction = 0;
    while (p < text.size() && isDigit(text[p])) ++p, ++fraction;
    // A point needs a digit on at least one side: "5." has length 2, but "." leaves digits at 0
    // and yields 0.
    if (digits + fraction > 0) {
      pos = p;
      digits += fraction;
    }
  }
  if (digits == 0) return 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t p = pos + 1;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    // Without exponent digits pos stays before the 'e', so "2e+" has length 1.
    if (p < text.size() && isDigit(text[p])) {
      while (p < text.size() && isDigit(text[p])) ++p;
      pos = p;
    }
  }
  return pos - start;
}

bool read(std::string_view text, std::size_t& pos, float& value, Overflow overflow) {
  return readNumber(text, pos, value, overflow);
}
bool read(std::string_view text, std::size_t& pos, double& value, Overflow overflow) {
  return readNumber(text, pos, value, overflow);
}

}  // namespace KRV::DecimalPrefix
