/*
 * Finds streams in a compound file held in memory and copies their bytes out. The constructor
 * builds the sector lists in order of need: the FAT locations, then the directory chain, which
 * yields the root entry, then the mini stream and mini FAT chains. Later lookups turn a sector
 * number into an address through these lists. Damage in a chain only shortens its list there, and
 * the error comes when a lookup needs a sector beyond the end.
 */
#include "CFB_CompoundFileParser.h"

#include <algorithm>
#include <cstring>

namespace ferrox::internal::CFB {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kEntrySize = sizeof(COMPOUND_FILE_ENTRY);
constexpr std::size_t kHeaderDIFATSlots = 109;

std::uint32_t ReadU32(const unsigned char* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

CompoundFileParser::CompoundFileParser(const unsigned char* data, std::size_t length)
    : myData(data), myLength(length) {
  if (data == nullptr || length == 0) {
    throw std::invalid_argument("compound file: no data");
  }
  if (length < sizeof(COMPOUND_FILE_HEADER) || std::memcmp(data, kSignature, sizeof kSignature) != 0) {
    throw WrongFormat();
  }
  myHeader = reinterpret_cast<const COMPOUND_FILE_HEADER*>(data);
  mySectorSize = myHeader->majorVersion == 3 ? 512 : 4096;
  if (length < 3 * mySectorSize) {
    throw FileCorrupted();
  }
  // The header fills the first sector and the rest is rounded up: 1636 bytes in 512-byte sectors
  // leave 1124, so 3 sectors, the last holding 100 bytes. The length check above keeps the
  // subtraction from wrapping.
  mySectorCount = (length - mySectorSize + mySectorSize - 1) / mySectorSize;

  // The FAT sectors' locations, read once: the header's 109, then those of
  // the DIFAT chain, each of its sectors holding q - 1 locations and the
  // next sector's number. A chain that breaks or loops ends the list, so a
  // FAT sector beyond it is reported when it is needed.
  const std::size_t slotsPerSector = mySectorSize / 4;
  // All slots are kept, free markers too, so that position k stays the location of FAT sector k;
  // NextSector refuses a marker when it meets one.
  myFATSectors.assign(myHeader->headerDIFAT, myHeader->headerDIFAT + kHeaderDIFATSlots);
  std::vector<bool> seen(mySectorCount, false);
  for (std::uint32_t s = myHeader->firstDIFATSector; s <= kMaxRegularSector;) {
    if (s >= mySectorCount || seen[s] || (s + 1) * mySectorSize + mySectorSize > myLength) {
      break;
    }
    seen[s] = true;
    const unsigned char* bytes = myData + (s + 1) * mySectorSize;
    for (std::size_t i = 0; i + 1 < slotsPerSector; ++i) {
      myFATSectors.push_back(ReadU32(bytes + 4 * i));
    }
    s = ReadU32(bytes + 4 * (slotsPerSector - 1));
  }

  // Needs the FAT locations, as CollectChain follows its links through NextSector; EntryAt in turn
  // needs this list.
  myDirectorySectors = CollectChain(myHeader->firstDirectorySector, mySectorCount);
  if (myDirectorySectors.empty()) {
    throw FileCorrupted();
  }
  // The root entry's start sector and size describe the mini stream, which itself lies in regular
  // sectors.
  myRoot = EntryAt(0);
  myMiniStreamStart = myRoot->startSector;
  const std::uint64_t miniSize = MiniStreamSize();
  const std::uint64_t miniSectors = (miniSize + mySectorSize - 1) / mySectorSize;
  myMiniStreamSectors =
      CollectChain(myMiniStreamStart, static_cast<std::size_t>(std::min<std::uint64_t>(miniSectors, mySectorCount)));
  myMiniFATSectors = CollectChain(myHeader->firstMiniFATSector, mySectorCount);
}

// Sector 0 follows the header, so byte 8 of sector 2 is at 3 * 512 + 8 = 1544 with 512-byte
// sectors. A range may not cross the sector's end, since the next sector of a chain can be
// anywhere; a partial last sector can be read up to the end of the file.
const unsigned char* CompoundFileParser::SectorBytes(std::uint32_t sector, std::size_t within, std::size_t n) const {
  if (sector >= mySectorCount) {
    throw FileCorrupted();
  }
  const std::size_t offset = (static_cast<std::size_t>(sector) + 1) * mySectorSize + within;
  if (within + n > mySectorSize || offset + n > myLength) {
    throw FileCorrupted();
  }
  return myData + offset;
}

// Looks up the sector's link in the FAT. With 512-byte sectors a FAT sector has 128 slots, so the
// link of sector 300 is slot 44 of FAT sector 2. The result may be a marker, which the caller has
// to test for.
std::uint32_t CompoundFileParser::NextSector(std::uint32_t sector) const {
  const std::size_t slotsPerSector = mySectorSize / 4;
  const std::size_t k = sector / slotsPerSector;
  if (k >= myFATSectors.size() || myFATSectors[k] > kMaxRegularSector) {
    throw FileCorrupted();
  }
  return ReadU32(SectorBytes(myFATSectors[k], 4 * (sector % slotsPerSector), 4));
}

std::vector<std::uint32_t> CompoundFileParser::CollectChain(std::uint32_t start, std::size_t maxSteps) const {
  std::vector<std::uint32_t> chain;
  std::vector<bool> seen(mySectorCount, false);
  for (std::uint32_t s = start; s <= kMaxRegularSector && chain.size() < maxSteps;) {
    if (s >= mySectorCount || seen[s]) {
      break;
    }
    seen[s] = true;
    chain.push_back(s);
    // The sector just added stays in the chain even when its own link cannot be read.
    try {
      s = NextSector(s);
    } catch (const FileCorrupted&) {
      break;
    }
  }
  return chain;
}

// The pointer goes into the file's bytes and is valid as long as they are. With 512-byte sectors,
// 4 entries fit in each, so entry 5 is at byte 128 of the chain's second sector.
const COMPOUND_FILE_ENTRY* CompoundFileParser::EntryAt(std::uint32_t id) const {
  if (id == kNoStream) {
    return nullptr;
  }
  if (id >= myLength / kEntrySize) {
    throw std::invalid_argument("compound file: directory entry number beyond the file");
  }
  const std::size_t perSector = mySectorSize / kEntrySize;
  const std::size_t index = id / perSector;
  if (index >= myDirectorySectors.size()) {
    throw FileCorrupted();
  }
  return reinterpret_cast<const COMPOUND_FILE_ENTRY*>(
      SectorBytes(myDirectorySectors[index], (id % perSector) * kEntrySize, kEntrySize));
}

std::uint64_t CompoundFileParser::StreamSize(const COMPOUND_FILE_ENTRY& entry) const {
  return myHeader->majorVersion == 3 ? (entry.size & 0xFFFFFFFFu) : entry.size;
}

std::uint64_t CompoundFileParser::MiniStreamSize() const { return StreamSize(*myRoot); }

void CompoundFileParser::CheckStreamSize(const COMPOUND_FILE_ENTRY& entry) const {
  const std::uint64_t size = StreamSize(entry);
  if (size < myHeader->miniStreamCutoff) {
    // Both bounds are needed: the root entry may record a larger mini stream than the sectors
    // collected for it can hold.
    if (size > MiniStreamSize() || size > myMiniStreamSectors.size() * mySectorSize) {
      throw FileCorrupted();
    }
  } else if (size > static_cast<std::uint64_t>(mySectorCount) * mySectorSize) {
    throw FileCorrupted();
  }
}

// The mini FAT is read as one array of 4-byte links spread over its chain: with 512-byte sectors
// the link of mini sector 200 is at position 800, which is byte 288 of the second sector.
std::uint32_t CompoundFileParser::NextMiniSector(std::uint32_t miniSector) const {
  const std::uint64_t position = 4ull * miniSector;
  const std::uint64_t index = position / mySectorSize;
  if (index >= myMiniFATSectors.size()) {
    throw FileCorrupted();
  }
  return ReadU32(SectorBytes(myMiniFATSectors[index], position % mySectorSize, 4));
}

// Mini sector 10 starts at position 640 of the mini stream, so with 512-byte sectors at byte 128
// of its second sector. As 64 divides the sector size, a mini sector never spans two sectors.
const unsigned char* CompoundFileParser::MiniSectorBytes(std::uint32_t miniSector) const {
  const std::uint64_t position = static_cast<std::uint64_t>(miniSector) * kMiniSectorSize;
  if (position + kMiniSectorSize > MiniStreamSize()) {
    throw FileCorrupted();
  }
  const std::uint64_t index = position / mySectorSize;
  if (index >= myMiniStreamSectors.size()) {
    throw FileCorrupted();
  }
  return SectorBytes(myMiniStreamSectors[index], position % mySectorSize, kMiniSectorSize);
}

void CompoundFileParser::ReadStreamData(const COMPOUND_FILE_ENTRY& entry, std::uint64_t offset,
                                        unsigned char* buffer, std::size_t length) const {
  const std::uint64_t size = StreamSize(entry);
  // The offset is tested first, so that size - offset cannot wrap.
  if (offset > size || length > size - offset) {
    throw std::invalid_argument("compound file: read beyond the end of a stream");
  }
  // Returns before the start sector is looked at, so an empty stream may have a marker there.
  if (length == 0) {
    return;
  }
  const bool mini = size < myHeader->miniStreamCutoff;
  const std::size_t unit = mini ? kMiniSectorSize : mySectorSize;
  // The chain is followed through as many sectors as the stream's size
  // needs; one met twice means the chain loops.
  const std::uint64_t units = mini ? MiniStreamSize() / kMiniSectorSize : mySectorCount;
  // The cap by what the file's sectors could hold keeps a false mini stream size from causing a
  // huge allocation.
  std::vector<bool> seen(static_cast<std::size_t>(std::min<std::uint64_t>(units, mySectorCount * (mySectorSize / kMiniSectorSize))), false);
  auto step = [&](std::uint32_t current) {
    if (current > kMaxRegularSector || current >= seen.size() || seen[current]) {
      throw FileCorrupted();
    }
    seen[current] = true;
    return mini ? NextMiniSector(current) : NextSector(current);
  };
  std::uint32_t sector = entry.startSector;
  // The sectors before the offset are followed but not copied: offset 1300 with 512-byte units
  // takes two steps and starts at byte 276 of the third.
  for (std::uint64_t skip = offset / unit; skip > 0; --skip) {
    sector = step(sector);
  }
  std::size_t within = static_cast<std::size_t>(offset % unit);
  std::size_t done = 0;
  while (done < length) {
    // Repeats the test in step, because step is not called for the sector that completes the read.
    if (sector > kMaxRegularSector || sector >= seen.size() || seen[sector]) {
      throw FileCorrupted();
    }
    const std::size_t take = std::min(unit - within, length - done);
    // A regular sector is asked only for the bytes taken, so a stream can end in a partial last
    // sector.
    const unsigned char* bytes = mini ? MiniSectorBytes(sector) + within : SectorBytes(sector, within, take);
    std::memcpy(buffer + done, bytes, take);
    done += take;
    within = 0;
    // The link of the last sector needed is not read, so damage there does not fail the read.
    if (done < length) {
      sector = step(sector);
    }
  }
}

void CompoundFileParser::WalkEntries(std::uint32_t start, int levelLimit, const Visitor& visitor) const {
  const std::size_t entryCount = myDirectorySectors.size() * (mySectorSize / kEntrySize);
  struct Pending {
    std::uint32_t id;
    std::size_t level;
    std::size_t top;  // index into tops
  };
  std::vector<std::u16string> tops(1);
  std::vector<bool> visited(entryCount, false);
  std::vector<Pending> stack{{start, 0, 0}};
  while (!stack.empty()) {
    const Pending current = stack.back();
    stack.pop_back();
    if (current.id == kNoStream || (levelLimit > 0 && current.level >= static_cast<std::size_t>(levelLimit))) {
      continue;
    }
    if (current.level >= entryCount) {
      throw FileCorrupted();
    }
    const COMPOUND_FILE_ENTRY* entry = EntryAt(current.id);
    // The name length limit also keeps the copy of the name below inside the entry's 64 bytes.
    if (current.id >= entryCount || visited[current.id] || entry->nameLength > 64) {
      throw FileCorrupted();
    }
    visited[current.id] = true;
    visitor(*entry, tops[current.top], current.level + 1);
    // The stack returns the last one pushed first, so the right sibling goes on first and the
    // child, pushed last, is visited next.
    stack.push_back({entry->rightSibling, current.level, current.top});
    stack.push_back({entry->leftSibling, current.level, current.top});
    if (entry->child != kNoStream) {
      // Below the first level the key keeps only the top storage's name, so
      // the path of deeper storages is not built.
      std::size_t childTop = current.top;
      if (tops[current.top].empty()) {
        std::u16string name(entry->nameLength / 2, u'\0');
        std::memcpy(name.data(), entry->name, name.size() * 2);
        tops.push_back(std::move(name));
        // An index and not a reference, as tops may move its strings when it grows.
        childTop = tops.size() - 1;
      }
      stack.push_back({entry->child, current.level + 1, childTop});
    }
  }
}

}  // namespace ferrox::internal::CFB
