#include <gtest/gtest.h>

#include "decimation/EdgeListArena.h"

#include <cstdint>
#include <vector>

namespace {

using List = std::vector<std::uintptr_t, tsn::EdgeListAllocator<std::uintptr_t>>;

// Lists filled inside a run come from the block in order; one that outgrows
// the block moves to the general allocator; lists swapped between the two
// sources, cleared or destroyed after the block was deactivated hand every
// piece back to where it came from (the sanitizer build reports a piece of
// the block given to the general allocator, or a leak).
TEST(EdgeListArenaTest, ListsComeFromTheBlockAndGoBackWhereTheyCameFrom) {
    List before; // allocated before the run: general allocator
    before.assign(5, 1);
    std::vector<List> lists(3);
    {
        tsn::EdgeListArena arena(256);
        arena.activate();
        lists[0].reserve(4);
        lists[1].reserve(4);
        // Consecutive pieces of the block, 16-byte steps.
        EXPECT_EQ(reinterpret_cast<const char*>(lists[1].data()) - reinterpret_cast<const char*>(lists[0].data()), 32);
        for (std::uintptr_t i = 0; i < 100; ++i) lists[2].push_back(i); // outgrows the block
        lists[0].swap(before);
        lists[1].assign(lists[2].begin(), lists[2].end());
        before.clear();
        arena.deactivate();
        List after;
        after.assign(3, 7); // general allocator again
        for (std::uintptr_t i = 0; i < 100; ++i) EXPECT_EQ(lists[1][i], i);
        EXPECT_EQ(lists[0].size(), 5u);
        lists.clear(); // the lists give their pieces back before the block goes
        before.shrink_to_fit();
    }
    EXPECT_TRUE(lists.empty());
}

} // namespace
