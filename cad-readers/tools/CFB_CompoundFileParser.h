#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CFB_Exceptions.h"
#include "CFB_Structures.h"

namespace ferrox::internal::CFB {

// Reads a compound file ([MS-CFB]: fixed-size sectors, a FAT, a mini FAT for
// small streams, a directory of 128-byte entries in sibling trees) in place
// over bytes it does not own and never copies. The NativeTools_CFBFReader
// builds its entry table with it and copies streams out of it.
//
// Every walk is bounded by the file: sector chains are followed at most as
// many steps as the file has sectors and a chain that meets a sector twice is
// a loop; the directory walk visits each entry once, at most as deep as the
// directory has entries, on a stack of its own. Damage found is
// FileCorrupted.
class CompoundFileParser {
public:
  // Checks the header and finds the root entry. A null buffer or a length of
  // 0: std::invalid_argument; no signature or under 512 bytes: WrongFormat;
  // under three sectors or no root entry: FileCorrupted.
  CompoundFileParser(const unsigned char* data, std::size_t length);

  const COMPOUND_FILE_HEADER& Header() const { return *myHeader; }
  std::size_t SectorSize() const { return mySectorSize; }
  std::size_t MiniSectorSize() const { return kMiniSectorSize; }

  // The directory entry with that number, or null for 0xFFFFFFFF. A number of
  // at least length / 128: std::invalid_argument; an entry the directory
  // chain does not reach: FileCorrupted.
  const COMPOUND_FILE_ENTRY* EntryAt(std::uint32_t id) const;

  // The stream's size as recorded; version-3 files keep only its lower 32
  // bits, as their upper bits may hold garbage.
  std::uint64_t StreamSize(const COMPOUND_FILE_ENTRY& entry) const;

  // FileCorrupted unless the stream's recorded size fits what its chain can
  // hold: the file for a regular stream, the mini stream for a small one.
  // Callers check this before they reserve memory for the stream.
  void CheckStreamSize(const COMPOUND_FILE_ENTRY& entry) const;

  // Copies length bytes of the entry's stream from offset into buffer.
  // Beyond the stream's size: std::invalid_argument; a broken chain:
  // FileCorrupted.
  void ReadStreamData(const COMPOUND_FILE_ENTRY& entry, std::uint64_t offset, unsigned char* buffer,
                      std::size_t length) const;

  // Called for each entry of a walk with the entry, the name of the
  // top-level storage it lies in (empty for an entry directly under the
  // root; the name with its stored length, so with its terminating 0 unit)
  // and its level counted from 1.
  using Visitor = std::function<void(const COMPOUND_FILE_ENTRY& entry, const std::u16string& topStorage,
                                     std::size_t level)>;

  // Visits the sibling tree of entry start and the trees below it: an entry,
  // then its child's tree, then its left and its right sibling's trees. A
  // positive levelLimit stops at that level. A link to an entry already
  // visited, or deeper than the directory has entries: FileCorrupted.
  void WalkEntries(std::uint32_t start, int levelLimit, const Visitor& visitor) const;

private:
  static constexpr std::size_t kMiniSectorSize = 64;

  // The bytes of sector s from within, n long, or FileCorrupted when they
  // are not all inside the file.
  const unsigned char* SectorBytes(std::uint32_t sector, std::size_t within, std::size_t n) const;
  std::uint32_t NextSector(std::uint32_t sector) const;
  std::uint32_t NextMiniSector(std::uint32_t miniSector) const;
  const unsigned char* MiniSectorBytes(std::uint32_t miniSector) const;
  // The sectors of a chain in order, at most maxSteps of them; it stops
  // short at the first marker, at damage or where it would loop.
  std::vector<std::uint32_t> CollectChain(std::uint32_t start, std::size_t maxSteps) const;
  std::uint64_t MiniStreamSize() const;

  const unsigned char* myData;
  std::size_t myLength;
  const COMPOUND_FILE_HEADER* myHeader;
  std::size_t mySectorSize;
  std::size_t mySectorCount;  // sectors after the header, the last one possibly partial
  std::uint32_t myMiniStreamStart = kNoStream;
  std::vector<std::uint32_t> myFATSectors;        // FAT sector k's location
  std::vector<std::uint32_t> myDirectorySectors;  // the directory chain
  std::vector<std::uint32_t> myMiniFATSectors;    // the mini FAT chain
  std::vector<std::uint32_t> myMiniStreamSectors; // the mini stream's chain
  const COMPOUND_FILE_ENTRY* myRoot = nullptr;
};

}  // namespace ferrox::internal::CFB
