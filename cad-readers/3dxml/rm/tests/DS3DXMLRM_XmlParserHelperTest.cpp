/*
 * Checks the number readers and link parsing that the XML reading rests on, mostly by running them
 * beside an independent reference. Numbers are compared with the C library's strtod family under
 * an explicit C locale, and links with a regular expression. Triples, lists of twelve numbers and
 * the edge cases of views and strings have their expected values written out. The last test
 * changes the locale of the whole process and has to put it back.
 */
#include "rm/DS3DXMLRM_XmlParserHelper.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "rm/DS3DXMLRM_XmlAtomicParser.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"

using ferrox::internal::DS3DXMLRM_URN;
using ferrox::internal::DS3DXMLRM_XmlAtomicParser;
using ferrox::internal::DS3DXMLRM_XmlParserHelper;
using ferrox::testing::DS3DXMLTest_ZipWriter;

namespace {

// Created on first use and kept until the program ends, so the reference functions do not depend
// on the locale the process has set.
locale_t C() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Compares by value, so 0 and -0 count as equal; NaN needs its own case because it never equals
// itself.
bool SameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// The view readers against the C functions in the C locale.
void ExpectLikeC(const std::string& text) {
  SCOPED_TRACE("'" + text + "'");
  // Plain spaces are counted apart because blank text is where the readers part from C: strtod
  // would return 0 and consume nothing, while the reader leaves the value alone and uses up the
  // view.
  std::size_t spaces = 0;
  while (spaces < text.size() && text[spaces] == ' ') ++spaces;
  const char* start = text.c_str() + spaces;
  char* stop = nullptr;
  const bool blank = spaces == text.size();

  double d = 42.0;
  boost::string_view view(text);
  const bool dOk = DS3DXMLRM_XmlAtomicParser::Parse(view, d);
  if (blank) {
    EXPECT_FALSE(dOk);
    EXPECT_EQ(d, 42.0);
    EXPECT_TRUE(view.empty());
  } else {
    const double expected = strtod_l(start, &stop, C());
    EXPECT_TRUE(SameDouble(d, expected));
    EXPECT_EQ(dOk, stop != start);
    // The view must stand exactly where strtod stopped. For "1.5.5" that is at the second full
    // stop; for "x" nothing is consumed and it stays at the x.
    EXPECT_EQ(view.data(), text.c_str() + spaces + (stop - start));
  }
  if (!blank) {
    int i = 7;
    view = text;
    const bool iOk = DS3DXMLRM_XmlAtomicParser::Parse(view, i);
    const long wide = strtol_l(start, &stop, 10, C());
    // Integers are read as long and then cut to their low 32 bits instead of being clamped:
    // 4294967297 becomes 1 and 2147483648 becomes -2147483648.
    EXPECT_EQ(i, static_cast<int>(static_cast<unsigned>(wide)));
    EXPECT_EQ(iOk, stop != start);
    unsigned long u = 7;
    view = text;
    DS3DXMLRM_XmlAtomicParser::Parse(view, u);
    EXPECT_EQ(u, strtoul_l(start, &stop, 10, C()));
    float f = 7;
    view = text;
    DS3DXMLRM_XmlAtomicParser::Parse(view, f);
    // The reference is strtof itself, not a double narrowed afterwards, because rounding twice can
    // give a different float.
    const float ef = strtof_l(start, &stop, C());
    EXPECT_TRUE((std::isnan(f) && std::isnan(ef)) || f == ef);
  }
}

const std::vector<std::string>& NumberTexts() {
  static const std::vector<std::string> texts{
      "  42", "", "   ", "x", "1.5e3", "-1", "7", "+3", "\t5", "0x1A", "1e", "1e+", "inf", "-infinity", "nan",
      "nan(abc)", "9223372036854775808", "4294967297", "2147483648", "1e400", "1e-400", "1e-310", "-0", "00012", "-9223372036854775809", "3.4028236e38", "1.17549435e-39", "0.1e-5", "-.5e+2", "1..2", "--1", ".5", "1.5.5", "12abc",
      "1,5", std::string(100, '1'), "0." + std::string(2000, '0') + "1", "1." + std::string(100, '0') + "e5", "inf1inf1", "-", "1-1", "\v\t" + std::string(100, '\n') + "0\tz"};
  return texts;
}

}  // namespace

TEST(DS3DXMLRM_XmlAtomicParser, ReadsAsTheCFunctionsInTheCLocale) {
  for (const std::string& text : NumberTexts()) ExpectLikeC(text);
}

