/*
 * Builds ZIP archives in memory and rewrites header fields in them. Make lets minizip write a file
 * in the shared temporary folder, then reads it back and deletes it, while MakeWithZip64End lays
 * out every byte itself. FindRecords walks the central directory of a finished archive, and Patch
 * uses the offsets it finds to change both headers of an entry. Numbers are stored low byte first
 * throughout, as ZIP requires.
 */
#include "testsupport/DS3DXMLTest_ZipWriter.h"

#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace ferrox::testing {

namespace {

// Reads two bytes, low byte first: 2D 00 gives 45. An offset past the end throws std::out_of_range
// through at().
std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t o) {
  return static_cast<std::uint16_t>(b.at(o) | (b.at(o + 1) << 8));
}

// Removes the private folder when the test program ends.
struct FolderKeeper {
  std::string Path;
  ~FolderKeeper() {
    if (!Path.empty()) {
      // The error_code overload reports failure without a filesystem exception, which would end
      // the program if it left a destructor.
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  }
};

}  // namespace

std::string DS3DXMLTest_ZipWriter::TemporaryFolder() {
  // Created on the first call and shared by all later ones, so the folder lives until static
  // objects are destroyed at normal exit.
  static FolderKeeper keeper;
  if (keeper.Path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ds3dxml-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, which is why the pattern is a mutable
    // string. Path is set only after success, so a failed call leaves nothing to remove.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    keeper.Path = pattern;
  }
  return keeper.Path;
}

std::string DS3DXMLTest_ZipWriter::WriteTemporary(const std::vector<std::uint8_t>& bytes,
                                                  const std::string& fileName) {
  const std::string path = TemporaryFolder() + "/" + fileName;
  // A second write under the same name replaces the earlier file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::vector<std::uint8_t> DS3DXMLTest_ZipWriter::Make(const std::vector<Entry>& entries) {
  // The counter keeps names apart within a process and the process id between processes.
  static int counter = 0;
  const std::string path = TemporaryFolder() + "/archive-" + std::to_string(getpid()) + "-" +
                           std::to_string(counter++) + ".zip";
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) throw std::runtime_error("zipOpen64 failed");
  for (const Entry& entry : entries) {
    zip_fileinfo info{};
    // Method 0 with level 0 stores the bytes as they are. The three calls are chained so that the
    // first failure skips the rest.
    if (zipOpenNewFileInZip64(zip, entry.Name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              entry.Stored ? 0 : Z_DEFLATED, entry.Stored ? 0 : Z_DEFAULT_COMPRESSION,
                              entry.Zip64 ? 1 : 0) != ZIP_OK ||
        zipWriteInFileInZip(zip, entry.Content.data(), static_cast<unsigned>(entry.Content.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      // The handle is released before throwing; the partial file stays behind until the folder is
      // removed.
      zipClose(zip, nullptr);
      throw std::runtime_error("writing entry " + entry.Name + " failed");
    }
  }
  // Closing writes the central directory, so the file is a complete archive only after this
  // succeeds.
  if (zipClose(zip, nullptr) != ZIP_OK) throw std::runtime_error("zipClose failed");
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

std::vector<std::uint8_t> DS3DXMLTest_ZipWriter::MakeWithZip64End(const std::vector<Entry>& entries) {
  std::vector<std::uint8_t> out;
  auto put = [&out](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  // Central records are gathered apart while the entries go to the output, because the directory
  // must follow the last entry.
  std::vector<std::uint8_t> central;
  auto putCentral = [&central](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) central.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  for (const Entry& entry : entries) {
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.Content.data()), static_cast<uInt>(entry.Content.size())));
    // Taken before the local header is written, since the central record must point at the
    // header's first byte.
    const std::uint64_t offset = out.size();
    // The signature comes out as 50 4B 03 04. Version 45 is the one that introduced ZIP64, and
    // date 0x21 is 1 January 1980 (month 1 shifted by 5, plus day 1), so equal entries give equal
    // bytes.
    put(0x04034b50u, 4); put(45, 2); put(0, 2); put(0, 2); put(0, 2); put(0x21, 2);
    // Stored data has the same compressed and uncompressed size, hence the size twice.
    put(crc, 4); put(entry.Content.size(), 4); put(entry.Content.size(), 4);
    put(entry.Name.size(), 2); put(0, 2);
    out.insert(out.end(), entry.Name.begin(), entry.Name.end());
    out.insert(out.end(), entry.Content.begin(), entry.Content.end());
    putCentral(0x02014b50u, 4); putCentral(45, 2); putCentral(45, 2); putCentral(0, 2); putCentral(0, 2);
    putCentral(0, 2); putCentral(0x21, 2); putCentral(crc, 4); putCentral(entry.Content.size(), 4);
    putCentral(entry.Content.size(), 4); putCentral(entry.Name.size(), 2); putCentral(0, 2); putCentral(0, 2);
    putCentral(0, 2); putCentral(0, 2); putCentral(0, 4); putCentral(offset, 4);
    central.insert(central.end(), entry.Name.begin(), entry.Name.end());
  }
  const std::uint64_t centralOffset = out.size();
  out.insert(out.end(), central.begin(), central.end());
  const std::uint64_t zip64End = out.size();
  // The 44 is the length of what follows this size field: 2 + 2 + 4 + 4 + 4 × 8 bytes.
  put(0x06064b50u, 4); put(44, 8); put(45, 2); put(45, 2); put(0, 4); put(0, 4);
  put(entries.size(), 8); put(entries.size(), 8); put(central.size(), 8); put(centralOffset, 8);
  // The locator gives the position of the ZIP64 end record, which a reader finds by stepping back
  // from the ordinary end record.
  put(0x07064b50u, 4); put(0, 4); put(zip64End, 8); put(1, 4);
  // All-ones values send the reader to the ZIP64 record. FindRecords takes its count and offset
  // from this record alone, so it and Patch are meant for archives from Make.
  put(0x06054b50u, 4); put(0xFFFF, 2); put(0xFFFF, 2); put(0xFFFF, 2); put(0xFFFF, 2);
  put(0xFFFFFFFFu, 4); put(0xFFFFFFFFu, 4); put(0, 2);
  return out;
}

