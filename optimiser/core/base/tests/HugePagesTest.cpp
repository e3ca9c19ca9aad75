#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "base/CoreServices.h"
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

// Faulting a reservation's room in on several threads keeps the values the
// array holds (a reallocated one, and one whose room is already there, whose
// last value shares a page with the room) and writes nothing outside the
// range: in a raw buffer whose range starts and ends inside pages, only the
// first byte of each page that starts inside it is written.
TEST(HugePages, PrefaultingTouchesOnlyTheRoomAfterTheValues) {
  tsn::setThreadCount(3);
  constexpr std::size_t kRoom = std::size_t(3) << 20;
  for (const std::size_t count : {std::size_t(0), std::size_t(1000), std::size_t(1) << 20, (std::size_t(1) << 20) + 3}) {
    std::vector<std::uint64_t> values(count);
    std::iota(values.begin(), values.end(), std::uint64_t(7));
    const std::vector<std::uint64_t> expected = values;
    tsn::reserveWithHugePages(values, count + kRoom, count + kRoom);
    EXPECT_EQ(values, expected) << count;
    tsn::reserveWithHugePages(values, count + kRoom, count + kRoom);
    EXPECT_EQ(values, expected) << count;
    values.resize(count + kRoom, 5);
    EXPECT_EQ(values.back(), 5u) << count;
  }

  std::vector<unsigned char> bytes(std::size_t(24) << 20, 0xAB);
  const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::size_t begin = 4096 - base % 4096 + 100, end = bytes.size() - 5000;
  tsn::prefaultInParallel(bytes.data() + begin, end - begin);
  std::size_t written = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const bool pageStart = (base + i) % 4096 == 0;
    if (i >= begin && i < end && pageStart) {
      ASSERT_EQ(bytes[i], 0) << i;
      ++written;
    } else {
      ASSERT_EQ(bytes[i], 0xAB) << i;
    }
  }
  EXPECT_GT(written, 5000u);
  tsn::setThreadCount(0);
}

} // namespace
