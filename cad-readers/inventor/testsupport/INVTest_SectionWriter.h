#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ferrox::internal {

// The stored forms of an Inventor document's parts, for the tests: segment
// entries (an M entry's head naming the segment, a B entry's head, each
// followed by the section compressed as zlib data) and the design-tracking
// property set.
class INVTest_SectionWriter {
public:
  // zlib data (header 0x78 0x5E at levels 2 to 5).
  static std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& bytes, int level = 3);
  // "RSeStorage/M" and 26 characters made from index; the B name has "B"
  // at index 11.
  static std::string MEntryName(int index);
  static std::string BEntryName(int index);
  // A byte string of 25 characters, 18 bytes, the wide segment name, then
  // the compressed section.
  static std::vector<std::uint8_t> MEntry(const std::string& segment, const std::vector<std::uint8_t>& section,
                                          int level = 3);
  // 18 bytes of head, then the compressed section.
  static std::vector<std::uint8_t> BEntry(const std::vector<std::uint8_t>& section, int level = 3);

  // A property-set stream with one section at byte 48 holding the given
  // (identifier, text) properties as UTF-16 strings (type 0x1F, the count
  // including the terminating NUL).
  static std::vector<std::uint8_t> PropertySet(const std::vector<std::pair<std::uint32_t, std::string>>& properties);
};

}  // namespace ferrox::internal
