#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "Base/KRVDecimalPrefix.h"

using namespace KRV;

namespace {

// The texts below are whole numbers, so strtod reads exactly what the prefix
// reader reads: its result is the oracle.
const char* const kWholeNumbers[] = {
    "0",       "-0",      "1",           "+2.5",     "-.5",      "5.",        "1e3",      "1E-3",
    "1e-400",  "-1e-400", "4e-320",      "2.5e-310", "2.2250738585072011e-308",   "1e400",    "-1e400",
    "1e39",    "-1e39",   "1e-46",       "1e-40",    "3.4028235e38",             "3.4028236e38",
    "1.7976931348623157e308",            "1.7976931348623159e308",               "0.1",      "123456789012345678901234567890",
};

template <typename F>
F oracle(const char* text) {
  if constexpr (std::is_same_v<F, float>)
    return std::strtof(text, nullptr);
  else
    return std::strtod(text, nullptr);
}

template <typename F>
void expectSame(F actual, F expected, const std::string& what) {
  EXPECT_EQ(actual, expected) << what;
  EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << what;
}

template <typename F>
void checkWholeNumbers() {
  for (const char* text : kWholeNumbers) {
    const std::string s(text);
    const F expected = oracle<F>(text);
    F value = F(7);
    std::size_t pos = 0;
    ASSERT_TRUE(DecimalPrefix::read(s, pos, value)) << s;
    EXPECT_EQ(pos, s.size()) << s;
    expectSame(value, expected, s + " (infinity rule)");

    const F largest = std::numeric_limits<F>::max();
    const F clamped = std::isinf(expected) ? std::copysign(largest, expected) : expected;
    pos = 0;
    ASSERT_TRUE(DecimalPrefix::read(s, pos, value, DecimalPrefix::Overflow::LargestFinite)) << s;
    expectSame(value, clamped, s + " (largest-finite rule)");
  }
}

}  // namespace

TEST(DecimalPrefix, WholeNumbersReadAsStrtodReadsThem) {
  checkWholeNumbers<double>();
  checkWholeNumbers<float>();
}

TEST(DecimalPrefix, UnderflowIsZeroOrADenormalAndOverflowFollowsTheRule) {
  using Rule = DecimalPrefix::Overflow;
  auto readOne = [](const char* text, auto value, Rule rule) {
    std::size_t pos = 0;
    EXPECT_TRUE(DecimalPrefix::read(text, pos, value, rule)) << text;
    return value;
  };
  EXPECT_EQ(readOne("1e-400", 7.0, Rule::Infinity), 0.0);
  EXPECT_EQ(std::fpclassify(readOne("4e-320", 7.0, Rule::Infinity)), FP_SUBNORMAL);
  EXPECT_EQ(readOne("4e-320", 7.0, Rule::LargestFinite), 4e-320);
  EXPECT_EQ(readOne("-1e400", 7.0, Rule::Infinity), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(readOne("-1e400", 7.0, Rule::LargestFinite), -DBL_MAX);
  EXPECT_EQ(std::fpclassify(readOne("1e-40", 7.0f, Rule::Infinity)), FP_SUBNORMAL);
  EXPECT_EQ(readOne("1e-50", 7.0f, Rule::Infinity), 0.0f);
  EXPECT_EQ(readOne("1e39", 7.0f, Rule::Infinity), std::numeric_limits<float>::infinity());
  EXPECT_EQ(readOne("1e39", 7.0f, Rule::LargestFinite), FLT_MAX);
}

TEST(DecimalPrefix, LongestPrefixAndNoNumber) {
  struct Case {
    const char* text;
    std::size_t start;
    std::size_t length;
    double value;
  };
  const Case cases[] = {
      {"12abc", 0, 2, 12},   {"2e", 0, 1, 2},    {"2e+", 0, 1, 2},  {"-.5x", 0, 3, -0.5}, {"x1.5e2y", 1, 5, 150},
      {"0x10", 0, 1, 0},     {".", 0, 0, 0},     {"abc", 0, 0, 0},  {"inf", 0, 0, 0},     {"-", 0, 0, 0},
      {"+.e1", 0, 0, 0},     {"", 0, 0, 0},      {" 1", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string text(c.text);
    EXPECT_EQ(DecimalPrefix::length(text, c.start), c.length) << text;
    double value = -7;
    std::size_t pos = c.start;
    EXPECT_EQ(DecimalPrefix::read(text, pos, value), c.length > 0) << text;
    EXPECT_EQ(pos, c.start + c.length) << text;
    EXPECT_EQ(value, c.length > 0 ? c.value : -7.0) << text;
  }
}
