#include <gtest/gtest.h>

#include "decimation/EdgeListArena.h"

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Allocator = tsn::EdgeListAllocator<std::uintptr_t>;
using List = std::vector<std::uintptr_t, Allocator>;

const char* bytesOf(const List& list) { return reinterpret_cast<const char*>(list.data()); }

// Lists filled from a block come from it in order; one that outgrows the
// block moves to the general allocator; lists swapped, moved and copied
// between two blocks and the general allocator take their allocator along,
// so that every piece goes back to where it came from (the sanitizer build
// reports a piece of a block given to the general allocator, or a leak).
TEST(EdgeListArenaTest, ListsComeFromTheirBlockAndGoBackWhereTheyCameFrom) {
    List general; // no block: the general allocator
    general.assign(5, 1);
    {
        tsn::EdgeListArena one, two;
        one.reserve(256);
        two.reserve(256);
        one.reserve(1 << 20); // the first block stays
        std::vector<List> a(3, List(Allocator(&one)));
        List b{Allocator(&two)};
        a[0].reserve(4);
        a[1].reserve(4);
        // Consecutive pieces of the block, 16-byte steps.
        EXPECT_EQ(bytesOf(a[1]) - bytesOf(a[0]), 32);
        EXPECT_TRUE(one.owns(a[0].data()));
        for (std::uintptr_t i = 0; i < 100; ++i) a[2].push_back(i); // outgrows the block
        EXPECT_FALSE(one.owns(a[2].data()));
        b.assign(3, 9);
        EXPECT_TRUE(two.owns(b.data()));

        a[0].swap(general); // the allocators change places with the buffers
        EXPECT_EQ(a[0].get_allocator(), Allocator());
        EXPECT_EQ(general.get_allocator(), Allocator(&one));
        EXPECT_EQ(a[0].size(), 5u);
        a[1].swap(b);
        EXPECT_EQ(a[1].get_allocator(), Allocator(&two));
        EXPECT_NE(a[1].get_allocator(), b.get_allocator());
        a[0] = a[1]; // a copy takes the source's allocator
        EXPECT_EQ(a[0].get_allocator(), Allocator(&two));
        EXPECT_TRUE(two.owns(a[0].data()));
        List moved(std::move(a[2]));
        a[2] = std::move(moved);
        a[2].push_back(100);
        for (std::uintptr_t i = 0; i <= 100; ++i) EXPECT_EQ(a[2][i], i);
        EXPECT_EQ(a[0], a[1]);
        // The lists of the blocks go before their blocks.
        a.clear();
        b = List();
        general = List();
    }
    general.assign(3, 7); // general allocator again
    EXPECT_EQ(general.get_allocator(), Allocator());
}

// A list that grows gives its old chunk back, and the next list of that
// size takes it instead of a fresh part of the block: a run's merges reuse
// what their lists left.
TEST(EdgeListArenaTest, ChunksGivenBackAreTakenAgainAtTheirSize) {
    tsn::EdgeListArena block;
    block.reserve(4096);
    List grown{Allocator(&block)};
    grown.reserve(4);
    const char* first = bytesOf(grown);
    grown.assign({1, 2, 3, 4});
    grown.reserve(8); // moves to a fresh chunk, the first is given back
    EXPECT_NE(bytesOf(grown), first);
    List larger{Allocator(&block)};
    larger.reserve(6); // another size: a fresh chunk
    EXPECT_NE(bytesOf(larger), first);
    List same{Allocator(&block)};
    same.reserve(3); // rounded to the first one's 32 bytes
    EXPECT_EQ(bytesOf(same), first);
    same.assign({7, 8, 9});
    for (std::uintptr_t i = 0; i < 4; ++i) EXPECT_EQ(grown[i], i + 1);
    EXPECT_TRUE(block.owns(grown.data()) && block.owns(larger.data()) && block.owns(same.data()));
}

// A list keeps its block when it is grown and freed on another thread, also
// after that thread filled lists of another block of its own.
TEST(EdgeListArenaTest, ListsFollowTheirBlockAcrossThreads) {
    tsn::EdgeListArena first;
    first.reserve(1024);
    std::vector<List> lists(4, List(Allocator(&first)));
    for (List& l : lists) l.reserve(2);
    std::thread([&] {
        tsn::EdgeListArena other;
        other.reserve(1024);
        std::vector<List> own(4, List(Allocator(&other)));
        for (List& l : own) l.assign(3, 1);
        for (const List& l : own) EXPECT_TRUE(other.owns(l.data()));
    }).join();
    std::thread([&] {
        for (List& l : lists) {
            l.assign(6, 2);
            EXPECT_TRUE(first.owns(l.data()));
        }
        lists.clear();
    }).join();
}

} // namespace
