/*
 * Compares a vector with three inline slots against std::vector contents, for sizes inside, at and
 * beyond the inline room. Helpers build matching sequences on both sides, so copies, moves,
 * assignments and appends are judged by values and order. Further tests cover reserve, clear and
 * arguments that refer to the vector's own elements.
 */
#include "Base/KRVSmallVector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace KRV {
namespace {

using Small = SmallVector<int, 3>;

std::vector<int> valuesOf(const Small& v) { return std::vector<int>(v.begin(), v.end()); }

Small filled(int count) {
  Small v;
  // Values start at 10 so that they can't be mistaken for indices: filled(3) holds 10, 11, 12.
  for (int i = 0; i < count; ++i) v.push_back(10 + i);
  return v;
}

std::vector<int> expected(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(10 + i);
  return values;
}

// Inside, at the edge and beyond the inline room, every operation keeps the
// values and their order.
TEST(SmallVector, KeepsItsValuesInsideAndOnTheHeap) {
  // 3 fills the inline room exactly, and 4 is the first size that needs the heap.
  for (int count : {0, 1, 3, 4, 9}) {
    SCOPED_TRACE(count);
    const Small v = filled(count);
    EXPECT_EQ(valuesOf(v), expected(count));
    EXPECT_EQ(v.size(), std::size_t(count));
    EXPECT_EQ(v.empty(), count == 0);
    EXPECT_GE(v.capacity(), v.size());

    Small copy(v);
    EXPECT_EQ(valuesOf(copy), expected(count));
    copy.push_back(99);
    EXPECT_EQ(valuesOf(v), expected(count)) << "a copy shares no storage";

    // The target starts with 5 values, beyond the inline room, so assignment also has to cope with
    // shrinking and with storage it already owns.
    Small assigned = filled(5);
    assigned = v;
    EXPECT_EQ(valuesOf(assigned), expected(count));

    Small source = v;
    Small moved(std::move(source));
    EXPECT_EQ(valuesOf(moved), expected(count));
    EXPECT_TRUE(source.empty());
    source.push_back(1);  // a moved-from vector is usable
    EXPECT_EQ(valuesOf(source), std::vector<int>{1});

    Small target = filled(7);
    Small other = v;
    target = std::move(other);
    EXPECT_EQ(valuesOf(target), expected(count));

    Small appended = filled(2);
    appended.append(v.begin(), v.end());
    std::vector<int> both = expected(2);
    const std::vector<int> tail = expected(count);
    both.insert(both.end(), tail.begin(), tail.end());
    EXPECT_EQ(valuesOf(appended), both);
  }
}

TEST(SmallVector, AssignReserveAndClear) {
  Small v = filled(2);
  v.assign(5, 7);
  EXPECT_EQ(valuesOf(v), std::vector<int>(5, 7));
  v.assign(1, 4);
  EXPECT_EQ(valuesOf(v), std::vector<int>{4});

  Small reserved;
  reserved.reserve(20);
  EXPECT_GE(reserved.capacity(), 20u);
  const int* storage = reserved.data();
  for (int i = 0; i < 20; ++i) reserved.push_back(i);
  EXPECT_EQ(reserved.data(), storage) << "reserved room is used without moving";

  reserved.clear();
  EXPECT_TRUE(reserved.empty());
  reserved.push_back(3);
  EXPECT_EQ(reserved[0], 3);
}

// Pushing one of its own values while the storage moves to the heap.
TEST(SmallVector, PushesItsOwnValueWhileGrowing) {
  Small v = filled(3);
  // The argument refers to an element in the full inline storage, so its value must be taken
  // before that storage is given up.
  v.push_back(v[0]);
  EXPECT_EQ(v[3], 10);
  // The same aliasing with assign: v[1] is 11 and gets overwritten during the fill, yet the result
  // must be four times 11.
  v.assign(v.size(), v[1]);
  std::vector<int> values(4, 11);
  EXPECT_EQ(valuesOf(v), values);
}

}  // namespace
}  // namespace KRV
