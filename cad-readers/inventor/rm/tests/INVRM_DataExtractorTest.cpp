/*
 * Builds compound files from known sections, saves them and checks what INVRM_DataExtractor and
 * INVRM_SectionInflater give back, including their errors and log lines. Pattern supplies
 * repeatable section bytes, Document packs them into M and B entries beside a "UFRxDoc" entry, and
 * Save puts the result on disk, since the extractor opens its document by path. Outcome folds a
 * result or failure and its log lines into one string, which lets inflating ahead be compared step
 * by step with inflating in turn.
 */
#include <gtest/gtest.h>

#include <boost/iostreams/filter/zlib.hpp>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "kit/Base/Base_Logger.h"
#include "kit/Base/Base_Threads.h"
#include "rm/INVRM_DataExtractor.h"
#include "rm/INVRM_InflationError.h"
#include "rm/INVRM_InvalidSource.h"
#include "testsupport/INVTest_CompoundFileWriter.h"
#include "testsupport/INVTest_TempFolder.h"
#include "testsupport/INVTest_LogCapture.h"
#include "testsupport/INVTest_SectionWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Sections = INVTest_SectionWriter;

// The bytes repeat every 91 positions (13 times 7) and are shifted by the seed; with seed 1, byte
// 8 is 1 + 8 * 1 = 9. Byte 0 is the seed itself, so patterns with different seeds always differ.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + (i % 13) * (i % 7));
  return bytes;
}

std::string Save(const Bytes& bytes) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Counts over the whole run, so a test that saves several documents gets a new file for each of
  // them.
  static int counter = 0;
  const std::string path = INVTest_TempFolder::OfProgram() + "extractor_" + info->name() + std::to_string(counter++) + ".ipt";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// Lines logged while it lives.

// A document with the given segments (name, M section, B section).
std::string Document(const std::vector<std::tuple<std::string, Bytes, Bytes>>& segments,
                     const Bytes& ufrx = Pattern(100, 1)) {
  INVTest_CompoundFileWriter writer;
  writer.AddStream("UFRxDoc", ufrx);
  int index = 0;
  // Both entries of a segment carry the same index, and that pairs them. Only the M entry is given
  // the segment's name, so a B section can be found by name only by way of its M entry.
  for (const auto& [name, m, b] : segments) {
    writer.AddStream(Sections::MEntryName(index), Sections::MEntry(name, m));
    writer.AddStream(Sections::BEntryName(index), Sections::BEntry(b));
    ++index;
  }
  return Save(writer.Write());
}

TEST(INVRM_DataExtractorTest, SegmentsInflateByName) {
  // Sizes and seeds all differ, so a mix-up of two sections or two segments shows in the
  // comparison.
  const Bytes m1 = Pattern(300, 1), b1 = Pattern(9000, 2), m2 = Pattern(40, 3), b2 = Pattern(70000, 4);
  INVRM_DataExtractor extractor(Document({{"PmBRepSegment", m1, b1}, {"PmGraphicsSegment", m2, b2}}),
                                Base_ProgressStatus());
  auto graphics = extractor.ExtractSegment("PmGraphicsSegment");
  EXPECT_EQ(graphics->MSection->Bytes(), m2);
  EXPECT_EQ(graphics->BSection->Bytes(), b2);
  EXPECT_EQ(graphics->Name.ToUTF8().String(), "PmGraphicsSegment");
  // The B-rep data is the B section of "PmBRepSegment", here b1.
  EXPECT_EQ(extractor.ExtractACIS()->Bytes(), b1);
  std::string mName, bName;
  extractor.GetSectionNames("PmGraphicsSegment", mName, bName);
  EXPECT_EQ(mName, Sections::MEntryName(1));
  EXPECT_EQ(bName, Sections::BEntryName(1));
  EXPECT_EQ(extractor.GetSegmentName(Sections::MEntryName(0)), "PmBRepSegment");
}

TEST(INVRM_DataExtractorTest, OnlyThirtyEightCharacterNamesAreMSections) {
  INVRM_DataExtractor extractor(Document({}), Base_ProgressStatus());
  const std::string m = Sections::MEntryName(0);
  EXPECT_TRUE(extractor.IsMSectionName(m));
  // One character short and one too many: the length must be exactly 38.
  EXPECT_FALSE(extractor.IsMSectionName(m.substr(0, 37)));
  EXPECT_FALSE(extractor.IsMSectionName(m + "x"));
  EXPECT_FALSE(extractor.IsMSectionName(Sections::BEntryName(0)));
}

