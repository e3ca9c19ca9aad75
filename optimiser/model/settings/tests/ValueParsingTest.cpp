/*
 * Checks the parsers for bool, int, double and number lists against accepted and refused texts.
 * The scalar tables preset the output, then compare both the return value and the output, so a
 * refused text has to leave the output unchanged. The list parser is judged by what it appends to
 * its vector.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/ValueParsing.h"

namespace {

TEST(ValueParsingTest, ParseBool) {
  struct Case {
    const char* text;
    bool ok;
    bool value;
  };
  // Blanks are accepted around the words but not around digits. Digits may carry a sign and
  // leading zeros as long as the number is 0 or 1: "-00" is false, "-01" is refused.
  const Case cases[] = {
      {" TRUE ", true, true}, {"False", true, false}, {"\ttrue\n", true, true}, {"1", true, true},
      {"+1", true, true},     {"0001", true, true},   {"+01", true, true},      {"0", true, false},
      {"-0", true, false},    {"+0", true, false},    {"-00", true, false},     {"-1", false, false},
      {"-01", false, false},  {"yes", false, false},  {" 1", false, false},     {"", false, false},
      {"+", false, false},    {"10", false, false},   {"2", false, false},      {"1 ", false, false},
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected value exposes a success that writes nothing.
    bool value = !c.value;
    const bool before = value;
    EXPECT_EQ(tsnio::utils::parseBool(c.text, value), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(value, c.ok ? c.value : before) << '"' << c.text << '"';
  }
}

TEST(ValueParsingTest, ParseIntLeavesTheOutputOnFailure) {
  struct Case {
    const char* text;
    bool ok;
    std::int32_t value;
  };
  // The smallest value is spelled as a difference because 2147483648 does not fit a 32-bit int.
  const Case cases[] = {
      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1}, {"+12", true, 12},
      {"007", true, 7},                 {"2147483648", false, 0},               {"-2147483649", false, 0},
      {"12 ", false, 0},                {"1e3", false, 0},                      {"+", false, 0},
      {"", false, 0},                   {"1.0", false, 0},                      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = 42;
    EXPECT_EQ(tsnio::utils::parseInt(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
  }
}

TEST(ValueParsingTest, ParseDoubleFollowsTheNumberSyntax) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Underflow and overflow are treated differently: 1e-400 succeeds as 0, 1e400 is refused.
  // Hexadecimal, decimal commas and surrounding blanks are refused as well.
  const Case cases[] = {
      {"-1", true, -1},         {"-2.5e3", true, -2500},  {"2.5", true, 2.5},     {".5", true, 0.5},
      {"1.", true, 1},          {"+1E+2", true, 100},     {"1e-400", true, 0},  {"7e-0412x", false, 0},   {"-INF", true, -inf},
      {"Infinity", true, inf},  {"inf", true, inf},       {"1e", false, 0},       {"-", false, 0},
      {"nan(", false, 0},       {" 5", false, 0},         {"5 ", false, 0},       {"infin", false, 0},
      {"1e400", false, 0},      {"0x10", false, 0},       {".", false, 0},        {"1e+", false, 0},
      {"", false, 0},           {"1,5", false, 0},        {"nanx", false, 0},     {"++1", false, 0},
  };
  for (const Case& c : cases) {
    double value = 42;
    EXPECT_EQ(tsnio::utils::parseDouble(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 42) << c.text;
  }
  // NaN is unequal to itself, so these texts cannot go into the table above, which compares with
  // EXPECT_EQ.
  for (const char* nan : {"nan", "NaN", "nan()", "nan(x)", "-nan(abc)"}) {
    double value = 0;
    EXPECT_TRUE(tsnio::utils::parseDouble(nan, value)) << nan;
    EXPECT_TRUE(std::isnan(value)) << nan;
  }
}

TEST(ValueParsingTest, NumberListStopsAtTheFirstNonNumber) {
  std::vector<double> numbers{9};
  // Numbers are appended behind the 9 already there; the 3 is lost because reading ends at "word".
  tsnx::parseNumberList("0.5 0.5\t1e1 word 3", numbers);
  EXPECT_EQ(numbers, (std::vector<double>{9, 0.5, 0.5, 10}));
  std::vector<double> none;
  tsnx::parseNumberList("auto", none);
  EXPECT_TRUE(none.empty());
}

} // namespace
