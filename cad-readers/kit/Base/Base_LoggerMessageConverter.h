#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// Turns the values of a log line into the kit's text: narrow strings as
// UTF-8, integers in decimal, floating-point numbers in the shortest form
// that reads back to the same value ("0.1", "1e+300", "nan", "inf").
class FERROX_EXPORT Base_LoggerMessageConverter {
public:
  static Base_UTF16String Convert(const Base_UTF16String& text) { return text; }
  static Base_UTF16String Convert(const char* utf8) { return Base_UTF16String(utf8); }
  static Base_UTF16String Convert(std::string_view utf8) { return Base_UTF16String(utf8); }
  static Base_UTF16String Convert(const std::string& utf8) { return Base_UTF16String(utf8); }
  static Base_UTF16String Convert(char character);
  static Base_UTF16String Convert(bool value);
  static Base_UTF16String Convert(std::int64_t value);
  static Base_UTF16String Convert(std::uint64_t value);
  static Base_UTF16String Convert(int value) { return Convert(static_cast<std::int64_t>(value)); }
  static Base_UTF16String Convert(unsigned value) { return Convert(static_cast<std::uint64_t>(value)); }
  static Base_UTF16String Convert(long long value) { return Convert(static_cast<std::int64_t>(value)); }
  static Base_UTF16String Convert(unsigned long long value) { return Convert(static_cast<std::uint64_t>(value)); }
  static Base_UTF16String Convert(double value);
  static Base_UTF16String Convert(float value) { return Convert(static_cast<double>(value)); }
};

}  // namespace ferrox
