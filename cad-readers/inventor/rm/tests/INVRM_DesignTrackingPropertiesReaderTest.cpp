/*
 * Builds property set entries in memory and checks which release year the reader takes from
 * property 67. One table varies the text, the next overwrites single fields of a good entry so
 * that offsets and counts point outside it, and the last test compares the text scanner with a
 * regular expression. In the cases here, input without a usable year gives release 0 and not an
 * exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "rm/INVRM_DesignTrackingPropertiesReader.h"
#include "testsupport/INVTest_SectionWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::int32_t ReleaseOf(const Bytes& bytes) {
  Base_ByteView view(bytes.data(), bytes.size());
  // The result is dereferenced at once, so DoRead has to return an object even for an empty entry.
  return INVRM_DesignTrackingPropertiesReader::DoRead(view)->Release;
}

// Overwrites four bytes in place in host byte order; offset + 4 must not exceed the size of bytes.
void PutU32(Bytes& bytes, std::size_t offset, std::uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

TEST(INVRM_DesignTrackingPropertiesReaderTest, ReleaseFromProperty67) {
  using P = std::vector<std::pair<std::uint32_t, std::string>>;
  struct Case {
    const char* what;
    Bytes bytes;
    std::int32_t release;
  } cases[] = {
      {"2015 build text", INVTest_SectionWriter::PropertySet({{4, "Author"}, {67, "2015 (Build 190159000, 159)"}}), 2015},
      {"2024 build text", INVTest_SectionWriter::PropertySet(P{{67, "2024 (Build 280153000, 153)"}}), 2024},
      {"no parenthesis", INVTest_SectionWriter::PropertySet(P{{67, " 2020 "}}), 2020},
      {"a service pack", INVTest_SectionWriter::PropertySet(P{{67, "2014 SP2 (Build 180246200, 246)"}}), 2014},
      {"the later of two wins", INVTest_SectionWriter::PropertySet(P{{67, "2016 (a)"}, {67, "2019 (b)"}}), 2019},
      {"not a year", INVTest_SectionWriter::PropertySet(P{{67, "Beta"}}), 0},
      {"five digits", INVTest_SectionWriter::PropertySet(P{{67, "20150 (x)"}}), 0},
      {"no property 67", INVTest_SectionWriter::PropertySet(P{{2, "2015"}, {68, "2015"}}), 0},
      {"an empty list", INVTest_SectionWriter::PropertySet(P{}), 0},
      {"an empty entry", Bytes{}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReleaseOf(c.bytes), c.release) << c.what;
  }
}

TEST(INVRM_DesignTrackingPropertiesReaderTest, ReadsOutsideTheEntryGiveNoRelease) {
  const Bytes good = INVTest_SectionWriter::PropertySet({{67, "2015 (Build 190159000, 159)"}});
  ASSERT_EQ(ReleaseOf(good), 2015);
  // Offsets count from the start of the entry. The set begins at byte 48, with its property count
  // at 52 and the first value offset at 60. That offset is relative to 48, so the value starts at
  // 48 + 16, after an 8-byte head and one 8-byte property, and its text count follows a 4-byte
  // type.
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint32_t value;
  } cases[] = {
      {"N larger than the entry holds", 52, 100000},
      {"a value offset past the entry", 60, 100000},
      {"a value offset of 0", 60, 0},
      {"a value offset leaving under 8 bytes", 60, static_cast<std::uint32_t>(good.size() - 48 - 7)},
      {"a text count past the entry", 48 + 16 + 4, 0x40000000},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    PutU32(bytes, c.offset, c.value);
    EXPECT_EQ(ReleaseOf(bytes), 0) << c.what;
  }
  // 55 bytes end inside the property count, which takes bytes 52 to 55.
  EXPECT_EQ(ReleaseOf(Bytes(good.begin(), good.begin() + 55)), 0);
}

TEST(INVRM_DesignTrackingPropertiesReaderTest, ScannerAgreesWithThePattern) {
  const std::regex oracle("^\\s*[0-9]{4}(\\s|\\.|$)");
  const char* texts[] = {"2015",     " 2015 ",  "\t2024\n", "2015 ",  "201",    "20155",     "2O15",
                         "+2015",    "-201",    "20 15",    "",       "    ",   "0000",      "9999",
                         "2015x",    "x2015",   " 2015\r\n", "2014 SP2 ", "2019.1", "2020.2 SP1", "2014SP2"};
  for (const char* text : texts) {
    const bool match = std::regex_search(std::string(text), oracle);
    const std::int32_t year = INVRM_DesignTrackingPropertiesReader::ParseRelease(text);
    // stoi runs only on a match, since it would throw on texts such as "" or "x2015". It skips
    // leading blanks and stops at the first non-digit, so "2019.1" gives 2019.
    EXPECT_EQ(year, match ? std::stoi(text) : 0) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace ferrox::internal
