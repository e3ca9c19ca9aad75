/*
 * Offers the same bytes to four header parsers in turn and returns the first size found. Each
 * parser checks its format's signature and the byte count before it reads a size, and answers
 * nothing for a foreign or truncated header. The parsers share the small helpers that put integers
 * together in either byte order.
 */
#include "ARE/AREImageHeader.h"

#include <cstdlib>
#include <cstring>

namespace ARE {

namespace {

// Numbers are built byte by byte, so neither the host's byte order nor the alignment of p matters:
// bytes 01 02 give 258 here and 513 in le16.
uint32_t be16(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le16(const uint8_t* p) { return uint32_t{p[1]} << 8 | p[0]; }
uint32_t le32(const uint8_t* p) { return le16(p + 2) << 16 | le16(p); }

std::optional<ImageDimensions> png(const uint8_t* d, size_t n) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes reach just past the width at offset 16 and the height at offset 20.
  if (n < 24 || std::memcmp(d, signature, 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) return std::nullopt;
  return ImageDimensions{be32(d + 16), be32(d + 20)};
}

std::optional<ImageDimensions> bmp(const uint8_t* d, size_t n) {
  if (n < 26 || d[0] != 'B' || d[1] != 'M') return std::nullopt;
  // The info header's own length at offset 14 tells the layouts apart: the 12-byte one stores
  // 16-bit sides, the others are read as signed 32-bit sides.
  if (le32(d + 14) == 12) return ImageDimensions{le16(d + 18), le16(d + 20)};  // OS/2 core header
  // Heights are negative for top-down bitmaps.
  const int32_t width = static_cast<int32_t>(le32(d + 18));
  const int32_t height = static_cast<int32_t>(le32(d + 22));
  // llabs works in 64 bits, so a height of -2147483648 becomes 2147483648 instead of overflowing.
  return ImageDimensions{static_cast<uint64_t>(std::llabs(width)), static_cast<uint64_t>(std::llabs(height))};
}

std::optional<ImageDimensions> jpeg(const uint8_t* d, size_t n) {
  if (n < 4 || d[0] != 0xFF || d[1] != 0xD8) return std::nullopt;
  size_t i = 2;
  // Walks from segment to segment until a frame header turns up; four bytes hold a marker and its
  // length.
  while (i + 4 <= n) {
    if (d[i] != 0xFF) return std::nullopt;
    const uint8_t marker = d[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a length
      i += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 is
    // followed by one at 20. Below 2 it is malformed.
    const size_t length = be16(d + i + 2);
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie within the range of the frame markers but start no frame.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 9 > n) return std::nullopt;
      // The frame stores a precision byte, then the height, then the width, hence the swapped
      // offsets.
      return ImageDimensions{be16(d + i + 7), be16(d + i + 5)};
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // image data before any frame header
    i += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageDimensions> tiff(const uint8_t* d, size_t n) {
  if (n < 8) return std::nullopt;
  const bool little = d[0] == 'I' && d[1] == 'I';
  const bool big = d[0] == 'M' && d[1] == 'M';
  if (!little && !big) return std::nullopt;
  auto u16 = [&](size_t at) { return little ? le16(d + at) : be16(d + at); };
  auto u32 = [&](size_t at) { return little ? le32(d + at) : be32(d + at); };
  if (u16(2) != 42) return std::nullopt;
  const size_t ifd = u32(4);
  // Subtracting after the first test avoids a sum that could wrap for a huge offset.
  if (ifd > n || n - ifd < 2) return std::nullopt;
  const size_t count = u16(ifd);
  // An entry takes 12 bytes: with 30 bytes behind the count only 2 entries fit, so a count of 3 is
  // refused.
  if ((n - ifd - 2) / 12 < count) return std::nullopt;
  std::optional<uint64_t> width, height;
  for (size_t k = 0; k < count; ++k) {
    const size_t entry = ifd + 2 + 12 * k;
    const uint32_t tag = u16(entry), type = u16(entry + 2);
    // Tags 256 and 257 hold the width and the height.
    if (tag != 256 && tag != 257) continue;
    uint64_t value;
    // Type 3 is a 16-bit value, which sits in the first two bytes of the value field in either
    // byte order; type 4 fills all four.
    if (type == 3) value = u16(entry + 8);
    else if (type == 4) value = u32(entry + 8);
    else return std::nullopt;
    (tag == 256 ? width : height) = value;
  }
  if (!width || !height) return std::nullopt;
  return ImageDimensions{*width, *height};
}

}  // namespace

std::optional<ImageDimensions> readImageDimensions(const uint8_t* data, size_t size) {
  if (!data) return std::nullopt;
  for (auto reader : {png, jpeg, bmp, tiff}) {
    if (auto dimensions = reader(data, size)) return dimensions;
  }
  return std::nullopt;
}

}  // namespace ARE
