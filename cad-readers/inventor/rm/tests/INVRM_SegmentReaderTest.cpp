/*
 * Checks how a segment is read from its M section and B section. The M section must be read first:
 * it fills the record sizes and the table of type codes that the B section is then read with.
 * Records whose type has a driver become entities, the others are stepped over, and links between
 * records are set by record number. Most tests give the two sections to the reader directly; the
 * last one takes them from a compound file through the extractor. Damage to a section throws,
 * while a single record that is too short is dropped with a warning.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_Logger.h"
#include "rm/INVRM_DriverFactory.h"
#include "rm/INVRM_SegmentReader.h"
#include "schema/INVSchema_RSeAcisEntityWrapper.h"
#include "testsupport/INVTest_CompoundFileWriter.h"
#include "testsupport/INVTest_TempFolder.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_SectionWriter.h"
#include "testsupport/INVTest_SegmentWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Segments = INVTest_SegmentWriter;
constexpr std::uint32_t kContainer = INVRM_DriverFactory::kRSeAcisEntityContainer;
constexpr std::uint32_t kWrapper = INVRM_DriverFactory::kRSeAcisEntityWrapper;
// A type code that has no driver: its records count in the numbering but make no entity.
constexpr std::uint32_t kUnknown = 0x48EB8609u;

// Takes 14 bytes without references and 14 + 4 + 4n with n of them; the five of the root below
// give 38.
Bytes Container(std::uint32_t id, const std::vector<std::uint32_t>& references) {
  Bytes out;
  Segments::U32(out, id);
  Segments::U16(out, 7);
  Segments::U32(out, 0x11112222);  // list type
  Segments::U32(out, static_cast<std::uint32_t>(references.size()));
  if (!references.empty()) {
    Segments::U32(out, kWrapper);
    for (std::uint32_t r : references) Segments::U32(out, r);
  }
  return out;
}

// Takes 23 bytes: 4 + 2 + 4 + 1 up to the tag, 8 for the target and the tag, 4 for the last value.
Bytes Wrapper(std::uint32_t id, std::uint32_t tagTarget) {
  Bytes out;
  Segments::U32(out, id);
  Segments::U16(out, 3);
  Segments::U32(out, 0xAAAA0001);
  Segments::U8(out, 9);
  Segments::U32(out, tagTarget);
  Segments::U32(out, 0x7A6);  // tag
  Segments::U32(out, 0xBBBB0002);
  return out;
}


std::shared_ptr<INVRM_PmBRepSegment> Read(const Segments& writer, std::int64_t release = 2020) {
  auto segment = std::make_shared<INVRM_PmBRepSegment>();
  // The sections are kept in named variables because the views only point into them.
  const Bytes m = writer.MSection(), b = writer.BSection();
  Base_ByteView mView(m.data(), m.size()), bView(b.data(), b.size());
  INVRM_SegmentReader::ReadMSection(mView, *segment);
  EXPECT_EQ(mView.Remaining(), 0u);
  // No extractor is needed, as the section is passed in; the null pointer would not do for
  // ReadPmBRepSegment, which has to fetch its sections.
  INVRM_SegmentReader(nullptr, release).ReadBSection(bView, *segment);
  return segment;
}

// The root and the wrapper link to each other; the segment clears its links
// when it goes, so the leak check of the sanitizer build sees them freed.
TEST(INVRM_SegmentReaderTest, RecordsLinksAndRoot) {
  Segments writer;
  writer.Add(kUnknown, Bytes(37, 0x55), Segments::EmptyAuxiliary());        // 1: no driver
  // One reference for each case of a link: record 3 with bit 31 set, record 1 without an entity,
  // 99 beyond the last record, 0 below the first, and record 3 again without the bit.
  writer.Add(kContainer, Container(100, {3 | 0x80000000u, 1, 99, 0, 3}));   // 2: the root
  writer.Add(kWrapper, Wrapper(200, 2 | 0x80000000u));                      // 3
  writer.Add(kContainer, Container(300, {}));                               // 4: 14 bytes
  writer.Add(kUnknown, Bytes(3, 0x66));                                     // 5
  const auto segment = Read(writer);
  ASSERT_EQ(segment->RecordSizes, (std::vector<std::uint32_t>{37, 38, 23, 14, 3}));
  // Five records but three types: each code is in the table once, in the order of first use.
  EXPECT_EQ(segment->TypeCodes, (std::vector<std::uint32_t>{kUnknown, kContainer, kWrapper}));
  // Records 2, 3 and 4 become entities 0, 1 and 2. Record numbers start at 1 and count the records
  // without a driver, so they cannot be used as indexes into Entities.
  ASSERT_EQ(segment->Entities.size(), 3u);
  ASSERT_TRUE(segment->Root);
  // Record 4 is a container too, yet the root is record 2.
  EXPECT_EQ(segment->Root.get(), segment->Entities[0].get());
  const auto& root = *segment->Root;
  EXPECT_EQ(root.Identity->Id, 100u);
  EXPECT_EQ(root.Identity->Value, 7u);
  EXPECT_EQ(root.ListType, 0x11112222u);
  EXPECT_EQ(root.ElementType.TypeCode, kWrapper);
  ASSERT_EQ(root.Elements.size(), 5u);
  EXPECT_EQ(root.Elements[0].get(), segment->Entities[1].get());  // bit 31 masked
  EXPECT_FALSE(root.Elements[1]);  // a record without a driver
  EXPECT_FALSE(root.Elements[2]);  // no such record
  EXPECT_FALSE(root.Elements[3]);  // numbers start at 1
  EXPECT_EQ(root.Elements[4].get(), segment->Entities[1].get());  // two links to one record
  const auto& wrapper = static_cast<const INVSchema_RSeAcisEntityWrapper&>(*segment->Entities[1]);
  EXPECT_EQ(wrapper.Value1, 0xAAAA0001u);
  EXPECT_EQ(wrapper.Value2, 9u);
  EXPECT_EQ(wrapper.EntityTag->Tag, 0x7A6u);
  // Closes the circle: the root's elements hold the wrapper, and its tag points back to the root.
  EXPECT_EQ(wrapper.EntityTag->Target.get(), segment->Root.get());
  EXPECT_EQ(wrapper.Value3, 0xBBBB0002u);
  const auto& second = static_cast<const INVSchema_RSeAcisEntityContainer&>(*segment->Entities[2]);
  EXPECT_EQ(second.ElementType.TypeCode, 0xFFFFFFFFu);
  EXPECT_TRUE(second.Elements.empty());
}

TEST(INVRM_SegmentReaderTest, NoRecordsReadsNoBSection) {
  Segments writer;
  auto segment = std::make_shared<INVRM_PmBRepSegment>();
  const Bytes m = writer.MSection();
  // If the reader took even one type index from here it would throw; the byte must still be unread
  // at the end.
  const Bytes b = {0xFF};  // would name a type the table lacks
  Base_ByteView mView(m.data(), m.size()), bView(b.data(), b.size());
  INVRM_SegmentReader::ReadMSection(mView, *segment);
  INVRM_SegmentReader(nullptr, 2020).ReadBSection(bView, *segment);
  EXPECT_TRUE(segment->RecordSizes.empty());
  EXPECT_TRUE(segment->Entities.empty());
  EXPECT_EQ(bView.Remaining(), 1u);
}

// The short record keeps its number, so the links of the records around it stay right: record 3 is
// still found as such and becomes Entities[1], while the root's link to record 2 is null.
TEST(INVRM_SegmentReaderTest, ShortRecordIsDroppedWithAWarning) {
  Segments writer;
  writer.Add(kContainer, Container(1, {2}));
  Bytes shortWrapper = Wrapper(5, 1);
  // The fields before the tag take 11 bytes and the target and tag need 8 more. The message
  // therefore says 19 bytes, the end of the read that failed, and not the 23 of a whole wrapper.
  shortWrapper.resize(13);
  writer.Add(kWrapper, shortWrapper);
  writer.Add(kWrapper, Wrapper(6, 1));
  // Has to exist before Read is called, or the warning would not be captured.
  INVTest_LogCapture capture;
  const auto segment = Read(writer);
  EXPECT_EQ(capture.Lines(),
            std::vector<std::string>{"3 Inventor: PmBRepSegment record 2 (RSeAcisEntityWrapper) needs 19 bytes, has 13; dropped"});
  ASSERT_EQ(segment->Entities.size(), 2u);
  EXPECT_FALSE(segment->Root->Elements[0]);
  const auto& kept = static_cast<const INVSchema_RSeAcisEntityWrapper&>(*segment->Entities[1]);
  EXPECT_EQ(kept.Identity->Id, 6u);
}

TEST(INVRM_SegmentReaderTest, DamagedSectionsAreUnexpectedFormats) {
  // Two records of 8 and 14 bytes with two types, so valid type indexes are 0 and 1 and an index
  // of 2 is the first one refused. The second record has auxiliary data, which gives the cases
  // something to cut behind it.
  auto good = [] {
    Segments writer;
    writer.Add(kUnknown, Bytes(8, 1));
    writer.Add(kContainer, Container(1, {}), Segments::EmptyAuxiliary());
    return writer;
  };
  const Bytes m = good().MSection(), b = good().BSection();
  // Takes the bytes by value, so the good section stays as it is for the other cases. The copy
  // with memcpy works at any offset, aligned or not.
  auto patched = [](Bytes bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  // Each case damages one section and leaves the other good, so the message can only come from
  // that damage. The messages name the segment and, for the B section, the record and its size or
  // type.
  struct Case {
    const char* what;
    Bytes m, b;
    const char* expected;  // part of the message
  } cases[] = {
      {"a record reaching past its section", m, Bytes(b.begin(), b.end() - 20), "PmBRepSegment record 2 of 14 bytes"},
      {"a cut trailer", m, Bytes(b.begin(), b.begin() + 4 + 8 + 2), "PmBRepSegment record 1 of 8 bytes"},
      {"auxiliary data reaching past its section", m, Bytes(b.begin(), b.end() - 2),
       "PmBRepSegment record 2: its auxiliary data"},
      {"a type index beyond the table", m, [&] { Bytes x = b; x[0] = 2; return x; }(),
       "PmBRepSegment record 1 names type 2 of a table of 2"},
      {"R = 2^31", patched(m, 14, 0x80000000u), b, "PmBRepSegment M section claims 2147483648 record sizes"},
      {"an M section cut short", Bytes(m.begin(), m.end() - 1), b, "PmBRepSegment M section ends early"},
      {"an empty M section", Bytes{}, b, "PmBRepSegment M section ends early"},
  };
  for (const Case& c : cases) {
    // A fresh segment for each case, so nothing read before a failure carries over to the next.
    auto segment = std::make_shared<INVRM_PmBRepSegment>();
    Base_ByteView mView(c.m.data(), c.m.size()), bView(c.b.data(), c.b.size());
    try {
      // Both reads are in the same try block because a damaged M section fails here and a damaged
      // B section in the next call.
      INVRM_SegmentReader::ReadMSection(mView, *segment);
      INVRM_SegmentReader(nullptr, 2020).ReadBSection(bView, *segment);
      ADD_FAILURE() << c.what << ": read";
    } catch (const BaseError_UnexpectedFormat& error) {
      // Looks for a part of the message, so the rest of its wording may change.
      EXPECT_NE(std::string(error.what()).find(c.expected), std::string::npos) << c.what << ": " << error.what();
    }
  }
}

TEST(INVRM_SegmentReaderTest, SegmentFromADocumentAndUnderACancelledStatus) {
  Segments writer;
  writer.Add(kContainer, Container(42, {}));
  INVTest_CompoundFileWriter file;
  // The entry names of both sections take the same index, 0, while the segment's name is stored in
  // the M entry alone.
  file.AddStream(INVTest_SectionWriter::MEntryName(0), INVTest_SectionWriter::MEntry("PmBRepSegment", writer.MSection()));
  file.AddStream(INVTest_SectionWriter::BEntryName(0), INVTest_SectionWriter::BEntry(writer.BSection()));
  const std::string path = INVTest_TempFolder::OfProgram() + "segment_reader_document.ipt";
  const Bytes bytes = file.Write();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The braces matter: with parentheses this line would declare a function, as both arguments
  // could be read as parameters.
  INVRM_DataExtractor extractor{Base_UTF16String(path), Base_ProgressStatus()};
  const auto segment = INVRM_SegmentReader(&extractor, 2020).ReadPmBRepSegment(Base_ProgressStatus());
  ASSERT_TRUE(segment->Root);
  EXPECT_EQ(segment->Root->Identity->Id, 42u);

  Base_ProgressStatus cancelled;
  cancelled.Cancel();
  // The same extractor serves a second read. Under a cancelled status the result is an empty
  // segment and not null, so the caller can look at it without a check but must not expect a root.
  const auto empty = INVRM_SegmentReader(&extractor, 2020).ReadPmBRepSegment(cancelled);
  EXPECT_TRUE(empty->RecordSizes.empty());
  EXPECT_FALSE(empty->Root);
}

}  // namespace
}  // namespace ferrox::internal