TEST(DS3DXMLRM_XmlAtomicParser, ViewAndStringRulesAtTheEdges) {
  boost::string_view view("  42");
  int i = 0;
  EXPECT_TRUE(DS3DXMLRM_XmlAtomicParser::Parse(view, i));
  EXPECT_EQ(i, 42);
  EXPECT_TRUE(view.empty());
  // A letter: 0 stored, the view unmoved, false, so a list ends there.
  view = "a1";
  i = 5;
  EXPECT_FALSE(DS3DXMLRM_XmlAtomicParser::Parse(view, i));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(view, "a1");
  // A view ends where it says, even when the text goes on.
  const std::string text = "123456";
  view = boost::string_view(text.data(), 3);
  EXPECT_TRUE(DS3DXMLRM_XmlAtomicParser::Parse(view, i));
  EXPECT_EQ(i, 123);

  // The starting value has all bits set, so a reader that stored 0 for empty text would be
  // noticed.
  unsigned long id = ~0ul;
  EXPECT_FALSE(DS3DXMLRM_XmlAtomicParser::Parse(std::string(""), id));
  EXPECT_EQ(id, ~0ul);
  EXPECT_FALSE(DS3DXMLRM_XmlAtomicParser::Parse(std::string("  "), id));
  EXPECT_TRUE(DS3DXMLRM_XmlAtomicParser::Parse(std::string("7"), id));
  EXPECT_EQ(id, 7u);
  EXPECT_TRUE(DS3DXMLRM_XmlAtomicParser::Parse(std::string("-1"), id));
  // A minus sign is accepted for unsigned numbers and wraps round, as strtoul does. The 7 read
  // just before makes sure this value is newly stored.
  EXPECT_EQ(id, ~0ul);
  double d = 3;
  DS3DXMLRM_XmlAtomicParser::Parse(std::string("12abc"), d);
  EXPECT_EQ(d, 12.0);
  DS3DXMLRM_XmlAtomicParser::Parse(std::string("abc"), d);
  EXPECT_EQ(d, 0.0);
  DS3DXMLRM_XmlAtomicParser::Parse(std::string(""), d);
  EXPECT_EQ(d, 0.0);
}

TEST(DS3DXMLRM_XmlParserHelper, TriplesStopAtWhatIsNoNumber) {
  double x = 9, y = 9, z = 9;
  boost::string_view view("1 2 3 4");
  EXPECT_TRUE(DS3DXMLRM_XmlParserHelper::ParseTriple(view, x, y, z));
  EXPECT_EQ(x + y + z, 6.0);
  // Reading stops right behind the third number. The separator stays in the view, so a caller
  // reading several triples has to deal with it.
  EXPECT_EQ(view, " 4");
  view = "1 2";
  EXPECT_FALSE(DS3DXMLRM_XmlParserHelper::ParseTriple(view, x, y, z));
  view = "1,2,3";  // joined by commas: garbage, dropped
  EXPECT_FALSE(DS3DXMLRM_XmlParserHelper::ParseTriple(view, x, y, z));
  // Failure does not undo what was read: x takes the 1 before the comma stops the second number.
  // Callers must not use the outputs when false is returned.
  EXPECT_EQ(x, 1.0);
  view = "0 0 0\n";
  EXPECT_TRUE(DS3DXMLRM_XmlParserHelper::ParseTriple(view, x, y, z));
  EXPECT_FALSE(DS3DXMLRM_XmlParserHelper::ParseTriple(view, x, y, z));
}

