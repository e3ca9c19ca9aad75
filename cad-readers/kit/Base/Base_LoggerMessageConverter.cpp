/*
 * Makes narrow text of each value first, then has Base_UTF16String turn it into the kit's text.
 */
#include "kit/Base/Base_LoggerMessageConverter.h"

#include <charconv>
#include <cmath>

namespace ferrox {

Base_UTF16String Base_LoggerMessageConverter::Convert(char character) {
  return Base_UTF16String(std::string_view(&character, 1));
}

Base_UTF16String Base_LoggerMessageConverter::Convert(bool value) { return Base_UTF16String(value ? "true" : "false"); }

Base_UTF16String Base_LoggerMessageConverter::Convert(std::int64_t value) {
  return Base_UTF16String(std::to_string(value));
}

Base_UTF16String Base_LoggerMessageConverter::Convert(std::uint64_t value) {
  return Base_UTF16String(std::to_string(value));
}

Base_UTF16String Base_LoggerMessageConverter::Convert(double value) {
  if (std::isnan(value)) {
    return Base_UTF16String("nan");
  }
  // The shortest form of a double has at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer suffices; to_chars writes no NUL, hence the length taken from result.ptr.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return Base_UTF16String(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

}  // namespace ferrox
