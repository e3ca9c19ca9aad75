/*
 * These tests check that a vertex where several triangle fans meet is split so that each fan has
 * its own index. splitNonManifoldVertices edits the index and coordinate arrays in place and
 * reports how many copies it appended. The table covers vertices that need splitting and vertices
 * that don't, and the later tests fix which fan moves and what a refused mesh leaves behind.
 */
#include "atlas/FanSplit.h"

#include <gtest/gtest.h>

#include <set>

namespace tsn {
namespace {

// In each case vertex 0 is the only one that may need splitting; copies is its number of fans
// minus one.
struct SplitCase {
    const char* name;
    UIntVector indices;
    std::size_t vertexCount;
    std::uint64_t copies;
};

TEST(SplitNonManifoldVertices, CopiesEveryFanButTheLast) {
    const SplitCase cases[] = {
        // Two triangles touching at vertex 0.
        {"bow-tie", {0, 1, 2, 0, 3, 4}, 5, 1},
        // A closed fan round interior vertex 0.
        {"interior", {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}, 5, 0},
        // A single open fan on the border.
        {"border", {0, 1, 2, 0, 2, 3}, 4, 0},
        {"three fans", {0, 1, 2, 0, 3, 4, 0, 5, 6}, 7, 2},
        // Two fans of two triangles each.
        {"two open fans", {0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 6}, 7, 1},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        UIntVector indices = c.indices;
        DoubleVector uvs;
        // Each vertex gets its own pair of values, starting with (0.01, 0.3) for vertex 0, so a
        // copy taken from the wrong vertex would show.
        for (std::size_t v = 0; v < c.vertexCount; ++v) {
            uvs.push_back(0.1 * static_cast<double>(v) + 0.01);
            uvs.push_back(0.3 / (1.0 + static_cast<double>(v)));
        }
        const DoubleVector before = uvs;
        // A nonzero start shows that the count is written even when nothing is split.
        std::uint64_t added = 99;
        ASSERT_TRUE(splitNonManifoldVertices(indices, uvs, 2, added).ok());
        EXPECT_EQ(added, c.copies);
        ASSERT_EQ(uvs.size(), before.size() + 2 * c.copies);
        // Copies carry the split vertex's coordinates exactly.
        for (std::size_t k = 0; k < before.size(); ++k) EXPECT_EQ(uvs[k], before[k]);
        for (std::size_t k = 0; k < c.copies; ++k) {
            EXPECT_EQ(uvs[before.size() + 2 * k], before[0]);
            EXPECT_EQ(uvs[before.size() + 2 * k + 1], before[1]);
        }
        // Every fan of vertex 0 has its own index now, and the last keeps 0.
        std::set<std::uint32_t> centres;
        // Only corners that referred to vertex 0 may change. With three fans they end up on three
        // distinct indices, 0 and two new ones.
        for (std::size_t i = 0; i < indices.size(); ++i) {
            if (c.indices[i] == 0) centres.insert(indices[i]);
            else EXPECT_EQ(indices[i], c.indices[i]);
        }
        EXPECT_EQ(centres.size(), c.copies + 1);
        EXPECT_EQ(centres.count(0), 1u);
    }
}

// Five vertices of three values each make 15, so the copy becomes vertex 5 and the array grows to
// 18. The first triangle is redirected to it, while the second keeps 0.
TEST(SplitNonManifoldVertices, TheFanMetFirstMovesToTheCopy) {
    UIntVector indices{0, 1, 2, 0, 3, 4};
    DoubleVector coordinates(15, 0.0); // dimension 3
    std::uint64_t added = 0;
    ASSERT_TRUE(splitNonManifoldVertices(indices, coordinates, 3, added).ok());
    EXPECT_EQ(added, 1u);
    EXPECT_EQ(coordinates.size(), 18u);
    EXPECT_EQ(indices, (UIntVector{5, 1, 2, 0, 3, 4}));
}

// Edge 0-1 belongs to all three triangles, which splitting vertices does not resolve. The call
// returns code 1, resets the count from 7 to 0 and leaves both arrays alone.
TEST(SplitNonManifoldVertices, EdgeOfThreeTrianglesChangesNothing) {
    UIntVector indices{0, 1, 2, 1, 0, 3, 0, 1, 4};
    DoubleVector uvs(10, 0.5);
    const UIntVector indicesBefore = indices;
    const DoubleVector uvsBefore = uvs;
    std::uint64_t added = 7;
    EXPECT_EQ(splitNonManifoldVertices(indices, uvs, 2, added).code(), 1);
    EXPECT_EQ(added, 0u);
    EXPECT_EQ(indices, indicesBefore);
    EXPECT_EQ(uvs, uvsBefore);
}

} // namespace
} // namespace tsn