TEST(DS3DXMLRM_XmlParserHelper, TwelveNumbersWithPossibleDecimalCommas) {
  struct Case {
    std::string Text;
    std::vector<double> Expected;
  };
  const std::vector<double> translated{1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
  // Twelve numbers joined by commas are read as twelve, but eleven joined the same way pair up as
  // decimals: "1,2" gives 1.2, "9,10" gives 9.1, and the last 11 stands alone. Fewer than twelve
  // values are returned as they are, without padding, and a leading full stop is lost, so ".5"
  // gives 5.
  const std::vector<Case> cases{
      {"1 0 0 0 1 0 0 0 1 10 20 30", translated},
      {"1,0,0,0,1,0,0,0,1,10,20,30", translated},
      {"1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30\n", translated},
      {"1,0 0,0 0,0 0,0 1,0 0,0 0,0 0,0 1,0 5,5 0,0 0,0", {1, 0, 0, 0, 1, 0, 0, 0, 1, 5.5, 0, 0}},
      {"1 2 3 4 5 6 7 8 9 10 11", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"1,2,3,4,5,6,7,8,9,10,11", {1.2, 3.4, 5.6, 7.8, 9.1, 11}},
      {"1 2 x 4", {1, 2}},
      {".5", {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<double> values;
    DS3DXMLRM_XmlParserHelper::ParseWithPossibleCommas(c.Text, values, 12);
    EXPECT_EQ(values, c.Expected);
  }
}

TEST(DS3DXMLRM_XmlParserHelper, LinkScannerAgreesWithThePattern) {
  const std::regex pattern("urn:3DXML:([^#]+)(#([0-9]+))?");
  struct Case {
    std::string Text;
    std::string File;  // the URN after the parse, from ("Current", 0)
    std::uint64_t Id;
  };
  // A link needs a file name. "urn:3DXML:#5" has none and changes nothing, and in "urn:3DXML:#1
  // urn:3DXML:b#7" the search moves on to the second link. Text that is just a number sets the id
  // and keeps the file. An id too long for 64 bits ends up as the largest value.
  const std::vector<Case> cases{
      {"urn:3DXML:Bolt.3DRep", "Bolt.3DRep", 0},
      {"urn:3DXML:CATMaterialRef.3dxml#4", "CATMaterialRef.3dxml", 4},
      {"12", "Current", 12},
      {"urn:3DXML:#5", "Current", 0},
      {"xurn:3DXML:a", "a", 0},
      {"  urn:3DXML:a b#x", "a b", 0},
      {"urn:3DXML:#1 urn:3DXML:b#7", "b", 7},
      {"urn:3DXML:", "Current", 0},
      {"", "Current", 0},
      {"urn:3DXML:a#99999999999999999999999", "a", ~0ul},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    DS3DXMLRM_URN urn{"Current", 0};
    DS3DXMLRM_XmlParserHelper::Parse(c.Text, urn);
    EXPECT_EQ(urn.file, c.File);
    EXPECT_EQ(urn.id, c.Id);
    std::smatch m;
    const bool found = std::regex_search(c.Text, m, pattern);
    const auto match = DS3DXMLRM_XmlParserHelper::MatchLink(c.Text);
    // The regex groups hold something to compare only after a match, so a disagreement here has to
    // end the test.
    ASSERT_EQ(match.Found, found);
    if (found) {
      EXPECT_EQ(std::string(match.File), m[1].str());
      EXPECT_EQ(match.HasId, m[3].matched);
      if (match.HasId) EXPECT_EQ(std::string(match.Id), m[3].str());
    }
  }
}

// Numbers keep the C locale's syntax in a process whose numeric locale uses
// a decimal comma. The locale is compiled from Debian's sources into the
// test program's private temporary folder; without localedef or the sources
// the test is skipped.
TEST(DS3DXMLRM_XmlAtomicParser, IgnoresTheProcessLocale) {
  const std::string folder = DS3DXMLTest_ZipWriter::TemporaryFolder() + "/locale";
  std::filesystem::create_directories(folder);
  const std::string command = "localedef -i de_DE -f UTF-8 " + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
  // A non-zero exit alone is no reason to skip, since localedef can report warnings and still
  // write the locale. What counts is whether the folder exists.
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder + "/de_DE.UTF-8")) {
    GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
  }
  // Must be set before setlocale, which looks up the locale by this path.
  setenv("LOCPATH", folder.c_str(), 1);
  const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (!set) GTEST_SKIP() << "de_DE.UTF-8 not loadable";
  // With a decimal comma in force strtod stops at the full stop and returns 1. Without this check
  // the test could pass under the C locale and prove nothing.
  EXPECT_EQ(std::strtod("1.5", nullptr), 1.0);  // the process's locale is in force
  double d = 0;
  boost::string_view view("1.5");
  EXPECT_TRUE(DS3DXMLRM_XmlAtomicParser::Parse(view, d));
  EXPECT_EQ(d, 1.5);
  std::vector<double> values;
  DS3DXMLRM_XmlParserHelper::ParseWithPossibleCommas("1.5 2.25", values, 2);
  EXPECT_EQ(values, (std::vector<double>{1.5, 2.25}));
  // Both settings belong to the whole process, so they are put back for tests that run later in
  // the same program.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
}
