/*
 * Tests the compound-file reader on files that the test writer builds in memory. Many tests then
 * overwrite single fields at offsets taken from the writer's layout, and Open stores the bytes in
 * a temporary file and maps it. Damage to the header or directory has to fail at opening, while
 * damage to a stream's chain shows only when that stream is read. The last test calls the parser
 * directly on bytes in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "tools/CFB_CompoundFileParser.h"
#include "tools/NativeTools_CFBFReader.h"
#include "testsupport/INVTest_CompoundFileWriter.h"
#include "testsupport/INVTest_TempFolder.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Writer = INVTest_CompoundFileWriter;

// The low byte of i * 7 repeats every 256 bytes; i / 251 breaks the repetition, so swapped sectors
// are noticed. Offsets 0 and 512 hold seed and seed + 2.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  }
  return bytes;
}

// The stream closes on return, so the file is complete before the caller maps it.
std::string WriteFile(const Bytes& bytes, const std::string& name) {
  const std::string path = INVTest_TempFolder::OfProgram() + "cfbf_" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The file is named after the running test, so a second call in one test overwrites the first
// file. A reader from an earlier call must be gone by then, because it still maps that file.
std::unique_ptr<NativeTools_CFBFReader> Open(const Bytes& bytes) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return NativeTools_CFBFReader::Create(Base_UTF16String(WriteFile(bytes, std::string(info->name()) + ".cfb")));
}

// Only the reader's own error becomes text. Any other exception, such as std::invalid_argument,
// passes through and fails the test.
std::string OpenError(const Bytes& bytes) {
  try {
    Open(bytes);
  } catch (const NativeTools_CFBFReadingError& error) {
    return error.what();
  }
  return "opened";
}

std::vector<std::string> SortedNames(const NativeTools_CFBFReader& reader) {
  auto names = reader.GetEntryNames();
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NativeTools_CFBFReaderTest, HeaderChecksByLengthSignatureAndVersion) {
  Bytes small = Writer(3).Write();
  // The smallest files are three sectors long, 3 * 512 and 3 * 4096 bytes; the cases below take
  // one byte off each.
  ASSERT_EQ(small.size(), 1536u);
  Bytes four = Writer(4).Write();
  ASSERT_EQ(four.size(), 12288u);
  Bytes badSignature = small;
  // Flips a bit in the last of the eight signature bytes, which a shorter comparison would miss.
  badSignature[7] ^= 1;
  struct Case {
    const char* what;
    Bytes bytes;
    const char* expected;
  } cases[] = {
      {"511 bytes", Bytes(small.begin(), small.begin() + 511), "Wrong file format"},
      {"wrong signature", badSignature, "Wrong file format"},
      {"1535 bytes, version 3", Bytes(small.begin(), small.begin() + 1535), "File corrupted"},
      {"1536 bytes, version 3", small, "opened"},
      {"12287 bytes, version 4", Bytes(four.begin(), four.begin() + 12287), "File corrupted"},
      {"12288 bytes, version 4", four, "opened"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenError(c.bytes), c.expected) << c.what;
  }
}

TEST(NativeTools_CFBFReaderTest, EmptyFileIsAnInvalidArgument) {
  EXPECT_THROW(Open(Bytes{}), std::invalid_argument);
}

// A key joins the topmost storage and the stream's own name and drops what lies between:
// RSeStorage/V1/RSeDb is found as RSeStorage/RSeDb, and its full path is no key.
TEST(NativeTools_CFBFReaderTest, KeysNameTheTopStorageAndTheStream) {
  Writer writer;
  writer.AddStream("UFRxDoc", Pattern(300, 1));
  writer.AddStream("RSeStorage/MSegment", Pattern(5000, 2));
  writer.AddStream("RSeStorage/V1/RSeDb", Pattern(70, 3));
  writer.AddStream("RSeStorage/RSeEmbeddings/Contents", Pattern(10, 4));
  writer.AddStream("\005PypkizqiUjudbposAayal4qdGf", Pattern(200, 5));
  writer.AddStream("Empty", {});
  writer.AddStorage("Templates");
  const auto reader = Open(writer.Write());
  EXPECT_EQ(SortedNames(*reader),
            (std::vector<std::string>{"\005PypkizqiUjudbposAayal4qdGf", "Empty", "RSeStorage/Contents",
                                      "RSeStorage/MSegment", "RSeStorage/RSeDb", "UFRxDoc"}));
  EXPECT_EQ(reader->GetEntry("UFRxDoc"), Pattern(300, 1));
  EXPECT_EQ(reader->GetEntry("RSeStorage/MSegment"), Pattern(5000, 2));
  EXPECT_EQ(reader->GetEntry("RSeStorage/RSeDb"), Pattern(70, 3));
  EXPECT_EQ(reader->GetEntry("RSeStorage/Contents"), Pattern(10, 4));
  // An empty stream and a missing name both give no bytes; DoesExist tells them apart.
  EXPECT_TRUE(reader->GetEntry("Empty").empty());
  EXPECT_TRUE(reader->DoesExist("Empty"));
  EXPECT_FALSE(reader->DoesExist("RSeStorage/V1/RSeDb"));
  // A storage without streams contributes no key.
  EXPECT_FALSE(reader->DoesExist("Templates"));
  EXPECT_TRUE(reader->GetEntry("missing").empty());
}

// The sizes surround the 64-byte mini sector and the cutoff of 4096: 64 bytes fill one mini
// sector, 65 need two, 4095 is still a mini stream and 4096 a regular one.
TEST(NativeTools_CFBFReaderTest, StreamsEitherSideOfTheCutoffAndSectorSizes) {
  struct Case {
    int version;
    std::uint16_t storedMajor;
  } cases[] = {{3, 3}, {4, 4}, {4, 5}};
  for (const Case& c : cases) {
    Writer writer(c.version, 4096);
    for (std::size_t size : {1, 63, 64, 65, 4095, 4096, 4097, 9000}) {
      writer.AddStream("S" + std::to_string(size), Pattern(size, static_cast<std::uint8_t>(size)));
    }
    Bytes file = writer.Write();
    // Offset 26 of the header holds the major version. The third case stores 5 in a file laid out
    // for version 4, which must read the same.
    Writer::PutU16(file, 26, c.storedMajor);
    const auto reader = Open(file);
    for (std::size_t size : {1, 63, 64, 65, 4095, 4096, 4097, 9000}) {
      EXPECT_EQ(reader->GetEntry("S" + std::to_string(size)), Pattern(size, static_cast<std::uint8_t>(size)))
          << "version " << c.storedMajor << ", size " << size;
    }
  }
}

TEST(NativeTools_CFBFReaderTest, FirstOfTwoEqualKeysInWalkOrderWins) {
  Writer writer;
  writer.AddStream("RSeStorage/A/X", Pattern(20, 1));
  writer.AddStream("RSeStorage/B/X", Pattern(20, 2));
  Writer::Layout layout;
  Bytes file = writer.Write(&layout);
  // The walk visits the sibling tree's top entry, its subtree, then its left
  // and right siblings' trees. The writer puts B on top with A as its left
  // sibling, so B's X comes first.
  const std::size_t a = layout.entryIds.at("RSeStorage/A");
  const std::size_t b = layout.entryIds.at("RSeStorage/B");
  std::uint32_t leftOfB;
  // Offset 68 of a directory entry is its left sibling's id. The assertion pins the tree shape
  // that the expected result depends on, so a different layout from the writer fails here and not
  // below.
  std::memcpy(&leftOfB, file.data() + layout.EntryOffset(b) + 68, 4);
  ASSERT_EQ(leftOfB, a);
  const auto reader = Open(file);
  EXPECT_EQ(reader->GetEntryNames().size(), 1u);
  EXPECT_EQ(reader->GetEntry("RSeStorage/X"), Pattern(20, 2));
}

TEST(NativeTools_CFBFReaderTest, UpperSizeBitsAreIgnoredInVersion3Only) {
  for (int version : {3, 4}) {
    Writer writer(version);
    writer.AddStream("S", Pattern(5000, 9));
    Writer::Layout layout;
    Bytes file = writer.Write(&layout);
    // Offset 124 is the upper half of the 64-bit stream size, so the entry now claims 2^32 + 5000
    // = 4294972296 bytes. Version 3 still returns 5000 of them; version 4 opens the file and
    // refuses at the read.
    Writer::PutU32(file, layout.EntryOffset(layout.entryIds.at("S")) + 124, 1);
    const auto reader = Open(file);
    if (version == 3) {
      EXPECT_EQ(reader->GetEntry("S"), Pattern(5000, 9));
    } else {
      EXPECT_THROW(reader->GetEntry("S"), CFB::FileCorrupted);
    }
  }
}

TEST(NativeTools_CFBFReaderTest, ManyFATSectorsThroughTheDIFAT) {
  // More than 109 FAT sectors: 7.5 MB in 512-byte sectors.
  Writer writer;
  // 7,500,000 bytes take 14649 sectors, and one FAT sector maps 128 of them, so the data alone
  // needs 115 FAT sectors.
  const Bytes big = Pattern(7'500'000, 3);
  writer.AddStream("Big", big);
  writer.AddStream("Small", Pattern(100, 4));
  Writer::Layout layout;
  Bytes file = writer.Write(&layout);
  ASSERT_FALSE(layout.difatSectors.empty());
  {
    const auto reader = Open(file);
    EXPECT_EQ(reader->GetEntry("Big"), big);
    EXPECT_EQ(reader->GetEntry("Small"), Pattern(100, 4));
  }
  // A DIFAT sector that names itself as its successor: the walk stops at the
  // repeat, with every location it holds already read.
  {
    // A copy, because the last part of the test needs the file without this loop.
    Bytes looped = file;
    const std::size_t difat = layout.SectorOffset(layout.difatSectors.back());
    // The last four bytes of a 512-byte DIFAT sector, at offset 508, name the next one.
    Writer::PutU32(looped, difat + 508, layout.difatSectors.back());
    EXPECT_EQ(Open(looped)->GetEntry("Big"), big);
  }
  // A DIFAT chain that starts outside the file: FAT sectors past the
  // header's 109 are missing, and reading through them fails.
  Writer::PutU32(file, 68, 0x00FFFFFF);
  // Opening still succeeds: the loss shows only in the stream whose chain needs the missing FAT
  // sectors.
  const auto reader = Open(file);
  EXPECT_EQ(reader->GetEntry("Small"), Pattern(100, 4));
  EXPECT_THROW(reader->GetEntry("Big"), CFB::FileCorrupted);
}

// Each case damages one field of a fresh file with eight streams, and each must end in the same
// error text before a reader exists.
TEST(NativeTools_CFBFReaderTest, DamagedDirectoriesFailAtOpening) {
  auto withEntries = [](int count) {
    Writer writer;
    for (int i = 0; i < count; ++i) {
      writer.AddStream("S" + std::to_string(i), Pattern(10, static_cast<std::uint8_t>(i)));
    }
    return writer;
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&, const Writer::Layout&)> damage;
  } cases[] = {
      {"a directory chain that loops",
       [](Bytes& file, const Writer::Layout& layout) {
         // A sector's FAT slot names its successor, so the first directory sector now follows
         // itself.
         const std::uint32_t first = layout.directorySectors.front();
         Writer::PutU32(file, layout.FATSlotOffset(first), first);
       }},
      {"a directory chain that leaves the file",
       [](Bytes& file, const Writer::Layout& layout) {
         Writer::PutU32(file, layout.FATSlotOffset(layout.directorySectors.front()), 100000);
       }},
      {"siblings that form a cycle",
       [](Bytes& file, const Writer::Layout& layout) {
         // Offset 72 is the right sibling. S1 is already in the tree, so the walk would come to it
         // again.
         const std::uint32_t s3 = layout.entryIds.at("S3");
         Writer::PutU32(file, layout.EntryOffset(s3) + 72, layout.entryIds.at("S1"));
       }},
      {"a child that points back to the root",
       [](Bytes& file, const Writer::Layout& layout) {
         // Offset 76 is the child, and entry 0 is the root, so descending from S3 would start the
         // whole walk over.
         Writer::PutU32(file, layout.EntryOffset(layout.entryIds.at("S3")) + 76, 0);
       }},
      {"a name length above 64 bytes",
       [](Bytes& file, const Writer::Layout& layout) {
         // Offset 64 is the name's length in bytes. The name field holds 64 bytes, 32 UTF-16 units
         // with the terminator, so 66 is the first even length that does not fit.
         Writer::PutU16(file, layout.EntryOffset(layout.entryIds.at("S2")) + 64, 66);
       }},
      {"a FAT sector location outside the file",
       [](Bytes& file, const Writer::Layout&) { Writer::PutU32(file, 76, 0x00FFFFFF); }},
      {"no directory",
       [](Bytes& file, const Writer::Layout&) { Writer::PutU32(file, 48, 0xFFFFFFFE); }},
  };
  for (const Case& c : cases) {
    Writer::Layout layout;
    Bytes file = withEntries(8).Write(&layout);
    // The loop and the broken link need a chain of several sectors. A 512-byte sector holds four
    // 128-byte entries, so the root and eight streams take three.
    ASSERT_GE(layout.directorySectors.size(), 2u);
    c.damage(file, layout);
    EXPECT_EQ(OpenError(file), "File corrupted") << c.what;
  }
}

// Chained siblings make the tree about as deep as it has entries; a walk that recursed would need
// a stack frame for each of the 10000.
TEST(NativeTools_CFBFReaderTest, LongSiblingChainIsWalkedWithoutRecursion) {
  Writer writer;
  writer.SetSiblingChains(true);
  for (int i = 0; i < 10000; ++i) {
    writer.AddStream("S" + std::to_string(i), Bytes{static_cast<std::uint8_t>(i)});
  }
  const auto reader = Open(writer.Write());
  EXPECT_EQ(reader->GetEntryNames().size(), 10000u);
  EXPECT_EQ(reader->GetEntry("S9999"), Bytes{static_cast<std::uint8_t>(9999 & 0xFF)});
}

// These files must still open, since opening does not follow the streams' chains; the error comes
// from GetEntry.
TEST(NativeTools_CFBFReaderTest, DamagedStreamsFailWhenRead) {
  struct Case {
    const char* what;
    std::function<void(Bytes&, const Writer::Layout&)> damage;
  } cases[] = {
      {"a regular chain that leaves the file",
       [](Bytes& file, const Writer::Layout& layout) {
         Writer::PutU32(file, layout.FATSlotOffset(layout.startSectors.at("RSeStorage/Big")), 90000);
       }},
      {"a regular chain that loops",
       [](Bytes& file, const Writer::Layout& layout) {
         const std::uint32_t first = layout.startSectors.at("RSeStorage/Big");
         // Relies on the writer placing the stream's sectors one after another. 3000 bytes need
         // six 512-byte sectors, but the third now leads back to the first.
         Writer::PutU32(file, layout.FATSlotOffset(first + 2), first);
       }},
      {"a regular stream claiming 1 GB",
       [](Bytes& file, const Writer::Layout& layout) {
         // Offset 120 is the lower half of the stream size. The claim is far beyond the file, so
         // the chain cannot supply it.
         Writer::PutU32(file, layout.EntryOffset(layout.entryIds.at("RSeStorage/Big")) + 120, 1u << 30);
       }},
      {"a small stream larger than the mini stream",
       [](Bytes& file, const Writer::Layout& layout) {
         Writer::PutU32(file, layout.EntryOffset(layout.entryIds.at("RSeStorage/Small")) + 120, 4000);
       }},
      {"a mini sector beyond the mini stream",
       [](Bytes& file, const Writer::Layout& layout) {
         // Offset 116 is the start sector. Mini sector 500 begins at byte 500 * 64 = 32000, while
         // both streams together hold 3300 bytes.
         Writer::PutU32(file, layout.EntryOffset(layout.entryIds.at("RSeStorage/Small")) + 116, 500);
       }},
      {"a mini FAT chain that loops",
       [](Bytes& file, const Writer::Layout& layout) {
         const std::uint32_t first = layout.startSectors.at("RSeStorage/Small");
         // Mini FAT slots are four bytes each, so this makes the second mini sector of Small lead
         // back to its first; 300 bytes need five.
         Writer::PutU32(file, layout.SectorOffset(layout.miniFATSectors.front()) + 4 * (first + 1), first);
       }},
  };
  for (const Case& c : cases) {
    Writer writer;
    writer.AddStream("RSeStorage/Big", Pattern(3000, 1));
    writer.AddStream("RSeStorage/Small", Pattern(300, 2));
    Writer::Layout layout;
    Bytes file = writer.Write(&layout);
    c.damage(file, layout);
    // Opened outside the EXPECT_THROW, so an error at opening fails the test and cannot pass for
    // the expected one.
    const auto reader = Open(file);
    // Each case damages one of the two streams, so both are read and either may throw.
    EXPECT_THROW(
        {
          reader->GetEntry("RSeStorage/Big");
          reader->GetEntry("RSeStorage/Small");
        },
        CFB::FileCorrupted)
        << c.what;
  }
}

TEST(NativeTools_CFBFReaderTest, ParserReadsAtAnOffsetAndRefusesReadsPastTheEnd) {
  Writer writer;
  writer.AddStream("Mini", Pattern(1000, 1));
  writer.AddStream("Regular", Pattern(5000, 2));
  Writer::Layout layout;
  const Bytes file = writer.Write(&layout);
  CFB::CompoundFileParser parser(file.data(), file.size());
  for (const char* name : {"Mini", "Regular"}) {
    const CFB::COMPOUND_FILE_ENTRY* entry = parser.EntryAt(layout.entryIds.at(name));
    const Bytes whole = Pattern(std::string(name) == "Mini" ? 1000 : 5000, std::string(name) == "Mini" ? 1 : 2);
    Bytes part(130);
    // Offset 777 lies inside a sector of either size, at 12 * 64 + 9 or 512 + 265, and the 130
    // bytes cross two 64-byte boundaries.
    parser.ReadStreamData(*entry, 777, part.data(), part.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + 777)) << name;
    // Ten bytes remain and eleven are asked for. The next line starts beyond the end, which is
    // refused even for a length of 0.
    EXPECT_THROW(parser.ReadStreamData(*entry, whole.size() - 10, part.data(), 11), std::invalid_argument);
    EXPECT_THROW(parser.ReadStreamData(*entry, whole.size() + 1, part.data(), 0), std::invalid_argument);
  }
  // The id that marks an absent entry gives null, not an error.
  EXPECT_EQ(parser.EntryAt(0xFFFFFFFF), nullptr);
  // At 128 bytes an entry, the file has room for size / 128 of them, so this id is refused as an
  // argument. The id one lower could fit by size but lies outside the directory chain, which
  // counts as corruption.
  EXPECT_THROW(parser.EntryAt(static_cast<std::uint32_t>(file.size() / 128)), std::invalid_argument);
  EXPECT_THROW(parser.EntryAt(static_cast<std::uint32_t>(file.size() / 128) - 1), CFB::FileCorrupted);
  EXPECT_THROW(CFB::CompoundFileParser(nullptr, 0), std::invalid_argument);
}

}  // namespace
}  // namespace ferrox::internal
