#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "base/HugePages.h"

namespace {

// Moving an array onto huge pages keeps every value, in order, for arrays
// on both sides of the one-huge-page limit (the small one is left in place)
// and for an empty one.
TEST(HugePages, MovedArraysKeepTheirValues) {
  for (const std::size_t count : {std::size_t(0), std::size_t(1000), std::size_t(262143), std::size_t(262144),
                                  std::size_t(3) << 20}) {
    std::vector<std::uint64_t> values(count);
    std::iota(values.begin(), values.end(), std::uint64_t(7));
    const std::vector<std::uint64_t> expected = values;
    const std::uint64_t* before = values.data();
    tsn::moveToHugePages(values);
    EXPECT_EQ(values, expected) << count;
    if (count * sizeof(std::uint64_t) < (std::size_t(2) << 20)) EXPECT_EQ(values.data(), before) << count;
  }
}

// A reserved array keeps its room and takes values as usual; advice on
// ranges that hold no whole huge page (or none at all) is ignored.
TEST(HugePages, AdviceLeavesArraysUsable) {
  std::vector<double> values;
  tsn::reserveWithHugePages(values, std::size_t(5) << 20);
  EXPECT_GE(values.capacity(), std::size_t(5) << 20);
  values.assign(std::size_t(5) << 20, 1.5);
  EXPECT_EQ(values[(std::size_t(5) << 20) - 1], 1.5);
  tsn::adviseHugePages(nullptr, std::size_t(8) << 20);
  tsn::adviseHugePages(values.data() + 1, 4096);
  tsn::adviseHugePages(values.data(), 0);
  EXPECT_EQ(values.front(), 1.5);
}

} // namespace
