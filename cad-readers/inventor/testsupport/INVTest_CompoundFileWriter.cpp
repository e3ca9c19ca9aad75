/*
 * Builds a compound file, a container of storages and streams, in memory. AddStorage and AddStream
 * grow a tree of nodes that refer to each other by index, with the root as node 0. Write then
 * numbers the entries and gives the sectors their places before it fills in the bytes, because the
 * header, FAT and directory hold sector numbers that must be settled first. It leaves the node
 * tree unchanged and can also hand back the Layout, whose offset methods find a directory entry or
 * FAT slot in the finished bytes.
 */
#include "INVTest_CompoundFileWriter.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

namespace {

// Ends a sector chain, and is also the start value of whatever owns no sectors, such as an empty
// stream.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kFree = 0xFFFFFFFFu;
constexpr std::uint32_t kFATSector = 0xFFFFFFFDu;
constexpr std::uint32_t kDIFATSector = 0xFFFFFFFCu;
// Same number as kFree, but used in directory entries, where it means no sibling or child.
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr std::size_t kMiniSector = 64;

std::u16string ToUTF16(const std::string& text) {
  const Base_UTF16String converted(text);
  return std::u16string(converted.View());
}

// The format's order of sibling names: shorter first, then by upper-case
// code units.
bool NameLess(const std::u16string& a, const std::u16string& b) {
  // Length decides before any letter does, so "Z" sorts ahead of "AA".
  if (a.size() != b.size()) {
    return a.size() < b.size();
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only a to z are folded; other letters compare by their code units as they stand.
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? char16_t(b[i] - 32) : b[i];
    if (x != y) {
      return x < y;
    }
  }
  return false;
}

std::size_t CeilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

}  // namespace

// An entry takes 128 bytes, so a 512-byte sector holds 4: id 6 is in the second directory sector,
// 256 bytes in. An id beyond the directory's sectors makes at() throw.
std::size_t INVTest_CompoundFileWriter::Layout::EntryOffset(std::uint32_t id) const {
  const std::size_t perSector = sectorSize / 128;
  return SectorOffset(directorySectors.at(id / perSector)) + (id % perSector) * 128;
}

// A slot is 4 bytes, 128 to a 512-byte sector: sector 130 has its slot in the second FAT sector, 8
// bytes in.
std::size_t INVTest_CompoundFileWriter::Layout::FATSlotOffset(std::uint32_t sector) const {
  const std::size_t perSector = sectorSize / 4;
  return SectorOffset(fatSectors.at(sector / perSector)) + (sector % perSector) * 4;
}

INVTest_CompoundFileWriter::INVTest_CompoundFileWriter(int majorVersion, std::uint32_t miniStreamCutoff)
    : myMajorVersion(majorVersion), myMiniStreamCutoff(miniStreamCutoff) {
  myNodes.push_back(Node{"Root Entry", false, {}, {}});
}

// Walks the path from the root and creates each storage that is missing, so "A/B" makes A and then
// B. An empty path gives the root.
std::size_t INVTest_CompoundFileWriter::StorageAt(const std::string& path) {
  std::size_t node = 0;
  std::size_t begin = 0;
  while (begin < path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string name = path.substr(begin, end - begin);
    auto found = myNodes[node].children.find(name);
    if (found == myNodes[node].children.end()) {
      // push_back may move the nodes, so children is reached again through the index and no
      // reference to it is kept across this line.
      myNodes.push_back(Node{name, false, {}, {}});
      found = myNodes[node].children.emplace(name, myNodes.size() - 1).first;
    }
    node = found->second;
    begin = end + 1;
  }
  return node;
}

void INVTest_CompoundFileWriter::AddStorage(const std::string& path) { StorageAt(path); }

