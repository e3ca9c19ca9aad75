/*
 * Exercises segmentOverlappingChart on small hand-made charts. The function gets a chart, optional
 * primitive ids and a triangle offset, and fills two parallel lists: sub-charts, and for each
 * sub-chart the offset triangle numbers it took. foldedGrid supplies an overlapping input, and
 * expectCleanSplit uses the triangle numbers to compare sub-charts with their source. The
 * primitive test checks the lists directly, because rejoined triangles may overlap again.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "TestMeshes.h"
#include "atlas/OverlapChecks.h"
#include "atlas/OverlapSegmentation.h"
#include "base/CoreServices.h"

namespace {

// A 4 x 2 quad grid whose last column is folded back over the third.
tsn::Chart foldedGrid() {
    const atlastest::TestMesh mesh = atlastest::quadGrid(4, 2);
    tsn::Chart chart;
    chart.vertexIndices = mesh.indices;
    chart.uvIndices = mesh.indices;
    for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
        const double u = mesh.positions[i];
        // Only the column at u = 1 is above 0.75; it moves to 1.5 - 1 + 0.03 = 0.53, so the last
        // quads cover 0.53 to 0.75, on top of the third column's 0.5 to 0.75. The 0.03 keeps the
        // moved vertices off those at u = 0.5.
        chart.uvs.push_back(u > 0.75 ? 1.5 - u + 0.03 : u);
        chart.uvs.push_back(mesh.positions[i + 1]);
    }
    chart.scale = 2.5;
    return chart;
}

// Every triangle in exactly one sub-chart, with its corners and UVs unchanged,
// and no sub-chart overlapping itself.
void expectCleanSplit(const tsn::Chart& chart, const tsn::ChartList& subs,
                      const std::vector<std::vector<std::uint64_t>>& faces, std::uint64_t offset) {
    // The loops index both lists with s, so a size mismatch has to end the helper here.
    ASSERT_EQ(subs.size(), faces.size());
    std::vector<int> seen(chart.uvIndices.size() / 3, 0);
    for (std::size_t s = 0; s < subs.size(); ++s) {
        const tsn::Chart& sub = subs.at(s);
        EXPECT_EQ(sub.scale, chart.scale);
        ASSERT_EQ(sub.uvIndices.size(), 3 * faces[s].size());
        EXPECT_FALSE(tsn::chartHasOverlappingTriangles(sub)) << s;
        for (std::size_t i = 0; i < faces[s].size(); ++i) {
            // Reported numbers start at offset: with offset 40, face 43 is triangle 3 of the
            // source chart.
            const std::uint64_t t = faces[s][i] - offset;
            ++seen[t];
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_EQ(sub.vertexIndices[3 * i + k], chart.vertexIndices[3 * t + k]);
                // Sub-charts may number their UVs anew, so coordinates are compared through each
                // side's own index; vertex indices must match directly.
                const std::size_t a = sub.uvIndices[3 * i + k], b = chart.uvIndices[3 * t + k];
                EXPECT_LT(a, sub.uvs.size() / 2);
                EXPECT_EQ(sub.uvs[2 * a], chart.uvs[2 * b]);
                EXPECT_EQ(sub.uvs[2 * a + 1], chart.uvs[2 * b + 1]);
            }
        }
    }
    for (int count : seen) EXPECT_EQ(count, 1);
}

TEST(OverlapSegmentationTest, FoldedChartIsCutIntoNonOverlappingPieces) {
    const tsn::Chart chart = foldedGrid();
    ASSERT_TRUE(tsn::chartHasOverlappingTriangles(chart));
    std::vector<tsn::TrianglePair> pairs;
    tsn::findOverlappingTrianglePairs(chart, pairs);
    EXPECT_FALSE(pairs.empty());
    for (const auto& p : pairs) EXPECT_LT(p.a, p.b);

    std::ostringstream errors;
    tsn::setErrorStream(errors);
    tsn::ChartList subs;
    std::vector<std::vector<std::uint64_t>> faces;
    tsn::segmentOverlappingChart(chart, nullptr, subs, faces, 40);
    // The stream is put back before the checks, as errors is a local that dies with this test.
    tsn::setErrorStream(std::cerr);
    EXPECT_GE(subs.size(), 2u);
    expectCleanSplit(chart, subs, faces, 40);
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(faces[0][0], 40u); // the sub-chart holding triangle 0 comes first
}

TEST(OverlapSegmentationTest, WithoutOverlapsComponentsStayWhole) {
    tsn::Chart chart;
    chart.vertexIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    chart.uvIndices = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    // Triangles 0 and 1 share the diagonal of the unit square; triangle 2 lies apart at u = 3 to
    // 4.
    chart.uvs = {0, 0, 1, 0, 1, 1, 0, 1, 3, 0, 4, 0, 3, 1};
    tsn::ChartList subs;
    std::vector<std::vector<std::uint64_t>> faces;
    tsn::segmentOverlappingChart(chart, nullptr, subs, faces, 0);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(faces, (std::vector<std::vector<std::uint64_t>>{{0, 1}, {2}}));
    expectCleanSplit(chart, subs, faces, 0);

    tsn::Chart tiny;
    // Two indices make no whole triangle, so no sub-chart is expected.
    tiny.vertexIndices = {0, 1};
    tsn::ChartList none;
    std::vector<std::vector<std::uint64_t>> noFaces;
    tsn::segmentOverlappingChart(tiny, nullptr, none, noFaces, 0);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(noFaces.empty());
}

TEST(OverlapSegmentationTest, PrimitivesCutApartAreRejoined) {
    // Two triangles of one primitive folded over their shared edge.
    tsn::Chart chart;
    chart.vertexIndices = {0, 1, 2, 0, 2, 3};
    chart.uvIndices = {0, 1, 2, 0, 2, 3};
    // The last vertex (0.9, 0.2) lies below the diagonal, inside triangle 0, so triangle 1 is
    // wholly covered.
    chart.uvs = {0, 0, 1, 0, 1, 1, 0.9, 0.2};
    const tsn::UIntVector ids{6, 6};
    tsn::ChartList subs;
    std::vector<std::vector<std::uint64_t>> faces;
    tsn::segmentOverlappingChart(chart, &ids, subs, faces, 0);
    // Both triangles end in one new sub-chart after the (now empty) others.
    ASSERT_EQ(subs.size(), faces.size());
    std::size_t nonEmpty = 0;
    for (std::size_t s = 0; s < faces.size(); ++s) {
        if (faces[s].empty()) continue;
        ++nonEmpty;
        EXPECT_EQ(faces[s], (std::vector<std::uint64_t>{0, 1}));
        EXPECT_EQ(s, faces.size() - 1);
    }
    EXPECT_EQ(nonEmpty, 1u);
}

} // namespace
