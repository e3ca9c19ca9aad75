/*
 * Checks the text form of 3-vectors and a small record made of a point and a normal. Writing and
 * reading are tested separately, then chained to show that values with exponents survive the round
 * trip. The hand-written number scanner is also compared with a regular expression on random text.
 * Streaming a list of records is expected to do nothing in either direction.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>

#include "Math/KRVOrientedPoint3D.h"

using namespace KRV;
using V3 = OXM::Math::VectorF<double, 3>;

TEST(OrientedPointTest, TextForms) {
  struct Case {
    V3 v;
    const char* text;
  };
  // A blank follows the bracket when the first number is unsigned but another has a minus, as if
  // the numbers were padded to one width. Values carry 15 significant digits.
  const Case cases[] = {
      {{1, 2, 3}, "[1 2 3]"},          {{1, -0.5, 3}, "[ 1 -0.5 3]"}, {{0.1, 0.2, 0.3}, "[0.1 0.2 0.3]"},
      {{-1, 2, 3}, "[-1 2 3]"},        {{100, 2, 3}, "[100 2 3]"},    {{1.0 / 3, 0, 0}, "[0.333333333333333 0 0]"},
      {{0, 0, -1}, "[ 0  0 -1]"},
  };
  for (const Case& c : cases) {
    std::string expected = c.text;
    // Runs of blanks collapse to one.
    for (std::size_t p; (p = expected.find("  ")) != std::string::npos;) expected.erase(p, 1);
    EXPECT_EQ(vector3ToString(c.v), expected);
  }
  EXPECT_EQ(OrientedPoint3D::getTypeName(), "OrientedPoint3D");
}

TEST(OrientedPointTest, ReadingVectors) {
  // Brackets, commas, letters and labels merely separate numbers, and forms such as -.5 and +3.
  // are accepted.
  for (const char* text : {"[1 -0.5 3]", "1,-0.5,3", "x=1 y=-.5 z=+3.", "[ 1 -0.5 3]"}) {
    EXPECT_EQ(stringToVector3(text), V3(1, -0.5, 3)) << text;
  }
  EXPECT_EQ(stringToVector3("[1 2 3 4]"), V3(1, 2, 3));
  // Missing components are 0, and a fourth number is ignored.
  EXPECT_EQ(stringToVector3("[7]"), V3(7, 0, 0));
  EXPECT_EQ(stringToVector3(""), V3());
  // What the writer writes with exponents reads back.
  const V3 small(1e-05, -2.5e-7, 3e20);
  EXPECT_EQ(vector3ToString(small), "[ 1e-05 -2.5e-07 3e+20]");
  EXPECT_EQ(stringToVector3(vector3ToString(small)), small);
  // 401 digits exceed the range of double and must give infinity, not an exception.
  EXPECT_TRUE(std::isinf(stringToVector3("1" + std::string(400, '0'))[0]));
}

TEST(OrientedPointTest, ScannerMatchesThePatternOnShortTexts) {
  // Without exponents the scanner finds the same numbers as the documented
  // pattern; the regex serves as the oracle on short random texts.
  const std::regex pattern("[+-]?((\\d+\\.?\\d*)|(\\.\\d+))");
  // Without the letter e no exponent can arise, which the pattern does not cover.
  const std::string alphabet = "0123456789.+- ,[]x";
  std::mt19937 rng(17);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = int(rng() % 16);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    V3 expected;
    std::string rest = text;
    std::smatch m;
    for (int i = 0; i < 3 && std::regex_search(rest, m, pattern); ++i) {
      // The match refers into rest, so its text is read before rest is replaced by the remainder.
      expected[std::size_t(i)] = std::stod(m.str());
      rest = m.suffix();
    }
    EXPECT_EQ(stringToVector3(text), expected) << text;
  }
}

TEST(OrientedPointTest, RecordAndStreams) {
  OrientedPoint3D p(V3(1, 2, 3), V3(0, 0, 2));
  EXPECT_EQ(p.normal(), V3(0, 0, 2));
  // point() gives access to the stored vector, so this changes p itself.
  p.point()[0] = 5;
  const OrientedPoint3D copy = p;
  EXPECT_EQ(copy.point(), V3(5, 2, 3));
  std::vector<OrientedPoint3D> list = {p};
  std::ostringstream out;
  out << list;
  EXPECT_EQ(out.str(), "");
  std::istringstream in("anything");
  in >> list;
  EXPECT_EQ(list.size(), 1u);
}
