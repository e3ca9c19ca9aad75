#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "DataBases/KRVNumberText.h"

using namespace KRV;

TEST(NumberText, DoublesReadAsAStreamExtractionReadsThem) {
  // A stream extraction is the oracle: underflow gives the correctly rounded
  // value (0 or a denormal), overflow the largest double with the sign.
  const char* texts[] = {"1.5",    "  -2.5e3x", "1e-400",  "-1e-400", "4e-320", "2.5e-310", "1e400",
                         "-1e999", "1e308",     "+.5",     "7",       "0.1e-5", "-0"};
  for (const char* text : texts) {
    std::istringstream in(text);
    double expected = 0;
    in >> expected;
    double value = 99;
    EXPECT_GT(NumberText::parseDouble(text, value), 0u) << text;
    EXPECT_EQ(value, expected) << text;
    EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
  }
  double value = 99;
  EXPECT_EQ(NumberText::parseDouble("  -2.5e3x", value), 8u);
  EXPECT_EQ(NumberText::parseDouble("inf", value), 0u);
  EXPECT_EQ(NumberText::parseDouble("", value), 0u);
  EXPECT_EQ(value, -2500.0);
  EXPECT_FALSE(NumberText::parseDoubleOrZero("x", value));
  EXPECT_EQ(value, 0.0);
}
