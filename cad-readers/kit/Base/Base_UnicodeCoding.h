#pragma once

#include <string>
#include <string_view>

#include "kit/Base/Base_Allocator.h"

namespace ferrox::internal {

// The code units of a Base_UTF16String, on the kit's allocator.
using Base_UTF16Storage = std::basic_string<char16_t, std::char_traits<char16_t>, Base_Allocator<char16_t>>;

// UTF-8 to UTF-16, appended to out. Each maximal ill-formed subsequence
// (the Unicode recommendation: overlong forms, encoded surrogates, values
// beyond U+10FFFF, truncated sequences, stray bytes) becomes one U+FFFD, or,
// with escapeInvalidBytes, each of its bytes b becomes the lone surrogate
// U+DC00 + b (U+DC80 to U+DCFF), so that the bytes can be restored.
void AppendUTF8AsUTF16(std::string_view utf8, bool escapeInvalidBytes, Base_UTF16Storage& out);

// UTF-16 to UTF-8, appended to out; always valid UTF-8 except as below. A
// lone surrogate becomes U+FFFD, or, with restoreEscapedBytes, a lone
// U+DC80 to U+DCFF becomes the byte it escapes.
void AppendUTF16AsUTF8(std::u16string_view utf16, bool restoreEscapedBytes, std::string& out);

// Code points (UTF-32) to UTF-16; surrogates and values beyond U+10FFFF
// become U+FFFD.
void AppendUTF32AsUTF16(std::u32string_view utf32, Base_UTF16Storage& out);

// UTF-16 to code points; a lone surrogate becomes U+FFFD.
std::u32string UTF16ToUTF32(std::u16string_view utf16);

}  // namespace ferrox::internal
