// Bytes as UTF-8 and as UTF-16 through the kit's text, and as a file name
// through its path form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_UTF16String.h"

namespace {

// An independent check of UTF-8 well-formedness (Unicode's table 3-7).
bool IsValidUTF8(const std::string& text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned lead = bytes[i];
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead < 0x80) length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else return false;
    if (i + length > size) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned byte = bytes[i + k];
      if (byte < (k == 1 ? low : 0x80u) || byte > (k == 1 ? high : 0xBFu)) return false;
    }
    i += length;
  }
  return true;
}

// The units with each lone surrogate replaced by U+FFFD: what a UTF-16 to
// UTF-8 to UTF-16 round trip must give.
std::u16string WithoutLoneSurrogates(std::u16string_view units) {
  std::u16string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      out.push_back(unit);
      out.push_back(units[++i]);
    } else if (high || low) {
      out.push_back(u'\uFFFD');
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  // UTF-8: the text written back is valid UTF-8, and the input itself when
  // the input was valid.
  const ferrox::Base_UTF16String text(bytes);
  const std::string utf8 = text.ToUTF8().String();
  if (!IsValidUTF8(utf8)) std::abort();
  if (IsValidUTF8(bytes) && utf8 != bytes) std::abort();

  // UTF-16: UTF-8 and back gives the units, with U+FFFD for lone surrogates.
  std::u16string aligned(size / 2, u'\0');
  for (std::size_t i = 0; i < aligned.size(); ++i) {
    aligned[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  const ferrox::Base_UTF16String wide(aligned.data(), aligned.size());
  const ferrox::Base_UTF16String again(wide.ToUTF8().String());
  if (std::u16string(again.View()) != WithoutLoneSurrogates(aligned)) std::abort();

  // The path form keeps any bytes.
  const ferrox::Base_UTF16String path = ferrox::Base_FileSystemHelper::FromBoostPath(boost::filesystem::path(bytes));
  if (ferrox::Base_FileSystemHelper::ToBoostPath(path).native() != bytes) std::abort();
  return 0;
}
