/*
 * Converts between UTF-8, UTF-16 and UTF-32, appending to the caller's string or returning a new
 * one. Each converter walks its input once, forms a code point, replaces what is ill-formed and
 * hands the result to an encoder. The two encoders, AppendCodePoint and AppendUTF8, check nothing,
 * so validation has to happen before they are called.
 */
#include "kit/Base/Base_UnicodeCoding.h"

#include <cstdint>

namespace ferrox::internal {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Above U+FFFF the value less 0x10000 has 20 bits, split into two halves of 10: U+1F600 leaves
// F600, whose halves 3D and 200 give D83D DE00.
void AppendCodePoint(char32_t codePoint, Base_UTF16Storage& out) {
  if (codePoint < 0x10000) {
    out.push_back(static_cast<char16_t>(codePoint));
  } else {
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
  }
}

// The lead byte carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
void AppendUTF8(char32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

void AppendUTF8AsUTF16(std::string_view utf8, bool escapeInvalidBytes, Base_UTF16Storage& out) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t size = utf8.size();
  // One reservation suffices, because no sequence yields more units than it has bytes (four bytes
  // give two units, an invalid byte at most one).
  out.reserve(out.size() + size);
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // The number of continuation bytes and the range the first of them must
    // lie in (which excludes overlong forms, surrogates and values beyond
    // U+10FFFF); the others lie in 0x80 to 0xBF.
    int needed = 0;
    char32_t codePoint = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // A lead outside these three ranges (80 to C1, F5 to FF) leaves needed at 0 and is invalid on
    // its own.
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      codePoint = lead & 0x0F;
      // For E0 80 80 the first 80 is below A0, so E0 fails alone and each 80 then fails as a stray
      // lead, giving three U+FFFD.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      codePoint = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t next = i + 1;
    int read = 0;
    if (needed > 0) {
      while (read < needed && next < size && bytes[next] >= low && bytes[next] <= high) {
        codePoint = (codePoint << 6) | (bytes[next] & 0x3F);
        // The narrowed range holds for the first continuation byte only.
        low = 0x80;
        high = 0xBF;
        ++next;
        ++read;
      }
    }
    if (needed > 0 && read == needed) {
      AppendCodePoint(codePoint, out);
    } else if (escapeInvalidBytes) {
      for (std::size_t k = i; k < next; ++k) {
        // The bytes reaching this point are all 0x80 or above, so the result stays within DC80 to
        // DCFF: FF becomes DCFF.
        out.push_back(static_cast<char16_t>(0xDC00 + bytes[k]));
      }
    } else {
      out.push_back(kReplacement);
    }
    // The byte that broke a sequence is not consumed but decoded afresh: E2 82 41 gives one U+FFFD
    // and then the letter A.
    i = next;
  }
}

void AppendUTF16AsUTF8(std::u16string_view utf16, bool restoreEscapedBytes, std::string& out) {
  out.reserve(out.size() + utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t unit = utf16[i];
    if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      // Undoes the split in AppendCodePoint: D83D DE00 gives 10000 + F400 + 200 = 1F600. The extra
      // step of i skips the low half.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      if (restoreEscapedBytes && unit >= 0xDC80 && unit <= 0xDCFF) {
        // Written raw, since AppendUTF8 would encode the value as a character instead of giving
        // back the byte: DCE9 becomes E9.
        out.push_back(static_cast<char>(unit - 0xDC00));
        continue;
      }
      unit = kReplacement;
    }
    AppendUTF8(unit, out);
  }
}

void AppendUTF32AsUTF16(std::u32string_view utf32, Base_UTF16Storage& out) {
  out.reserve(out.size() + utf32.size());
  for (char32_t codePoint : utf32) {
    // Must be caught before AppendCodePoint: 110000 would give DC00 as its first unit, a low
    // surrogate where a high one belongs.
    if (codePoint > 0x10FFFF || IsHighSurrogate(codePoint) || IsLowSurrogate(codePoint)) {
      codePoint = kReplacement;
    }
    AppendCodePoint(codePoint, out);
  }
}

std::u32string UTF16ToUTF32(std::u16string_view utf16) {
  std::u32string out;
  // An upper bound, as pairs shrink to one code point.
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t unit = utf16[i];
    if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1])) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      unit = kReplacement;
    }
    out.push_back(unit);
  }
  return out;
}

}  // namespace ferrox::internal
