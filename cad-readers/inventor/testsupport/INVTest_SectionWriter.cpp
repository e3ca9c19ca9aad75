/*
 * Produces the byte streams that go into a document's compound file: M and B entries, each a plain
 * head followed by a zlib-compressed section, and a property set assembled by hand. An M and a B
 * entry belong together through names built from the same index. Integers and UTF-16 units are
 * written low byte first.
 */
#include "INVTest_SectionWriter.h"

#include <cstring>
#include <stdexcept>
#include <zlib.h>

#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

namespace {

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void AppendWide(std::vector<std::uint8_t>& out, const std::u16string& text) {
  for (char16_t unit : text) {
    out.push_back(static_cast<std::uint8_t>(unit));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
}

std::u16string Wide(const std::string& text) { return std::u16string(Base_UTF16String(text).View()); }

}  // namespace

std::vector<std::uint8_t> INVTest_SectionWriter::Deflate(const std::vector<std::uint8_t>& bytes, int level) {
  // compressBound gives the worst-case length; compress2 then replaces size with the length
  // actually used, and the resize below cuts the buffer to it.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<std::uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), level) != Z_OK) {
    throw std::runtime_error("section writer: compress2 failed");
  }
  out.resize(size);
  return out;
}

std::string INVTest_SectionWriter::MEntryName(int index) {
  std::string name = "RSeStorage/M{";
  // Adding 1000000 keeps small indices at seven digits, so index 2 becomes 1000002 and the names
  // stay equally long.
  name.append(std::to_string(1000000 + index));
  name.append("-ABCD-EF01-2345678}");
  name.resize(38, 'x');
  return name;
}

std::string INVTest_SectionWriter::BEntryName(int index) {
  std::string name = MEntryName(index);
  // Index 11 is the first character after "RSeStorage/"; the rest stays equal to the M name.
  name[11] = 'B';
  return name;
}

std::vector<std::uint8_t> INVTest_SectionWriter::MEntry(const std::string& segment,
                                                        const std::vector<std::uint8_t>& section, int level) {
  std::vector<std::uint8_t> out;
  const std::string text = "RSeSegment, Version 1.000";  // 25 bytes
  AppendU32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), 18, 0x01);
  const std::u16string name = Wide(segment);
  // The count is in UTF-16 units, not bytes. For "PmBRepSegment", with 13 units, the compressed
  // section starts at byte 4 + 25 + 18 + 4 + 26 = 77.
  AppendU32(out, static_cast<std::uint32_t>(name.size()));
  AppendWide(out, name);
  const auto compressed = Deflate(section, level);
  out.insert(out.end(), compressed.begin(), compressed.end());
  return out;
}

std::vector<std::uint8_t> INVTest_SectionWriter::BEntry(const std::vector<std::uint8_t>& section, int level) {
  std::vector<std::uint8_t> out(18, 0x02);
  const auto compressed = Deflate(section, level);
  out.insert(out.end(), compressed.begin(), compressed.end());
  return out;
}

std::vector<std::uint8_t> INVTest_SectionWriter::PropertySet(
    const std::vector<std::pair<std::uint32_t, std::string>>& properties) {
  // Header: byte order, version, system, class id, one section (format id
  // and offset 48).
  std::vector<std::uint8_t> out;
  out.reserve(48);
  for (std::uint8_t b : {0xFE, 0xFF, 0x00, 0x00, 0x0A, 0x00, 0x02, 0x00}) {
    out.push_back(b);
  }
  out.resize(out.size() + 16, 0);
  AppendU32(out, 1);
  static const std::uint8_t formatId[16] = {0x0F, 0x3F, 0x85, 0x32, 0x44, 0x34, 0xD1, 0x11,
                                            0x9E, 0x93, 0x00, 0x60, 0xB0, 0x3C, 0x1C, 0xA6};
  out.insert(out.end(), formatId, formatId + 16);
  AppendU32(out, 48);
  // Section: size, count, (id, offset) pairs, values.
  std::vector<std::uint8_t> values;
  std::vector<std::uint32_t> offsets;
  // Offsets count from the start of the section, not of the stream. Two properties give 8 + 16 =
  // 24 for the first value; if that is "Part1", it takes 8 + 12 bytes and the second starts at 44.
  const std::size_t pairsEnd = 8 + 8 * properties.size();
  for (const auto& [id, text] : properties) {
    offsets.push_back(static_cast<std::uint32_t>(pairsEnd + values.size()));
    const std::u16string wide = Wide(text) + u'\0';
    AppendU32(values, 0x1F);
    AppendU32(values, static_cast<std::uint32_t>(wide.size()));
    AppendWide(values, wide);
    // Padding keeps the next value on a four-byte boundary and is not part of the stored count; an
    // odd number of units needs two bytes.
    while (values.size() % 4) {
      values.push_back(0);
    }
  }
  AppendU32(out, static_cast<std::uint32_t>(pairsEnd + values.size()));
  AppendU32(out, static_cast<std::uint32_t>(properties.size()));
  for (std::size_t i = 0; i < properties.size(); ++i) {
    AppendU32(out, properties[i].first);
    AppendU32(out, offsets[i]);
  }
  out.insert(out.end(), values.begin(), values.end());
  return out;
}

}  // namespace ferrox::internal