TEST(INVRM_DataExtractorTest, TwoMEntriesForOneSegmentTakeTheFirstListed) {
  const std::string path = Document({{"PmResultSegment", Pattern(10, 1), Pattern(20, 2)},
                                     {"PmResultSegment", Pattern(30, 3), Pattern(40, 4)}});
  INVRM_DataExtractor extractor(path, Base_ProgressStatus());
  // The expected segment is taken from the reader's own listing, because a container need not list
  // its entries in the order they were added.
  const auto names = NativeTools_CFBFReader::Create(Base_UTF16String(path))->GetEntryNames();
  std::string first;
  for (const std::string& name : names) {
    if (extractor.IsMSectionName(name)) {
      first = name;
      break;
    }
  }
  const bool firstIsZero = first == Sections::MEntryName(0);
  // The M entry listed first decides which B section is right: 20 bytes for index 0, 40 bytes for
  // index 1.
  EXPECT_EQ(extractor.ExtractSegment("PmResultSegment")->BSection->Bytes(),
            firstIsZero ? Pattern(20, 2) : Pattern(40, 4));
}

TEST(INVRM_DataExtractorTest, FindsTheZlibStreamAfterTheHead) {
  const Bytes section = Pattern(500, 7);
  const Bytes compressed = Sections::Deflate(section);
  struct Case {
    const char* what;
    Bytes entry;
    bool inflates;
  } cases[] = {
      {"after a plain head", [&] { Bytes e(18, 1); e.insert(e.end(), compressed.begin(), compressed.end()); return e; }(),
       true},
      {"after a head holding 0x78 0x5E with a zero six on",
       [&] {
         // Counted from the 0x78, byte 6 is zero, which rules this pair out as the start of the
         // stream. The search must go on to the real stream at byte 9.
         Bytes e = {0x78, 0x5E, 1, 2, 3, 4, 0, 9, 9};
         e.insert(e.end(), compressed.begin(), compressed.end());
         return e;
       }(),
       true},
      // The end of a vendor part's head: an identifier holding 0x78 0x5E
      // with a non-zero byte six on, then the save dates.
      {"after a head whose identifier holds 0x78 0x5E",
       [&] {
         // The pair is at bytes 4 and 5, and the byte six on from the 0x78 is 0xe9. That check
         // alone therefore does not rule the pair out, and the search must still get past it to
         // the stream behind the head.
         Bytes e = {
             0xb2, 0xf2, 0xba, 0x38, 0x78, 0x5e, 0x44, 0x46, 0x9e, 0x0f, 0xe9, 0xc5, 0x54, 0x0e, 0xbc, 0x14,
             0xfc, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00, 0x13, 0x00, 0x00, 0x00,
             0x31, 0x30, 0x2f, 0x33, 0x31, 0x2f, 0x32, 0x30, 0x31, 0x37, 0x20, 0x31, 0x34, 0x3a, 0x32, 0x32,
             0x3a, 0x34, 0x36, 0x13, 0x00, 0x00, 0x00, 0x30, 0x32, 0x2f, 0x31, 0x33, 0x2f, 0x32, 0x30, 0x31,
             0x38, 0x20, 0x31, 0x34, 0x3a, 0x33, 0x33, 0x3a, 0x31, 0x30, 0x01};
         e.insert(e.end(), compressed.begin(), compressed.end());
         return e;
       }(),
       true},
      {"followed by other bytes", [&] { Bytes e = compressed; e.insert(e.end(), 50, 0x78); return e; }(), true},
      {"with no 0x78 0x5E", Bytes(100, 0x11), false},
      {"with 0x78 0x5E but a zero six on", Bytes{0x78, 0x5E, 1, 1, 1, 1, 0, 1, 1}, false},
      {"cut short", Bytes(compressed.begin(), compressed.end() - 5), false},
      {"damaged", [&] { Bytes e = compressed; e[4] ^= 0xFF; e[5] ^= 0xFF; return e; }(), false},
      {"empty", Bytes{}, false},
  };
  // An entry without a usable stream must throw, the empty one included; giving back an empty
  // section would hide the loss.
  for (const Case& c : cases) {
    if (c.inflates) {
      EXPECT_EQ(INVRM_SectionInflater::InflateSection(c.entry), section) << c.what;
    } else {
      EXPECT_THROW(INVRM_SectionInflater::InflateSection(c.entry), boost::iostreams::zlib_error) << c.what;
    }
  }
}