// Searches backwards from 22 bytes before the end, the length of an end record without a comment,
// then follows the directory it names.
std::vector<DS3DXMLTest_ZipWriter::Records> DS3DXMLTest_ZipWriter::FindRecords(
    const std::vector<std::uint8_t>& archive) {
  // The end record: the last "PK\5\6".
  std::size_t end = archive.size() < 22 ? 0 : archive.size() - 22;
  while (end > 0 && Get32(archive, end) != 0x06054b50u) --end;
  // The loop stops at offset 0 without having matched there, so this check decides that case. An
  // archive of entries none is just the end record at 0 and yields an empty list.
  if (Get32(archive, end) != 0x06054b50u) throw std::runtime_error("no end record");
  const std::size_t count = Get16(archive, end + 10);
  std::size_t central = Get32(archive, end + 16);
  std::vector<Records> records;
  for (std::size_t i = 0; i < count; ++i) {
    if (Get32(archive, central) != 0x02014b50u) throw std::runtime_error("no central record");
    Records r;
    r.Central = central;
    r.Local = Get32(archive, central + 42);
    records.push_back(r);
    // A central record is 46 fixed bytes plus name, extra field and comment: a five-letter name
    // with neither of the others advances by 51.
    central += 46 + Get16(archive, central + 28) + Get16(archive, central + 30) + Get16(archive, central + 32);
  }
  return records;
}

// Looks the records up afresh on each call and throws std::out_of_range for an index beyond the
// directory. Only header fields change, not the entry's data or extra fields, and none of them is
// used by FindRecords, so patches can be combined.
void DS3DXMLTest_ZipWriter::Patch(std::vector<std::uint8_t>& archive, std::size_t index, Field field,
                                  std::uint32_t value) {
  const Records r = FindRecords(archive).at(index);
  switch (field) {
    case Field::Flag:
      // Central offsets are 2 higher than local ones in every case, because the central record has
      // an additional version field after its signature. Flag and method keep only the low 16 bits
      // of the value.
      Put16(archive, r.Local + 6, static_cast<std::uint16_t>(value));
      Put16(archive, r.Central + 8, static_cast<std::uint16_t>(value));
      break;
    case Field::Method:
      Put16(archive, r.Local + 8, static_cast<std::uint16_t>(value));
      Put16(archive, r.Central + 10, static_cast<std::uint16_t>(value));
      break;
    case Field::Crc:
      Put32(archive, r.Local + 14, value);
      Put32(archive, r.Central + 16, value);
      break;
    case Field::CompressedSize:
      Put32(archive, r.Local + 18, value);
      Put32(archive, r.Central + 20, value);
      break;
    case Field::UncompressedSize:
      Put32(archive, r.Local + 22, value);
      Put32(archive, r.Central + 24, value);
      break;
  }
}

// Overwrites existing bytes and never grows the vector; a position past the end throws.
void DS3DXMLTest_ZipWriter::Put16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
  bytes.at(offset) = static_cast<std::uint8_t>(value);
  bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void DS3DXMLTest_ZipWriter::Put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t DS3DXMLTest_ZipWriter::Get32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t v = 0;
  // Widened before the shift, since a byte of 0x80 or more moved up by 24 would not fit a signed
  // int.
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes.at(offset + i)) << (8 * i);
  return v;
}

}  // namespace ferrox::testing
