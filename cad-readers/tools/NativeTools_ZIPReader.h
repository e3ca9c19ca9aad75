#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

// Read access to a ZIP archive over minizip: the entry names, whether an
// entry exists, the whole content of one entry, and the extraction of the
// archive into a folder. Every failure throws NativeTools_ZIPReadingError.
//
// The declared sizes of the archive are not trusted. Before anything is
// allocated an entry is refused when it claims more than deflate can give
// from its compressed bytes, when a stored entry gives two sizes, or when it
// claims more than 1 GiB; the archive is refused at opening when its entries
// claim more than 4 GiB together. An entry that delivers fewer bytes than it
// declares, fails its checksum, is encrypted or uses another method than
// stored or deflated is an error, never a short or garbled result.
//
// minizip keeps one current-entry position, which every operation moves; the
// object is used by one thread at a time.
class NativeTools_ZIPReader {
public:
  // Opens the archive at the path.
  explicit NativeTools_ZIPReader(const Base_UTF16String& path);
  // Opens an archive held in memory; the bytes must outlive the reader.
  NativeTools_ZIPReader(const std::uint8_t* data, std::size_t size);
  NativeTools_ZIPReader(const NativeTools_ZIPReader&) = delete;
  NativeTools_ZIPReader& operator=(const NativeTools_ZIPReader&) = delete;
  ~NativeTools_ZIPReader();

  // The names of all entries, folders included, in central-directory order.
  std::vector<std::string> EnumerateEntries();
  // Whether an entry of exactly that name (case-sensitive) exists.
  bool DoesExist(const std::string& name) const;
  // The complete content of the first entry of that name; empty when there is
  // none, for a folder entry and for an entry of size 0.
  std::vector<std::uint8_t> GetEntry(const std::string& name) const;
  // Writes every entry below the folder, which is created when missing.
  // Entries whose names could reach outside it (absolute, "..", backslash,
  // NUL, drive prefix) and repeated names are skipped with a warning.
  void ExtractAll(const Base_UTF16String& folder) const;

  // The caps on declared sizes.
  static constexpr std::uint64_t MaxEntrySize = std::uint64_t(1) << 30;
  static constexpr std::uint64_t MaxArchiveSize = std::uint64_t(4) << 30;
  static constexpr std::uint64_t MaxDeflateRatio = 1032;

private:
  struct MemorySource;
  struct Position {
    std::uint64_t Directory = 0;  // offset of the entry's central-directory record
    std::uint64_t Number = 0;     // its index in the directory
  };

  void IndexEntries();
  std::string CurrentName(std::uint64_t* compressedSize, std::uint64_t* uncompressedSize,
                          unsigned long* method, unsigned long* flag) const;
  std::vector<std::uint8_t> ReadCurrent(const std::string& name) const;

  void* myHandle = nullptr;  // minizip's unzFile
  MemorySource* myMemory = nullptr;
  std::unordered_map<std::string, Position> myPositions;  // the first entry of each name
};

}  // namespace ferrox::internal