void INVTest_CompoundFileWriter::AddStream(const std::string& path, std::vector<std::uint8_t> bytes) {
  const std::size_t slash = path.rfind('/');
  const std::size_t parent = slash == std::string::npos ? 0 : StorageAt(path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Storages and streams share the names of their parent. Testing before push_back means a refused
  // stream leaves no unlinked node behind.
  if (myNodes[parent].children.count(name)) {
    throw std::invalid_argument("compound file writer: the path " + path + " is there already");
  }
  myNodes.push_back(Node{name, true, std::move(bytes), {}});
  myNodes[parent].children.emplace(name, myNodes.size() - 1);
}

void INVTest_CompoundFileWriter::PutU16(std::vector<std::uint8_t>& file, std::size_t offset, std::uint16_t value) {
  std::memcpy(file.data() + offset, &value, 2);
}
void INVTest_CompoundFileWriter::PutU32(std::vector<std::uint8_t>& file, std::size_t offset, std::uint32_t value) {
  std::memcpy(file.data() + offset, &value, 4);
}
void INVTest_CompoundFileWriter::PutU64(std::vector<std::uint8_t>& file, std::size_t offset, std::uint64_t value) {
  std::memcpy(file.data() + offset, &value, 8);
}

std::vector<std::uint8_t> INVTest_CompoundFileWriter::Write(Layout* layoutOut) const {
  Layout layout;
  const std::size_t ss = myMajorVersion == 3 ? 512 : 4096;
  layout.sectorSize = ss;
  const std::size_t slots = ss / 4;

  // Entry numbers: the root 0, then depth first in name order.
  std::vector<std::size_t> order;  // entry id -> node
  std::vector<std::string> paths;
  // A parent is numbered before its children, which gives the root entry 0. The root's path is
  // empty, so paths below it have no leading slash.
  std::function<void(std::size_t, const std::string&)> number = [&](std::size_t node, const std::string& path) {
    order.push_back(node);
    paths.push_back(path);
    for (const auto& [name, child] : myNodes[node].children) {
      number(child, path.empty() ? name : path + "/" + name);
    }
  };
  number(0, "");
  // Node indices follow the order of adding and entry ids the order of the walk, so links between
  // entries must go through this table.
  std::vector<std::uint32_t> idOfNode(myNodes.size());
  for (std::size_t id = 0; id < order.size(); ++id) {
    idOfNode[order[id]] = static_cast<std::uint32_t>(id);
    layout.entryIds[paths[id]] = static_cast<std::uint32_t>(id);
  }

  // Sectors: regular streams, the mini stream, the mini FAT, the directory,
  // then the FAT and the DIFAT.
  std::uint32_t next = 0;
  std::vector<std::uint32_t> start(order.size(), kEndOfChain);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // first sector, count: chained runs
  std::vector<std::uint8_t> miniStream;
  std::vector<std::uint32_t> miniFAT;
  for (std::size_t id = 0; id < order.size(); ++id) {
    const Node& node = myNodes[order[id]];
    if (!node.stream || node.bytes.empty()) {
      continue;
    }
    // Streams below the cutoff share the mini stream, and start then counts 64-byte mini sectors
    // instead of file sectors. A stream of exactly the cutoff size gets regular sectors.
    if (node.bytes.size() < myMiniStreamCutoff) {
      const std::uint32_t first = static_cast<std::uint32_t>(miniStream.size() / kMiniSector);
      const std::size_t count = CeilDiv(node.bytes.size(), kMiniSector);
      for (std::size_t i = 0; i < count; ++i) {
        // There is one entry per mini sector, so an entry's index is its sector number: 100 bytes
        // starting at mini sector 3 add 4 and then the end mark.
        miniFAT.push_back(i + 1 < count ? first + static_cast<std::uint32_t>(i) + 1 : kEndOfChain);
      }
      miniStream.insert(miniStream.end(), node.bytes.begin(), node.bytes.end());
      // Padding to a whole mini sector keeps the division that gives the next stream's first
      // sector exact.
      miniStream.resize(CeilDiv(miniStream.size(), kMiniSector) * kMiniSector, 0);
      start[id] = first;
    } else {
      const std::size_t count = CeilDiv(node.bytes.size(), ss);
      start[id] = next;
      runs.emplace_back(next, static_cast<std::uint32_t>(count));
      next += static_cast<std::uint32_t>(count);
    }
  }
  std::uint32_t miniStreamStart = kEndOfChain;
  if (!miniStream.empty()) {
    miniStreamStart = next;
    const auto count = static_cast<std::uint32_t>(CeilDiv(miniStream.size(), ss));
    runs.emplace_back(next, count);
    next += count;
  }
  const std::size_t miniFATCount = CeilDiv(miniFAT.size() * 4, ss);
  for (std::size_t i = 0; i < miniFATCount; ++i) {
    layout.miniFATSectors.push_back(next + static_cast<std::uint32_t>(i));
  }
  if (miniFATCount) {
    runs.emplace_back(next, static_cast<std::uint32_t>(miniFATCount));
  }
  next += static_cast<std::uint32_t>(miniFATCount);
  // The root is always present, so there is at least one directory sector and front() is valid
  // when the header is written.
  const std::size_t directoryCount = CeilDiv(order.size() * 128, ss);
  for (std::size_t i = 0; i < directoryCount; ++i) {
    layout.directorySectors.push_back(next + static_cast<std::uint32_t>(i));
  }
  runs.emplace_back(next, static_cast<std::uint32_t>(directoryCount));
  next += static_cast<std::uint32_t>(directoryCount);

  std::size_t fatCount = 1;
  std::size_t difatCount = 0;
  // The FAT also has slots for its own sectors and the DIFAT's, so the counts are repeated until
  // they settle. With 128 slots and 128 sectors so far, one FAT sector makes 129 and needs two;
  // two make 130, which still needs two.
  for (;;) {
    const std::size_t total = next + fatCount + difatCount;
    const std::size_t needFAT = CeilDiv(total, slots);
    // The header lists 109 FAT sectors. Each DIFAT sector lists slots - 1 more, its last slot
    // being the link to the next one.
    const std::size_t needDIFAT = needFAT > 109 ? CeilDiv(needFAT - 109, slots - 1) : 0;
    if (needFAT == fatCount && needDIFAT == difatCount) {
      break;
    }
    fatCount = needFAT;
    difatCount = needDIFAT;
  }
  for (std::size_t i = 0; i < fatCount; ++i) {
    layout.fatSectors.push_back(next++);
  }
  for (std::size_t i = 0; i < difatCount; ++i) {
    layout.difatSectors.push_back(next++);
  }
  const std::size_t totalSectors = next;

  // The extra block is the header, which takes up a whole sector size. Zero filling supplies the
  // padding after short data.
  std::vector<std::uint8_t> file((totalSectors + 1) * ss, 0);

  // The FAT.
  std::vector<std::uint32_t> fat(fatCount * slots, kFree);
  for (const auto& [first, count] : runs) {
    for (std::uint32_t i = 0; i < count; ++i) {
      // Runs are contiguous: one of 3 sectors from 5 stores 6, 7 and the end mark in slots 5 to 7.
      fat[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
    }
  }
  for (std::uint32_t s : layout.fatSectors) {
    fat[s] = kFATSector;
  }
  for (std::uint32_t s : layout.difatSectors) {
    fat[s] = kDIFATSector;
  }
  for (std::size_t k = 0; k < fatCount; ++k) {
    std::memcpy(file.data() + layout.SectorOffset(layout.fatSectors[k]), fat.data() + k * slots, ss);
  }

  // The header and the DIFAT.
  static const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(file.data(), signature, 8);
  PutU16(file, 24, 0x003E);
  PutU16(file, 26, static_cast<std::uint16_t>(myMajorVersion));
  PutU16(file, 28, 0xFFFE);
  // Sector sizes are stored as powers of two: 9 for 512 and 12 for 4096, with 6 below for the
  // 64-byte mini sector. They must agree with ss and kMiniSector.
  PutU16(file, 30, myMajorVersion == 3 ? 9 : 12);
  PutU16(file, 32, 6);
  // The format keeps this count at zero in version 3 files.
  PutU32(file, 40, myMajorVersion == 3 ? 0 : static_cast<std::uint32_t>(directoryCount));
  PutU32(file, 44, static_cast<std::uint32_t>(fatCount));
  PutU32(file, 48, layout.directorySectors.front());
  PutU32(file, 56, myMiniStreamCutoff);
  PutU32(file, 60, miniFATCount ? layout.miniFATSectors.front() : kEndOfChain);
  PutU32(file, 64, static_cast<std::uint32_t>(miniFATCount));
  PutU32(file, 68, difatCount ? layout.difatSectors.front() : kEndOfChain);
  PutU32(file, 72, static_cast<std::uint32_t>(difatCount));
  for (std::size_t k = 0; k < 109; ++k) {
    PutU32(file, 76 + 4 * k, k < fatCount ? layout.fatSectors[k] : kFree);
  }
  for (std::size_t d = 0; d < difatCount; ++d) {
    const std::size_t offset = layout.SectorOffset(layout.difatSectors[d]);
    for (std::size_t i = 0; i + 1 < slots; ++i) {
      // Numbering goes on where the header's 109 end: with 128 slots, the second DIFAT sector
      // begins at FAT sector 109 + 127 = 236.
      const std::size_t k = 109 + d * (slots - 1) + i;
      PutU32(file, offset + 4 * i, k < fatCount ? layout.fatSectors[k] : kFree);
    }
    PutU32(file, offset + 4 * (slots - 1), d + 1 < difatCount ? layout.difatSectors[d + 1] : kEndOfChain);
  }

  // Stream data, the mini stream and the mini FAT.
  for (std::size_t id = 0; id < order.size(); ++id) {
    const Node& node = myNodes[order[id]];
    // This must be the same cutoff test as in the allocation above, or a mini sector number would
    // be taken for a file sector.
    if (node.stream && !node.bytes.empty() && node.bytes.size() >= myMiniStreamCutoff) {
      std::memcpy(file.data() + layout.SectorOffset(start[id]), node.bytes.data(), node.bytes.size());
    }
    if (node.stream && !node.bytes.empty()) {
      layout.startSectors[paths[id]] = start[id];
    }
  }
  if (!miniStream.empty()) {
    std::memcpy(file.data() + layout.SectorOffset(miniStreamStart), miniStream.data(), miniStream.size());
  }
  // Whole sectors are copied below, so the table is filled up with free marks to a sector
  // boundary.
  std::vector<std::uint32_t> miniFATPadded(miniFATCount * slots, kFree);
  std::copy(miniFAT.begin(), miniFAT.end(), miniFATPadded.begin());
  for (std::size_t k = 0; k < miniFATCount; ++k) {
    std::memcpy(file.data() + layout.SectorOffset(layout.miniFATSectors[k]), miniFATPadded.data() + k * slots, ss);
  }

  // The directory: unused slots carry no links.
  for (std::size_t id = order.size(); id < directoryCount * (ss / 128); ++id) {
    const std::size_t offset = layout.EntryOffset(static_cast<std::uint32_t>(id));
    // A link left at zero would point to entry 0, the root.
    PutU32(file, offset + 68, kNoStream);
    PutU32(file, offset + 72, kNoStream);
    PutU32(file, offset + 76, kNoStream);
  }
  std::vector<std::uint32_t> left(order.size(), kNoStream), right(order.size(), kNoStream),
      child(order.size(), kNoStream);
  // Siblings of one storage: a balanced tree in name order, or a chain.
  std::function<std::uint32_t(const std::vector<std::uint32_t>&, std::size_t, std::size_t)> tree =
      [&](const std::vector<std::uint32_t>& ids, std::size_t begin, std::size_t end) -> std::uint32_t {
    if (begin >= end) {
      return kNoStream;
    }
    const std::size_t middle = mySiblingChains ? begin : begin + (end - begin) / 2;
    // The middle id becomes the parent of both halves: of five sorted ids, the third is the top,
    // with the second and fifth directly below it.
    const std::uint32_t id = ids[middle];
    left[id] = tree(ids, begin, middle);
    right[id] = tree(ids, middle + 1, end);
    return id;
  };
  for (std::size_t id = 0; id < order.size(); ++id) {
    const Node& node = myNodes[order[id]];
    std::vector<std::uint32_t> ids;
    for (const auto& entry : node.children) {
      ids.push_back(idOfNode[entry.second]);
    }
    // Readers may search siblings by the format's order, which differs from plain text order: "B"
    // comes before "AA" here.
    std::sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
      return NameLess(ToUTF16(myNodes[order[a]].name), ToUTF16(myNodes[order[b]].name));
    });
    if (mySiblingChains) {
      // A chain of right links, built without recursion.
      for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
        right[ids[i]] = ids[i + 1];
      }
      child[id] = ids.empty() ? kNoStream : ids.front();
    } else {
      child[id] = tree(ids, 0, ids.size());
    }
  }
  for (std::size_t id = 0; id < order.size(); ++id) {
    const Node& node = myNodes[order[id]];
    const std::size_t offset = layout.EntryOffset(static_cast<std::uint32_t>(id));
    const std::u16string name = ToUTF16(node.name);
    // The name field has 64 bytes, 32 code units with the terminating zero.
    if (name.size() > 31) {
      throw std::invalid_argument("compound file writer: name too long: " + node.name);
    }
    std::memcpy(file.data() + offset, name.data(), name.size() * 2);
    // The stored length is in bytes and counts the terminator: "Root Entry" has 10 units and gives
    // 22.
    PutU16(file, offset + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    file[offset + 66] = id == 0 ? 5 : (node.stream ? 2 : 1);
    file[offset + 67] = 1;  // black
    PutU32(file, offset + 68, left[id]);
    PutU32(file, offset + 72, right[id]);
    PutU32(file, offset + 76, child[id]);
    if (id == 0) {
      // The root's start and size describe the mini stream; other storages leave both at zero.
      PutU32(file, offset + 116, miniStreamStart);
      PutU64(file, offset + 120, miniStream.size());
    } else if (node.stream) {
      PutU32(file, offset + 116, start[id]);
      PutU64(file, offset + 120, node.bytes.size());
    }
  }
  // The layout is moved out last, since the offsets above are worked out from it.
  if (layoutOut) {
    *layoutOut = std::move(layout);
  }
  return file;
}

}  // namespace ferrox::internal
