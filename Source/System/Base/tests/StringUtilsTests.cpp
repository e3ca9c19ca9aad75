/*
 * Tests the string helpers with literal inputs and expected outputs, and the clock and random
 * helpers by the properties they must keep, such as repeating after a reseed.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Base/KRVStringUtils.h"

using namespace KRV;

TEST(StringUtilsTest, StringFormat) {
  // Without further arguments the text is returned as it is: %s is not read and %% stays two
  // characters.
  EXPECT_EQ(string_format("keep %s and %% as written"), "keep %s and %% as written");
  EXPECT_EQ(string_format("%s:%s", "a", "b"), "a:b");
  EXPECT_EQ(string_format("%s %d %s", "x", 42, "y"), "x 42 y");
  EXPECT_EQ(string_format("%u", 7u), "7");
  EXPECT_EQ(string_format("%llu", 18446744073709551615ull), "18446744073709551615");
  const std::string longText(5000, 'z');
  EXPECT_EQ(string_format("<%s>", longText.c_str()), "<" + longText + ">");
}

TEST(StringUtilsTest, SplitString) {
  struct Case {
    std::string text;
    std::string separators;
    std::vector<std::string> parts;
  };
  // Every character of separators splits on its own, empty parts are dropped, and without
  // separators the whole text is one part.
  const std::vector<Case> cases = {
      {",a,,b,", ",", {"a", "b"}},
      {"", ",", {}},
      {",,,", ",", {}},
      {"abc", "", {"abc"}},
      {"640x480", "x", {"640", "480"}},
      {"a;b,c", ",;", {"a", "b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitString(c.text, c.separators), c.parts) << c.text;
}

TEST(StringUtilsTest, PrefixSuffixAndCase) {
  EXPECT_TRUE(startsWith("abc", ""));
  EXPECT_TRUE(startsWith("abc", "ab"));
  EXPECT_FALSE(startsWith("ab", "abc"));
  EXPECT_TRUE(endsWith("abc", "abc"));
  EXPECT_TRUE(endsWith("abc", ""));
  EXPECT_FALSE(endsWith("bc", "abc"));
  EXPECT_EQ(toLower("AbC-\xC4"), "abc-\xC4");
  EXPECT_EQ(toUpper("aBc1"), "ABC1");
  EXPECT_EQ(toUpperChar('q'), 'Q');
  EXPECT_EQ(toLowerChar('Q'), 'q');
  // The literal is split so that the b isn't read as another hex digit of the escape before it.
  EXPECT_EQ(removeNonAscii("a\xC3\xA9" "b"), "ab");
  EXPECT_EQ(removeNonAlphanumeric("a-b_c 1!\xC3\xA9"), "abc1");
}

TEST(StringUtilsTest, CopyToNewCharArray) {
  // Starts at a wrong value, so the 0 checked below must come from the call.
  std::size_t length = 99;
  std::unique_ptr<char[]> empty(copyToNewCharArray("", &length));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(empty[0], '\0');
  // The length counts the embedded zero, and a terminator follows the 3 bytes. The caller owns the
  // array and frees it with delete[].
  std::unique_ptr<char[]> copy(copyToNewCharArray(std::string("a\0b", 3), &length));
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::string(copy.get(), 3), std::string("a\0b", 3));
  EXPECT_EQ(copy[3], '\0');
  std::unique_ptr<char[]> noLength(copyToNewCharArray("xy"));
  EXPECT_STREQ(noLength.get(), "xy");
}

TEST(StringUtilsTest, SeededRandomRepeats) {
  seedRandom();
  std::vector<float> first;
  for (int i = 0; i < 5; ++i) first.push_back(randomFloat());
  // Seeding again restarts the sequence, so the floats must match exactly, not approximately.
  seedRandom();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(randomFloat(), first[i]);
  for (float value : first) {
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
  }
}

TEST(StringUtilsTest, TimeStampNeverGoesBackwards) {
  const double first = currentTimeStamp();
  double previous = first;
  for (int i = 0; i < 1000; ++i) {
    const double now = currentTimeStamp();
    EXPECT_GE(now, previous);
    previous = now;
  }
  EXPECT_GT(first, 1.6e9);  // seconds since 1970, after 2020
}
