// The 4-to-1 midpoint split of the accuracy fixtures: shared midpoints along
// shared edges, UV seams kept open in texture space and closed in space, and
// the single-indexed form that the decimator and the glTF writer take.
#include "testsupport/MidpointSplit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using tsntest::IndexedSurface;

// Two triangles over the unit square sharing the diagonal (0, 2): without a
// seam they share the diagonal's UVs too; with one, each side has its own.
IndexedSurface square(bool seam) {
    IndexedSurface s;
    s.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    s.indices = {0, 1, 2, 0, 2, 3};
    if (seam) {
        s.uvs = {0, 0, 0.4, 0, 0.4, 1, 0.6, 0, 1, 1, 0.6, 1};
        s.uvIndices = {0, 1, 2, 3, 4, 5};
    } else {
        s.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
        s.uvIndices = {0, 1, 2, 0, 2, 3};
    }
    return s;
}

// How many triangles hold each undirected edge of an index array.
std::map<std::pair<std::uint32_t, std::uint32_t>, int> edgeUses(const std::vector<std::uint32_t>& indices) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> uses;
    for (std::size_t t = 0; t < indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = indices[t + k], b = indices[t + (k + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    return uses;
}

TEST(MidpointSplit, SharedEdgesShareTheirMidpointsAndSeamsKeepTheirOwnUVs) {
    struct Row {
        const char* name;
        IndexedSurface surface;
        std::size_t positions, uvs, interiorPositionEdges, interiorUVEdges;
    };
    IndexedSurface positionsOnly = square(false);
    positionsOnly.uvs.clear();
    positionsOnly.uvIndices.clear();
    const Row rows[] = {
        // 4 corners + 5 edge midpoints; the diagonal's two halves inside.
        {"no seam", square(false), 9, 9, 2 + 6, 2 + 6},
        // Positions as above; in texture space the diagonal is two edges,
        // each side with its own midpoint: 6 corners + 6 midpoints.
        {"seam on the diagonal", square(true), 9, 12, 2 + 6, 6},
        {"positions only", positionsOnly, 9, 0, 2 + 6, 0},
    };
    for (const Row& row : rows) {
        IndexedSurface s = row.surface;
        tsntest::splitAtMidpoints(s);
        EXPECT_EQ(s.indices.size(), 4u * row.surface.indices.size()) << row.name;
        EXPECT_EQ(s.positions.size(), 3 * row.positions) << row.name;
        EXPECT_EQ(s.uvs.size(), 2 * row.uvs) << row.name;
        EXPECT_EQ(s.uvIndices.size(), row.uvs ? s.indices.size() : 0u) << row.name;
        auto interior = [](const std::vector<std::uint32_t>& indices) {
            int count = 0;
            for (const auto& [edge, uses] : edgeUses(indices)) count += uses == 2;
            return count;
        };
        EXPECT_EQ(interior(s.indices), int(row.interiorPositionEdges)) << row.name;
        if (row.uvs) EXPECT_EQ(interior(s.uvIndices), int(row.interiorUVEdges)) << row.name;
    }
}

TEST(MidpointSplit, MidpointsLieHalfwayInSpaceAndInTextureSpace) {
    IndexedSurface s = square(true);
    tsntest::splitAtMidpoints(s);
    // Every corner's UV is the UV that the first side's (or second side's)
    // affine map gives its position: the split keeps the texture in place.
    for (std::size_t c = 0; c < s.indices.size(); ++c) {
        const double x = s.positions[3 * s.indices[c]], y = s.positions[3 * s.indices[c] + 1];
        const double u = s.uvs[2 * s.uvIndices[c]], v = s.uvs[2 * s.uvIndices[c] + 1];
        const bool first = c < s.indices.size() / 2; // the first triangle's four come first
        EXPECT_DOUBLE_EQ(u, first ? 0.4 * x : 0.6 + 0.4 * x) << "corner " << c;
        EXPECT_DOUBLE_EQ(v, y) << "corner " << c;
    }
}

TEST(MidpointSplit, SingleIndexingSplitsSeamVerticesOnly) {
    struct Row {
        const char* name;
        IndexedSurface surface;
        std::size_t vertices; // after one split
    };
    const Row rows[] = {
        {"no seam", square(false), 9},
        // The diagonal's three positions (two corners and its midpoint) each
        // get a copy per side.
        {"seam on the diagonal", square(true), 12},
    };
    for (const Row& row : rows) {
        IndexedSurface s = row.surface;
        tsntest::splitAtMidpoints(s);
        const tsntest::SingleIndexedSurface single = tsntest::singleIndexed(s);
        EXPECT_EQ(single.positions.size(), 3 * row.vertices) << row.name;
        EXPECT_EQ(single.uvs.size(), 2 * row.vertices) << row.name;
        ASSERT_EQ(single.indices.size(), s.indices.size()) << row.name;
        for (std::size_t c = 0; c < s.indices.size(); ++c) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(single.positions[3 * single.indices[c] + k], s.positions[3 * s.indices[c] + k]) << row.name;
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(single.uvs[2 * single.indices[c] + k], s.uvs[2 * s.uvIndices[c] + k]) << row.name;
        }
    }
}

TEST(MidpointSplit, GrowsToTheAskedCountAndRefusesIndicesBeyondTheArrays) {
    IndexedSurface s = square(true);
    tsntest::splitUntil(s, 100);
    EXPECT_EQ(s.indices.size() / 3, 128u); // 2, 8, 32, 128
    IndexedSurface empty;
    tsntest::splitUntil(empty, 100);
    EXPECT_TRUE(empty.indices.empty());

    IndexedSurface badPosition = square(true);
    badPosition.indices[4] = 4;
    EXPECT_THROW(tsntest::splitAtMidpoints(badPosition), std::invalid_argument);
    IndexedSurface badUV = square(true);
    badUV.uvIndices[5] = 6;
    EXPECT_THROW(tsntest::splitAtMidpoints(badUV), std::invalid_argument);
    EXPECT_THROW(tsntest::singleIndexed(badUV), std::invalid_argument);
    IndexedSurface partial = square(false);
    partial.indices.pop_back();
    partial.uvIndices.clear();
    partial.uvs.clear();
    EXPECT_THROW(tsntest::splitAtMidpoints(partial), std::invalid_argument);
}

} // namespace
