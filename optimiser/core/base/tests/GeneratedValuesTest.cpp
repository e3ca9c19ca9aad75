#include <gtest/gtest.h>

#include <vector>

#include "base/DefaultInitAllocator.h"
#include "base/GeneratedValues.h"

namespace {

// The generator is called once per new element, in increasing index, so a
// generator that keeps state between calls (one transform per three values)
// sees every index exactly once; existing elements stay in front.
TEST(GeneratedValuesTest, AppendsEachValueOnceInOrderAfterTheExistingOnes) {
  for (std::size_t reserved : {std::size_t(0), std::size_t(64)}) {
    std::vector<int> values{7, 8};
    values.reserve(reserved);
    std::vector<std::size_t> calls;
    int cached = 0;
    tsn::appendGenerated(values, 9, [&](std::size_t k) {
      calls.push_back(k);
      if (k % 3 == 0) cached = int(100 * (k / 3));
      return cached + int(k % 3);
    });
    EXPECT_EQ(values, (std::vector<int>{7, 8, 0, 1, 2, 100, 101, 102, 200, 201, 202})) << reserved;
    EXPECT_EQ(calls, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8})) << reserved;
  }
  std::vector<double, tsn::DefaultInitAllocator<double>> empty;
  tsn::appendGenerated(empty, 0, [](std::size_t) -> double { ADD_FAILURE() << "no value to generate"; return 0; });
  EXPECT_TRUE(empty.empty());
}

} // namespace
