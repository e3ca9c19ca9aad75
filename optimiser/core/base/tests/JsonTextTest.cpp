#include "base/JsonText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonText, NestingDepthOfTheFirstValue) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  const Case cases[] = {
      {"", 0},
      {"12", 0},
      {"{}", 1},
      {"[[1], {\"a\": [2]}]", 3},
      // Brackets inside strings, also after an escaped quote, do not count.
      {"{\"a\": \"[[[\\\"{{{\"}", 1},
      {"[\"\\\\\", [1]]", 2},
      // The first value ends where its brackets close; what follows is not read.
      {"{}" + std::string(1000, '['), 1},
      // A stray closer ends the scan (the parser reports it).
      {"]" + std::string(10, '['), 0},
      // Unclosed nesting counts as far as it goes.
      {std::string(5, '['), 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tsn::jsonNestingDepth(c.text, 100), c.depth) << c.text.substr(0, 30);
  }
  // Past the limit the scan stops at limit + 1.
  EXPECT_EQ(tsn::jsonNestingDepth(std::string(100000, '{'), 64), 65u);
  EXPECT_EQ(tsn::jsonNestingDepth(std::string(64, '[') + std::string(64, ']'), 64), 64u);
}

} // namespace