TEST(INVRM_DataExtractorTest, InflationIsBounded) {
  const Bytes periodic = Pattern(3000000, 5);  // periodic, so highly compressible
  const Bytes entry = Sections::Deflate(periodic, 5);
  // The default limit must leave room for honest data that compresses this well.
  EXPECT_EQ(INVRM_SectionInflater::InflateSection(entry).size(), periodic.size());
  try {
    // 1 << 20 is 1048576 bytes, about a third of the 3000000 the entry inflates to, so the limit
    // is certain to be reached.
    INVRM_SectionInflater::InflateSection(entry, 1 << 20);
    FAIL() << "inflated beyond the limit";
  } catch (const INVRM_InflationError& error) {
    EXPECT_STREQ(error.what(), "zlib error: section larger than its compressed data allows");
  }
  // The limit is checked through the extractor too.
  INVRM_DataExtractor extractor(Document({{"PmResultSegment", Pattern(10, 1), periodic}}), Base_ProgressStatus());
  // Set before the extraction, as that is when the section is inflated.
  extractor.SetInflationLimit(1 << 20);
  try {
    extractor.ExtractSegment("PmResultSegment");
    FAIL() << "inflated beyond the limit";
  } catch (const boost::iostreams::zlib_error& error) {
    // Named with its section and the reason, not boost's "iostream error".
    const std::string text = error.what();
    // rfind with position 0 matches only at the start of the text, so this is a test of the
    // prefix. The section's name after it is left unchecked.
    EXPECT_EQ(text.rfind("zlib error in section '", 0), 0u) << text;
    EXPECT_NE(text.find("': it would inflate beyond what its compressed data allows"), std::string::npos) << text;
  }
}

TEST(INVRM_DataExtractorTest, MissingSegmentIsLoggedThenFailsInflating) {
  INVRM_DataExtractor extractor(Document({{"PmBRepSegment", Pattern(10, 1), Pattern(10, 2)}}),
                                Base_ProgressStatus());
  INVTest_LogCapture capture;
  // A missing segment gives the same exception type as damaged data. The log line checked next is
  // what tells the two apart.
  EXPECT_THROW(extractor.ExtractSegment("PmResultSegment"), boost::iostreams::zlib_error);
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"4 Inventor document has no segment 'PmResultSegment'"});
}

// What a segment's extraction gives (its sections' bytes, or the text of
// its failure) and the lines it logs.
std::string Outcome(const std::function<std::string()>& extract) {
  // The capture starts before the extraction, so the lines logged ahead of a failure are part of
  // the outcome too.
  INVTest_LogCapture capture;
  std::string outcome;
  // Only zlib errors are an expected outcome; any other exception leaves this function and fails
  // the test.
  try {
    outcome = extract();
  } catch (const boost::iostreams::zlib_error& error) {
    outcome = std::string("failed: ") + error.what();
  }
  for (const std::string& line : capture.Lines()) outcome += "\n" + line;
  return outcome;
}

