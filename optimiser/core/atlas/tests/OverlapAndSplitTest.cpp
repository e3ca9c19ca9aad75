/*
 * Tests the checks that decide whether a chart's UVs are usable, and the splitting of a chart into
 * pieces. A table of tiny charts runs through the flip, border, overlap and orientation functions
 * together, since their answers are related but differ. The splitting tests then trace triangles
 * of the pieces back to the source chart through the returned order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "TestMeshes.h"
#include "atlas/ChartSplitting.h"
#include "atlas/OverlapChecks.h"

namespace {

tsn::Chart uvChart(tsn::UIntVector indices, tsn::DoubleVector uvs) {
    tsn::Chart chart;
    // This copy has to come before the move below, which leaves indices without its contents.
    chart.vertexIndices = indices;
    chart.uvIndices = std::move(indices);
    chart.uvs = std::move(uvs);
    return chart;
}

TEST(OverlapChecksTest, FlipsBordersOverlapsAndOrientation) {
    struct Case {
        const char* name;
        tsn::Chart chart;
        // flipped means both windings occur among triangles that have area; mirrored means all of
        // those are clockwise. So the two are never true together.
        bool flipped, borderCrosses, overlapping, mirrored;
    };
    // Square of two counter-clockwise triangles.
    const tsn::DoubleVector square{0, 0, 1, 0, 1, 1, 0, 1};
    // "One of each" shows why flipped and overlapping are separate: its triangles lie on opposite
    // sides of the diagonal and cover no common area, but wind differently. In "folded", the point
    // (0.9, 0.2) lies below the diagonal, so the second triangle lands on the first.
    const Case cases[] = {
        {"two counter-clockwise", uvChart({0, 1, 2, 0, 2, 3}, square), false, false, false, false},
        {"two clockwise", uvChart({0, 2, 1, 0, 3, 2}, square), false, false, false, true},
        {"one of each", uvChart({0, 1, 2, 0, 3, 2}, square), true, false, false, false},
        // Folded onto the same side of the shared edge 0-2.
        {"folded", uvChart({0, 1, 2, 0, 2, 3}, {0, 0, 1, 0, 1, 1, 0.9, 0.2}), true, false, true, false},
        // First triangle of zero area, the other clockwise: mirrored (mend).
        {"degenerate first, clockwise", uvChart({3, 4, 5, 0, 2, 1}, {0, 0, 1, 0, 0, 1, 5, 5, 6, 6, 7, 7}), false,
         false, false, true},
        // Degenerate first, then both orientations: the flip is seen (mend).
        {"degenerate first, mixed", uvChart({3, 4, 5, 0, 1, 2, 0, 2, 1}, {0, 0, 1, 0, 0, 1, 5, 5, 6, 6, 7, 7}),
         true, false, true, false},
        {"single clockwise", uvChart({0, 2, 1}, {0, 0, 1, 0, 0, 1}), false, false, false, true},
        {"single counter-clockwise", uvChart({0, 1, 2}, {0, 0, 1, 0, 0, 1}), false, false, false, false},
        // Two separate triangles whose borders cross.
        {"crossing loops", uvChart({0, 1, 2, 3, 4, 5}, {0, 0, 2, 0, 0, 2, 1, -1, 3, 1, 1, 1}), false, true, true,
         false},
        // Touching at a shared vertex only.
        {"bow-tie", uvChart({0, 1, 2, 0, 3, 4}, {0, 0, 1, 0, 0, 1, -1, 0, 0, -1}), false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tsn::chartHasFlippedTriangle(c.chart), c.flipped) << c.name;
        EXPECT_EQ(tsn::chartBorderSelfIntersects(c.chart), c.borderCrosses) << c.name;
        // This check is the union of the two before it, not the area test below: it is true for
        // "one of each", where no triangles overlap.
        EXPECT_EQ(tsn::chartHasUVOverlap(c.chart), c.flipped || c.borderCrosses) << c.name;
        EXPECT_EQ(tsn::chartHasOverlappingTriangles(c.chart), c.overlapping) << c.name;
        tsn::Chart oriented = c.chart;
        tsn::orientChartUVs(oriented);
        for (std::size_t i = 0; i < oriented.uvs.size(); ++i) {
            // Mirroring negates u, the even entries, and leaves v alone. Charts with mixed
            // windings must come back unchanged, as negating u would only swap which triangles are
            // flipped. Negation is exact, and -0.0 equals 0.0, so no tolerance is needed.
            const double expected = c.mirrored && i % 2 == 0 ? -c.chart.uvs[i] : c.chart.uvs[i];
            EXPECT_EQ(oriented.uvs[i], expected) << c.name << " " << i;
        }
    }
}

TEST(OverlapChecksTest, LargeGridHasNoOverlapUntilOneTriangleIsMoved) {
    const atlastest::TestMesh mesh = atlastest::quadGrid(30, 30);
    tsn::DoubleVector uvs;
    for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
        uvs.push_back(mesh.positions[i]);
        uvs.push_back(mesh.positions[i + 1]);
    }
    EXPECT_FALSE(tsn::hasOverlappingUVTriangles(mesh.indices, uvs));
    uvs[2 * 500] += 0.05; // an interior vertex pushed over its neighbour's edge
    EXPECT_TRUE(tsn::hasOverlappingUVTriangles(mesh.indices, uvs));
}

TEST(ChartSplittingTest, PiecesKeepMeshIdsAndCoverTheChart) {
    tsn::Chart chart;
    const atlastest::TestMesh mesh = atlastest::quadGrid(3, 3);
    // The offset of 100 keeps mesh ids apart from UV indices, so a piece that mixed them up would
    // fail below.
    for (std::uint32_t i : mesh.indices) chart.vertexIndices.push_back(i + 100);
    chart.uvIndices = mesh.indices;
    tsn::ChartList pieces;
    pieces.create();
    tsn::UIntVector order;
    tsn::splitChart(chart, nullptr, pieces, &order, nullptr);
    ASSERT_GE(pieces.size(), 2u);
    // 3 x 3 quads of two triangles each.
    ASSERT_EQ(order.size(), 18u);
    std::size_t j = 0;
    std::set<std::uint32_t> seen;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        const tsn::Chart& piece = pieces.at(p);
        ASSERT_EQ(piece.uvIndices.size(), piece.vertexIndices.size());
        // order lists source triangles piece after piece, so j runs on across pieces while k
        // restarts. Corners must also keep their order within a triangle.
        for (std::size_t k = 0; k < piece.vertexIndices.size(); k += 3, ++j) {
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(piece.vertexIndices[k + i], chart.vertexIndices[3 * order[j] + i]);
                seen.insert(piece.vertexIndices[k + i]);
            }
        }
        // UV indices are local to the piece and count into its own uvs, unlike the mesh ids.
        for (std::uint32_t u : piece.uvIndices) EXPECT_LT(u, piece.uvs.size() / 2);
    }
    // The 4 x 4 grid vertices: none may get lost in the split.
    EXPECT_EQ(seen.size(), 16u);

    // Two triangles sharing an edge give two one-triangle pieces.
    tsn::Chart two;
    // Only mesh indices are set here, so the split has to work without any UVs on the input.
    two.vertexIndices = {7, 8, 9, 7, 9, 10};
    tsn::ChartList twoPieces;
    tsn::splitChart(two, nullptr, twoPieces, nullptr, nullptr);
    ASSERT_EQ(twoPieces.size(), 2u);
    EXPECT_EQ(twoPieces.at(0).vertexIndices.size(), 3u);

    // A piece whose triangles meet at one vertex only leaves with that vertex doubled.
    tsn::Chart bowtie;
    bowtie.vertexIndices = {0, 1, 2, 0, 3, 4};
    tsn::ChartList bowPieces;
    tsn::splitChart(bowtie, nullptr, bowPieces, nullptr, nullptr);
    std::size_t uvVertices = 0;
    for (std::size_t p = 0; p < bowPieces.size(); ++p) uvVertices += bowPieces.at(p).uvs.size() / 2;
    // Five mesh vertices, with vertex 0 needed twice. Summing over the pieces gives 6 whether the
    // triangles end up in one piece or two.
    EXPECT_EQ(uvVertices, 6u);

    tsn::Chart empty;
    tsn::ChartList none;
    tsn::splitChart(empty, nullptr, none, nullptr, nullptr);
    EXPECT_TRUE(none.empty());
}

} // namespace
