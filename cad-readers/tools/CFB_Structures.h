#pragma once

#include <cstdint>

// The on-disk layouts of a compound file's header and directory entries
// (little-endian, packed; only little-endian hosts are supported). Both are
// read in place over the mapped file.
namespace ferrox::internal::CFB {

#pragma pack(push, 1)
struct COMPOUND_FILE_HEADER {
  std::uint8_t signature[8];
  std::uint8_t clsid[16];
  std::uint16_t minorVersion;
  std::uint16_t majorVersion;
  std::uint16_t byteOrder;
  std::uint16_t sectorShift;
  std::uint16_t miniSectorShift;
  std::uint8_t reserved[6];
  std::uint32_t numDirectorySectors;
  std::uint32_t numFATSectors;
  std::uint32_t firstDirectorySector;
  std::uint32_t transactionSignature;
  std::uint32_t miniStreamCutoff;
  std::uint32_t firstMiniFATSector;
  std::uint32_t numMiniFATSectors;
  std::uint32_t firstDIFATSector;
  std::uint32_t numDIFATSectors;
  std::uint32_t headerDIFAT[109];
};

struct COMPOUND_FILE_ENTRY {
  std::uint16_t name[32];
  std::uint16_t nameLength;  // in bytes, the terminating 0 unit included
  std::uint8_t objectType;   // 1 storage, 2 stream, 5 root
  std::uint8_t colorFlag;
  std::uint32_t leftSibling;
  std::uint32_t rightSibling;
  std::uint32_t child;
  std::uint8_t clsid[16];
  std::uint32_t stateBits;
  std::uint64_t creationTime;
  std::uint64_t modifiedTime;
  std::uint32_t startSector;
  std::uint64_t size;
};
#pragma pack(pop)

static_assert(sizeof(COMPOUND_FILE_HEADER) == 512);
static_assert(sizeof(COMPOUND_FILE_ENTRY) == 128);

// Sector numbers from 0xFFFFFFFA on are markers (reserved, DIFAT, FAT,
// end of chain, free) and are never followed.
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFF9u;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr std::uint8_t kStreamObject = 2;

}  // namespace ferrox::internal::CFB
