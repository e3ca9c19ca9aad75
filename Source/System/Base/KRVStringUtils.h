#pragma once

// Small string, random and time helpers used across the SDK.

#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

/// printf-style formatting into a string. Without values the format is
/// returned unchanged, so a constant message may contain '%' freely. Values
/// must be numbers or C strings (pass `str.c_str()`, never a string object).
/// Throws std::length_error when the C formatter reports an encoding error.
template <typename... Args>
std::string string_format(const std::string& format, Args... args) {
  if constexpr (sizeof...(Args) == 0) {
    return format;
  } else {
    static_assert(((std::is_arithmetic_v<Args> || std::is_pointer_v<Args> || std::is_enum_v<Args>) && ...),
                  "string_format takes numbers and C strings only");
    const int length = std::snprintf(nullptr, 0, format.c_str(), args...);
    if (length < 0) throw std::length_error("string_format: encoding error");
    std::string result(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(result.data(), result.size(), format.c_str(), args...);
    result.resize(static_cast<std::size_t>(length));
    return result;
  }
}

/// Splits at any of the separator characters; runs of separators and
/// separators at either end produce no empty parts.
KW_EXPORT std::vector<std::string> splitString(const std::string& text, const std::string& separators);
KW_EXPORT bool startsWith(const std::string& text, const std::string& prefix);
KW_EXPORT bool endsWith(const std::string& text, const std::string& suffix);
KW_EXPORT std::string toLower(std::string text);
KW_EXPORT std::string toUpper(std::string text);
KW_EXPORT char toLowerChar(int c);
KW_EXPORT char toUpperChar(int c);
/// Drops every byte of value 128 or more.
KW_EXPORT std::string removeNonAscii(std::string text);
/// Keeps only letters and digits as the C library classifies them.
KW_EXPORT std::string removeNonAlphanumeric(std::string text);
/// A new zero-terminated copy for the C interface; the caller releases it with
/// delete[]. When `length` is not null it receives the length without the terminator.
KW_EXPORT char* copyToNewCharArray(const std::string& text, std::size_t* length = nullptr);

/// Seeds the C library's random() with 1, so every run draws the same sequence.
KW_EXPORT void seedRandom();
/// One random() draw scaled into [0, 1]; draws of 2147483584 and above round to 1.0.
KW_EXPORT float randomFloat();

/// Seconds since 1970, anchored to the wall clock at the first call and
/// advancing with the monotonic clock afterwards (never goes backwards).
KW_EXPORT double currentTimeStamp();

}  // namespace KRV
