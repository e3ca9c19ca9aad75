#include "Base/KRVDecimalPrefix.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <type_traits>

namespace KRV::DecimalPrefix {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

template <typename F>
bool readNumber(std::string_view text, std::size_t& pos, F& value) {
  const std::size_t n = length(text, pos);
  if (n == 0) return false;
  const std::string number(text.substr(pos, n));
  if constexpr (std::is_same_v<F, float>)
    value = strtof_l(number.c_str(), nullptr, cLocale());
  else
    value = strtod_l(number.c_str(), nullptr, cLocale());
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
    if (digits + fraction > 0) {
      pos = p;
      digits += fraction;
    }
  }
  if (digits == 0) return 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    std::size_t p = pos + 1;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) ++p;
    if (p < text.size() && isDigit(text[p])) {
      while (p < text.size() && isDigit(text[p])) ++p;
      pos = p;
    }
  }
  return pos - start;
}

bool read(std::string_view text, std::size_t& pos, float& value) { return readNumber(text, pos, value); }
bool read(std::string_view text, std::size_t& pos, double& value) { return readNumber(text, pos, value); }

}  // namespace KRV::DecimalPrefix