// Copies byte for byte, zeros included, so comparing the strings compares the sections in full.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(INVRM_DataExtractorTest, SectionsInflatedAheadGiveWhatInflatingInTurnGives) {
  // Bytes that hardly compress, so that their section is stored large
  // enough to be inflated beside the others.
  Bytes noise(100000);
  std::uint32_t state = 12345;
  // The fixed start value gives the same noise on every run. The state wraps at 32 bits, and its
  // top byte is used because the low bits of such a generator repeat after short periods.
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  // The second section compresses well and is stored small, so both sizes of stored section are
  // covered.
  for (const Bytes& brep : {noise, Pattern(9000, 3)}) {
    // The B-rep segment whole, the graphics segment's B section without a
    // stream, no result segment; the B-rep segment's B section is also the
    // B-rep data, so it is taken twice.
    INVTest_CompoundFileWriter writer;
    writer.AddStream("UFRxDoc", Pattern(100, 1));
    writer.AddStream(Sections::MEntryName(0), Sections::MEntry("PmBRepSegment", Pattern(300, 2)));
    writer.AddStream(Sections::BEntryName(0), Sections::BEntry(brep));
    writer.AddStream(Sections::MEntryName(1), Sections::MEntry("PmGraphicsSegment", Pattern(50, 4)));
    // These bytes hold no 0x78 0x5E, so the segment is found by name and then fails to inflate.
    writer.AddStream(Sections::BEntryName(1), Bytes(100, 0x11));
    const std::string path = Save(writer.Write());
    // Runs one fixed sequence of extractions on one extractor, so that the lists from two
    // extractors can be compared entry by entry.
    const auto steps = [](const INVRM_DataExtractor& extractor) {
      const auto segment = [&extractor](const char* name) {
        // The name is captured by value because the returned function is called after segment
        // itself has returned.
        return [&extractor, name] {
          const auto sections = extractor.ExtractSegment(name);
          return Text(sections->MSection->Bytes()) + "|" + Text(sections->BSection->Bytes());
        };
      };
      // The items of a braced list are evaluated from left to right, so the extractions run in the
      // order written. Ordinary function arguments would not give that order.
      return std::vector<std::string>{
          Outcome([&extractor] { return Text(extractor.ExtractACIS()->Bytes()); }),
          Outcome(segment("PmBRepSegment")),
          Outcome(segment("PmGraphicsSegment")),
          Outcome(segment("PmResultSegment")),
          // Beyond the calls named ahead: inflated from the document again.
          Outcome(segment("PmBRepSegment")),
      };
    };
    // The temporary extractor lives until the end of this statement, which covers all the
    // extractions made through the reference.
    const std::vector<std::string> inTurn = steps(INVRM_DataExtractor(path, Base_ProgressStatus()));
    // The results in turn are checked first. Without this, both ways could fail alike and the
    // comparison below would still pass.
    ASSERT_EQ(inTurn[0], Text(brep));
    ASSERT_EQ(inTurn[2].rfind("failed: zlib error in section '", 0), 0u) << inTurn[2];
    ASSERT_NE(inTurn[3].find("has no segment 'PmResultSegment'"), std::string::npos) << inTurn[3];
    for (const unsigned threads : {1u, 4u}) {
      Base_Threads::SetLimit(threads);
      // A new extractor for each thread count, so nothing inflated in an earlier pass can be used
      // again.
      INVRM_DataExtractor extractor(path, Base_ProgressStatus());
      // The segments are named in the order in which steps asks for them, including the damaged
      // one and the one that is absent. Their failures and log lines must appear at their own
      // step, not during this call.
      extractor.InflateAhead({"PmBRepSegment", "PmGraphicsSegment", "PmResultSegment"}, true);
      EXPECT_EQ(steps(extractor), inTurn) << brep.size() << " bytes, " << threads << " threads";
    }
    // The limit is set by a static call and would outlast the test, so it is put back to 0 for the
    // tests that follow. The loop's expectations do not return early, so this line is reached when
    // they fail too.
    Base_Threads::SetLimit(0);
  }
}

TEST(INVRM_DataExtractorTest, EntriesAsStoredAndBadContainers) {
  // The entry starts like a zlib stream, with a non-zero byte six on, and must still come back as
  // stored: Extract does not inflate.
  const Bytes ufrx = {0x78, 0x5E, 1, 2, 3, 4, 5, 6, 7};
  INVRM_DataExtractor extractor(Document({}, ufrx), Base_ProgressStatus());
  std::unique_ptr<INVBase_SectionDataSource> slot;
  extractor.Extract("UFRxDoc", slot);
  EXPECT_EQ(slot->Bytes(), ufrx);
  // The slot still holds the previous entry. An absent entry must replace it with an empty source,
  // not leave the old bytes or a null pointer behind.
  extractor.Extract("absent", slot);
  EXPECT_TRUE(slot->Bytes().empty());

  try {
    // The container is opened in the constructor, so a bad file fails here and not at the first
    // extraction. 600 bytes is more than the 512 of a compound file's header, so it is the content
    // that is refused.
    INVRM_DataExtractor bad(Save(Bytes(600, 'x')), Base_ProgressStatus());
    FAIL();
  } catch (const INVRM_InvalidSource& error) {
    EXPECT_STREQ(error.what(), "Cannot open the document's compound file: Wrong file format");
  }
}

TEST(INVRM_DataExtractorTest, ShortHeadIsAnUnexpectedFormat) {
  INVTest_CompoundFileWriter writer;
  Bytes head;
  // Two bytes follow the announced length, so reading the string runs past the end of the entry.
  for (std::uint8_t b : {0xFF, 0xFF, 0x00, 0x00}) head.push_back(b);  // a byte string of 65535 bytes
  writer.AddStream(Sections::MEntryName(0), head);
  // Constructed outside the expectation, because a malformed head must not keep the document from
  // opening; it counts only once a segment is asked for.
  INVRM_DataExtractor extractor(Save(writer.Write()), Base_ProgressStatus());
  EXPECT_THROW(extractor.ExtractSegment("PmBRepSegment"), BaseError_UnexpectedFormat);
}

}  // namespace
}  // namespace ferrox::internal
