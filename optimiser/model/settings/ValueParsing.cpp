/*
 * Turns setting text into booleans, integers, reals and lists of reals. The three single-value
 * parsers judge the whole text and assign their output just before returning true, so a caller's
 * default survives a failure. parseDouble() strips the sign itself, sends text that starts with
 * neither a digit nor a point to parseSpecialWord(), and leaves the rest to from_chars.
 * parseNumberList() works differently: it reads from a stream and keeps what it got before the
 * first failure.
 */
#include "settings/ValueParsing.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
#include <sstream>

namespace tsnio::utils {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lowers the letters of text alone, so word must be given in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) {
      return false;
    }
  }
  return true;
}

// The special words after an optional sign: nan, nan(...), inf, infinity.
bool parseSpecialWord(std::string_view word, bool negative, double& value) {
  if (equalsIgnoringCase(word, "inf") || equalsIgnoringCase(word, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  // "nan()" has exactly five characters, so empty parentheses are accepted, while "nan(" fails on
  // its last character.
  if (word.size() >= 3 && equalsIgnoringCase(word.substr(0, 3), "nan") &&
      (word.size() == 3 || (word[3] == '(' && word.back() == ')' && word.size() >= 5))) {
    value = negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

} // namespace

bool parseBool(std::string_view text, bool& value) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isSpace(text[begin])) {
    ++begin;
  }
  while (end > begin && isSpace(text[end - 1])) {
    --end;
  }
  const std::string_view trimmed = text.substr(begin, end - begin);
  if (equalsIgnoringCase(trimmed, "true")) {
    value = true;
    return true;
  }
  if (equalsIgnoringCase(trimmed, "false")) {
    value = false;
    return true;
  }
  // The digit form looks at text, not trimmed: " 1" and "1 " are both rejected although " true "
  // is accepted.
  if (text.empty() || (text.back() != '0' && text.back() != '1')) {
    return false;
  }
  const bool one = text.back() == '1';
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    // A minus is allowed only before a zero result, so "-0" reads as false and "-1" is rejected.
    const bool signAllowed = i == 0 && (c == '+' || (c == '-' && !one));
    if (c != '0' && !signAllowed) {
      return false;
    }
  }
  value = one;
  return true;
}

bool parseInt(std::string_view text, std::int32_t& value) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) {
    return false;
  }
  std::uint64_t magnitude = 0;
  for (char c : digits) {
    if (!isDigit(c)) {
      return false;
    }
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    // Checking after each digit keeps magnitude at 2147483648 or less before the next
    // multiplication, so the 64-bit value cannot wrap however long the text is. Leading zeros do
    // no harm.
    if (magnitude > 2147483648ull) {
      return false;
    }
  }
  if (!negative && magnitude > 2147483647ull) {
    return false;
  }
  // The negation is done in 64 bits because the magnitude of -2147483648 does not fit in an int32.
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return true;
}

bool parseDouble(std::string_view text, double& value) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) {
    return false;
  }
  // This also stops a second sign: in "+-1" the body is "-1", which from_chars would otherwise
  // accept.
  if (!isDigit(body[0]) && body[0] != '.') {
    return parseSpecialWord(body, negative, value);
  }
  // From here from_chars' general format is exactly the decimal syntax:
  // digits with an optional fraction (".5" and "1." included) and exponent.
  double parsed = 0.0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), parsed);
  // A partial read such as "1.5x" stops early and fails here; so does ".", for which from_chars
  // returns the start pointer.
  if (end != body.data() + body.size()) {
    return false;
  }
  // from_chars reports both directions with the same code and leaves parsed untouched, so strtod
  // tells "1e999" (infinite) from "1e-999" (zero). The copy supplies the terminating null that a
  // string_view may lack.
  if (error == std::errc::result_out_of_range) {
    // Overflow fails; underflow reads as the nearest representable value.
    const std::string copy(body);
    errno = 0;
    parsed = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(parsed)) {
      return false;
    }
  } else if (error != std::errc()) {
    return false;
  }
  value = negative ? -parsed : parsed;
  return true;
}

} // namespace tsnio::utils

namespace tsnx {

void parseNumberList(const std::string& text, std::vector<double>& numbers) {
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  double number;
  // "1 2 x 3" appends 1 and 2 and stops at x; numbers already in the list stay.
  while (stream >> number) {
    numbers.push_back(number);
  }
}

} // namespace tsnx
