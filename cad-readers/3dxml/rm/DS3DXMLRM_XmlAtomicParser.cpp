#include "rm/DS3DXMLRM_XmlAtomicParser.h"

#include <locale.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <type_traits>

namespace ferrox::internal {

namespace {

// The C locale, made once; the conversions never depend on the process's.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Characters that the C conversions can consume after their leading white
// space: signs, digits, the point, exponent and hexadecimal letters, the
// words inf, infinity and nan, and nan's "(chars)".
bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.' || c == '(' || c == ')' || c == '_';
}

// Converts the number at the start of `text` (of `size` bytes, not
// necessarily terminated) with `convert`, on a terminated copy of bytes the
// conversion could consume, so nothing past the view is read. A first try
// copies at most 64 bytes; when the conversion stops well inside them, its
// look-ahead (at most the letters of "infinity" or an exponent's sign and
// digit) lay inside too and the result is the C function's on the whole
// text. Otherwise the conversion runs again on up to MaxNumberText bytes: a
// number written longer than that reads from its first MaxNumberText bytes.
// So a read costs at most 64 bytes of copying per byte it consumes, and a
// list of any length is read in linear time.
constexpr std::size_t Window = 64;
constexpr std::size_t LookAhead = 8;
constexpr std::size_t MaxNumberText = 4096;

// The fast path: std::from_chars on the view itself, for text in plain
// decimal syntax (digits, point, minus, and for reals an exponent), where it
// gives exactly what the C function gives. Signs written as "+", the words
// inf and nan, hexadecimal forms, and values out of range are left to the C
// function.
template <class T>
bool IsPlain(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         (std::is_floating_point_v<T> && (c == 'e' || c == 'E' || c == '+'));
}

// The fast path: std::from_chars on the view itself, for a number written in
// plain decimal syntax (digits, point, minus, and for reals an exponent) and
// followed by a character that no number can hold, where it gives exactly
// what the C function gives. Signs written as "+", the words inf and nan,
// hexadecimal forms, and values out of range are left to the C function.
template <class T>
bool FastConvert(const char* text, std::size_t size, T& value, std::size_t& used) {
  if (size == 0 || text[0] == '+') return false;
  std::size_t end = 0;
  while (end < size && end < MaxNumberText && IsPlain<T>(text[end])) ++end;
  if (end < size && IsNumberChar(text[end])) return false;
  T converted{};
  const std::from_chars_result result = std::from_chars(text, text + end, converted);
  if (result.ec != std::errc()) return false;
  value = converted;
  used = static_cast<std::size_t>(result.ptr - text);
  return true;
}

template <class T, class Convert>
std::size_t ConvertBounded(const char* text, std::size_t size, T& value, Convert convert) {
  // The white space the conversion skips before a number; nothing counts as
  // consumed when no number follows it.
  std::size_t spaces = 0;
  while (spaces < size && IsCSpace(text[spaces])) ++spaces;
  text += spaces;
  size -= spaces;
  std::size_t end = 0;
  std::size_t fast = 0;
  if (FastConvert(text, size, value, fast)) return fast > 0 ? spaces + fast : 0;
  while (end < size && end < MaxNumberText && IsNumberChar(text[end])) ++end;
  char small[Window + 1];
  const std::size_t first = end < Window ? end : Window;
  std::memcpy(small, text, first);
  small[first] = '\0';
  char* stop = small;
  value = convert(small, &stop);
  std::size_t used = static_cast<std::size_t>(stop - small);
  if (first < end && used + LookAhead >= first) {
    std::string large(text, end);
    char* largeStop = large.data();
    value = convert(large.data(), &largeStop);
    used = static_cast<std::size_t>(largeStop - large.data());
  }
  return used > 0 ? spaces + used : 0;
}

long ToLong(const char* s, char** e) { return strtol_l(s, e, 10, CLocale()); }
unsigned long ToULong(const char* s, char** e) { return strtoul_l(s, e, 10, CLocale()); }
float ToFloat(const char* s, char** e) { return strtof_l(s, e, CLocale()); }
double ToDouble(const char* s, char** e) { return strtod_l(s, e, CLocale()); }

int LowBits(long value) { return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long>(value))); }

bool SkipSpaces(boost::string_view& view) {
  std::size_t i = 0;
  while (i < view.size() && view[i] == ' ') ++i;
  view.remove_prefix(i);
  return !view.empty();
}

template <class T, class Convert>
bool FromView(boost::string_view& view, T& value, Convert convert) {
  if (!SkipSpaces(view)) return false;
  const std::size_t used = ConvertBounded(view.data(), view.size(), value, convert);
  view.remove_prefix(used);
  return used > 0;
}

template <class T, class Convert>
bool FromString(const std::string& text, T& value, Convert convert) {
  boost::string_view view(text);
  if (!SkipSpaces(view)) return false;
  ConvertBounded(view.data(), view.size(), value, convert);
  return true;
}

}  // namespace

bool DS3DXMLRM_XmlAtomicParser::Parse(boost::string_view& view, int& value) {
  long wide = 0;
  boost::string_view probe = view;
  if (!SkipSpaces(probe)) {
    view = probe;
    return false;
  }
  const bool consumed = FromView(view, wide, ToLong);
  value = LowBits(wide);
  return consumed;
}

bool DS3DXMLRM_XmlAtomicParser::Parse(boost::string_view& view, unsigned long& value) {
  return FromView(view, value, ToULong);
}

bool DS3DXMLRM_XmlAtomicParser::Parse(boost::string_view& view, float& value) {
  return FromView(view, value, ToFloat);
}

bool DS3DXMLRM_XmlAtomicParser::Parse(boost::string_view& view, double& value) {
  return FromView(view, value, ToDouble);
}

void DS3DXMLRM_XmlAtomicParser::Parse(const std::string& text, int& value) {
  long wide = 0;
  if (FromString(text, wide, ToLong)) value = LowBits(wide);
}

bool DS3DXMLRM_XmlAtomicParser::Parse(const std::string& text, unsigned long& value) {
  return FromString(text, value, ToULong);
}

void DS3DXMLRM_XmlAtomicParser::Parse(const std::string& text, float& value) { FromString(text, value, ToFloat); }

void DS3DXMLRM_XmlAtomicParser::Parse(const std::string& text, double& value) { FromString(text, value, ToDouble); }

}  // namespace ferrox::internal
