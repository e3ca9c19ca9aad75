// The value parsers against a small scanner of the documented syntax, written
// separately: both must accept exactly the same texts, and accepted decimal
// numbers must read as strtod reads them.

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/ValueParsing.h"

namespace {

// Tests whether word, given in lower case, stands at position at. Text after the word is ignored,
// which is why the callers compare lengths as well.
bool lowerEquals(const std::string& text, std::size_t at, const char* word) {
  for (std::size_t i = 0; word[i]; ++i) {
    if (at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) {
      return false;
    }
  }
  return true;
}

// [+-] then inf | infinity | nan | nan(...) | digits[.digits] | .digits, then [eE[+-]digits].
bool numberSyntax(const std::string& t) {
  // i skips one optional sign, and rest is the length of what follows it.
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  const std::size_t rest = t.size() - i;
  if ((rest == 3 && lowerEquals(t, i, "inf")) || (rest == 8 && lowerEquals(t, i, "infinity")) ||
      (rest == 3 && lowerEquals(t, i, "nan"))) {
    return true;
  }
  if (rest >= 5 && lowerEquals(t, i, "nan") && t[i + 3] == '(' && t.back() == ')') {
    return true;
  }
  // Digits on both sides of the point go into one count, so "5." and ".5" pass while "." and an
  // empty text fail.
  std::size_t mantissaDigits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++mantissaDigits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exponentDigits;
    // An exponent mark needs at least one digit after it: "1e" and "1e+" are rejected.
    if (exponentDigits == 0) return false;
  }
  return i == t.size();
}

bool intSyntax(const std::string& t, long long& value) {
  std::size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  // Rejects the empty text and a lone sign, so t[0] can be read further down.
  if (i == t.size()) return false;
  for (std::size_t k = i; k < t.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(t[k]))) return false;
  }
  const std::string digits = t.substr(i);
  const std::size_t first = digits.find_first_not_of('0');
  // Leading zeros are left out of the count, so "0000000000005" is still 5. At most 11 significant
  // digits reach strtoll, which fit in a long long and cannot overflow it.
  if (first != std::string::npos && digits.size() - first > 11) return false;
  value = first == std::string::npos ? 0 : std::strtoll(digits.c_str() + first, nullptr, 10);
  if (t[0] == '-') value = -value;
  // value is written even when the range test fails, so it means something only when the result is
  // true.
  return value >= -2147483648LL && value <= 2147483647LL;
}

bool boolSyntax(const std::string& t, bool& value) {
  std::size_t begin = t.find_first_not_of(" \t\n\v\f\r");
  std::size_t end = t.find_last_not_of(" \t\n\v\f\r");
  // White space alone, like an empty text, gives npos and skips the word test; end is valid
  // whenever begin is.
  if (begin != std::string::npos) {
    std::string word = t.substr(begin, end - begin + 1);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "true" || word == "false") {
      value = word == "true";
      return true;
    }
  }
  if (t.empty() || (t.back() != '0' && t.back() != '1')) return false;
  std::size_t i = 0;
  // For "-1" the index stays 0, so the loop meets the minus and rejects the text; "-0" starts
  // behind its sign and passes.
  if (t[0] == '+' || (t[0] == '-' && t.back() == '0')) i = 1;
  for (; i + 1 < t.size(); ++i) {
    if (t[i] != '0') return false;
  }
  value = t.back() == '1';
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // strtod stops at the first null character, so it could not serve as a reference for the whole
  // of such a text.
  if (text.find('\0') != std::string::npos) {
    return 0;
  }
  double number = 0;
  const bool parsed = tsnio::utils::parseDouble(text, number);
  const bool expected = numberSyntax(text);
  if (parsed && !expected) __builtin_trap();
  // "1e999" takes this path: the scanner accepts its form, parseDouble() refuses it, and strtod
  // confirms the infinity. Any other refusal of valid syntax traps.
  if (!parsed && expected) {
    // The only accepted syntax that fails is a value beyond the double range.
    if (!std::isinf(std::strtod(text.c_str(), nullptr))) __builtin_trap();
  }
  // NaN differs from itself and is left out. Zeros of either sign compare equal, so the sign of a
  // zero is not checked here.
  if (parsed && !std::isnan(number) && number != std::strtod(text.c_str(), nullptr)) __builtin_trap();

  std::int32_t integer = 0;
  long long reference = 0;
  const bool intParsed = tsnio::utils::parseInt(text, integer);
  // The order matters: intSyntax() fills reference in the first operand, before the second one
  // compares it. Values are compared only when the text was accepted.
  if (intParsed != intSyntax(text, reference) || (intParsed && integer != reference)) __builtin_trap();

  bool flag = false;
  bool referenceFlag = false;
  const bool boolParsed = tsnio::utils::parseBool(text, flag);
  if (boolParsed != boolSyntax(text, referenceFlag) || (boolParsed && flag != referenceFlag)) __builtin_trap();
  return 0;
}
