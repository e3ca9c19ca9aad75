#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ferrox::testing {

// Writes ZIP archives for the tests through minizip's writer, and patches
// their fields afterwards to make damaged or hostile archives.
class DS3DXMLTest_ZipWriter {
public:
  struct Entry {
    std::string Name;
    std::string Content;
    bool Stored = false;  // stored instead of deflated
    bool Zip64 = false;   // with ZIP64 extra fields
  };

  // Offsets of an entry's local header and central-directory record.
  struct Records {
    std::size_t Local = 0;
    std::size_t Central = 0;
  };

  // Fields present in both headers of an entry.
  enum class Field { Flag, Method, Crc, CompressedSize, UncompressedSize };

  static std::vector<std::uint8_t> Make(const std::vector<Entry>& entries);
  // The entries stored, written byte by byte, with the ZIP64 end record and
  // its locator before an end record whose counts and offset say "see ZIP64".
  static std::vector<std::uint8_t> MakeWithZip64End(const std::vector<Entry>& entries);

  // The records of every entry, in directory order.
  static std::vector<Records> FindRecords(const std::vector<std::uint8_t>& archive);

  // Sets a field of entry `index` in both its headers.
  static void Patch(std::vector<std::uint8_t>& archive, std::size_t index, Field field, std::uint32_t value);

  static void Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
  static void Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);
  static std::uint32_t Get32(const std::vector<std::uint8_t>& bytes, std::size_t offset);

  // Writes bytes to a new file in a private temporary folder and returns its
  // path; the folder is removed at exit.
  static std::string WriteTemporary(const std::vector<std::uint8_t>& bytes, const std::string& fileName);
  static std::string TemporaryFolder();
};

}  // namespace ferrox::testing
