#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ferrox::internal {

// Writes compound files (OLE structured storage) for the tests, fuzz corpora
// and benchmarks: version 3 (512-byte sectors) or 4 (4096-byte sectors), a
// FAT with DIFAT sectors when more than 109 FAT sectors are needed, a mini
// stream with its mini FAT for streams below the cutoff, and a directory
// whose siblings form balanced search trees in the format's name order (or,
// on request, one chain of right siblings).
class INVTest_CompoundFileWriter {
public:
  // Where Write put things, so that tests can damage a file on purpose.
  struct Layout {
    std::size_t sectorSize = 0;
    std::map<std::string, std::uint32_t> entryIds;  // by path; the root is ""
    std::vector<std::uint32_t> directorySectors;
    std::vector<std::uint32_t> fatSectors;
    std::vector<std::uint32_t> miniFATSectors;
    std::vector<std::uint32_t> difatSectors;
    std::map<std::string, std::uint32_t> startSectors;  // regular and mini

    // Byte offsets in the written file.
    std::size_t SectorOffset(std::uint32_t sector) const { return (sector + 1) * sectorSize; }
    std::size_t EntryOffset(std::uint32_t id) const;
    std::size_t FATSlotOffset(std::uint32_t sector) const;
  };

  explicit INVTest_CompoundFileWriter(int majorVersion = 3, std::uint32_t miniStreamCutoff = 4096);

  // A stream at a path of storages and the stream's name, "/"-separated
  // ("RSeStorage/V1/RSeDb"); the storages are made as needed. Names are
  // UTF-8, at most 31 UTF-16 units.
  void AddStream(const std::string& path, std::vector<std::uint8_t> bytes);
  void AddStorage(const std::string& path);
  // Siblings as one chain of right links instead of balanced trees.
  void SetSiblingChains(bool chains) { mySiblingChains = chains; }

  std::vector<std::uint8_t> Write(Layout* layout = nullptr) const;

  // Little-endian stores into a written file.
  static void PutU16(std::vector<std::uint8_t>& file, std::size_t offset, std::uint16_t value);
  static void PutU32(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value);
  static void PutU64(std::vector<std::uint8_t>& file, std::size_t offset, std::uint64_t value);

private:
  struct Node {
    std::string name;
    bool stream = false;
    std::vector<std::uint8_t> bytes;
    std::map<std::string, std::size_t> children;  // by name, index into myNodes
  };
  std::size_t StorageAt(const std::string& path);

  int myMajorVersion;
  std::uint32_t myMiniStreamCutoff;
  bool mySiblingChains = false;
  std::vector<Node> myNodes;  // node 0 is the root
};

}  // namespace ferrox::internal
