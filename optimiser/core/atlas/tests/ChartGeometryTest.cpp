/*
 * These tests run the chart helpers on inputs small enough to work out by hand and compare the
 * results, mostly exactly. The helpers cover UV and position bounds, UV moves, corner angles, hole
 * filling, validity checks and vertex masks. Charts are flat arrays: three indices per triangle,
 * two doubles per UV vertex and three per position, with separate index arrays for positions and
 * UVs. gridChart supplies the larger meshes, and the hole-filling tests pass its chart through
 * buildHalfedgeMesh first, because filling and the disc check both take that mesh. Several tests
 * reuse output variables, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "atlas/ChartChecks.h"
#include "atlas/ChartGeometry.h"
#include "atlas/HoleFilling.h"
#include "geometry/Halfedges.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The unused pair (100, 100) separates two kinds of bounds. chartUVBounds follows the corners and
// reports maxU 1, whereas uvBounds and chartUVExtent scan the whole UV array and report 100.
TEST(ChartGeometryTest, BoxesAndExtent) {
    tsn::Chart chart;
    chart.vertexIndices = {1, 2, 0};
    chart.uvIndices = {0, 2, 1};
    chart.uvs = {1, 2, -1, 5, 0, 0, 100, 100}; // the last pair is used by no corner
    tsn::UVBox box;
    tsn::chartUVBounds(chart, box);
    EXPECT_EQ(box.minU, -1);
    EXPECT_EQ(box.minV, 0);
    EXPECT_EQ(box.maxU, 1);
    EXPECT_EQ(box.maxV, 5);
    tsn::uvBounds(chart.uvs, box);
    EXPECT_EQ(box.maxU, 100);
    double minU = 7, maxU = 7, minV = 7, maxV = 7;
    ASSERT_TRUE(tsn::chartUVExtent(chart, minU, maxU, minV, maxV));
    EXPECT_EQ(minU, -1);
    EXPECT_EQ(maxV, 100);

    // With no corners the box comes back inverted, minimum DBL_MAX and maximum -DBL_MAX, so a
    // caller can't take it for a real extent. chartUVExtent signals the same case by returning
    // false and leaving its outputs alone.
    tsn::Chart empty;
    tsn::chartUVBounds(empty, box);
    EXPECT_EQ(box.minU, DBL_MAX);
    EXPECT_EQ(box.maxU, -DBL_MAX);
    // Reset to a marker value, since the successful call above left -1 here and an untouched
    // output could not be told from a rewritten one.
    minU = 7;
    EXPECT_FALSE(tsn::chartUVExtent(empty, minU, maxU, minV, maxV));
    EXPECT_EQ(minU, 7);

    // The three used positions are (0, 0, 0), (3, -1, 2) and (1, 4, -5). The box lists the three
    // minima first, then the three maxima.
    const tsn::DoubleVector positions{0, 0, 0, 3, -1, 2, 1, 4, -5};
    tsn::PositionBox pbox;
    tsn::chartPositionBounds(chart, positions, pbox);
    EXPECT_EQ(pbox, (tsn::PositionBox{0, -1, -5, 3, 4, 2}));
}

TEST(ChartGeometryTest, NormalisationTranslationRotation) {
    tsn::Chart chart;
    // The minimum corner (1, 1) moves to the origin and both axes are divided by the larger
    // extent, here 2 in u against 1 in v. That keeps the aspect ratio, so the last v becomes 0.5
    // and not 1.
    chart.uvs = {1, 1, 3, 1, 3, 2};
    tsn::normalizeChartUVs(chart);
    EXPECT_EQ(chart.uvs, (tsn::DoubleVector{0, 0, 1, 0, 1, 0.5}));

    chart.uvs = {2.5, -1, 2.5, -1};
    tsn::normalizeChartUVs(chart); // all coincide: moved only, no division by zero
    EXPECT_EQ(chart.uvs, (tsn::DoubleVector{0, 0, 0, 0}));

    tsn::DoubleVector uvs{1, 0, 0, 2};
    tsn::translateUVs(uvs, 0.5, -1);
    EXPECT_EQ(uvs, (tsn::DoubleVector{1.5, -1, 0.5, 1}));
    // A positive angle turns counter-clockwise about the origin: (x, y) goes to (-y, x) at a
    // quarter turn, so (0, 2) lands on (-2, 0). The cosine of kPi / 2 is not exactly zero in
    // doubles, hence the tolerance.
    uvs = {1, 0, 0, 2};
    tsn::rotateUVs(uvs, kPi / 2);
    EXPECT_NEAR(uvs[0], 0, 1e-15);
    EXPECT_NEAR(uvs[1], 1, 1e-15);
    EXPECT_NEAR(uvs[2], -2, 1e-15);
    EXPECT_NEAR(uvs[3], 0, 1e-15);
}

TEST(ChartGeometryTest, UVToPositionMapKeepsTheLaterCorner) {
    tsn::Chart chart;
    // UV vertex 0 is met at corner 0 with position 5 and again at corner 3 with position 8, and
    // the later one wins. UV vertex 1 meets position 6 both times.
    chart.vertexIndices = {5, 6, 7, 8, 6, 9};
    chart.uvIndices = {0, 1, 2, 0, 1, 3};
    chart.uvs.resize(10); // UV vertex 4 is used by no corner
    std::vector<std::uint64_t> map;
    tsn::uvToPositionMap(chart, map);
    EXPECT_EQ(map, (std::vector<std::uint64_t>{8, 6, 7, 9, tsn::kUnusedUVVertex}));
}

TEST(ChartGeometryTest, TriangleAnglesIncludingDegenerateEdges) {
    // When one edge collapses, the corner opposite it gets eps and the other two get h, which is
    // pi / 2 - eps / 2, so the three still sum to pi. When all three corners coincide, each gets
    // pi / 3.
    const double h = 1.5707963267943965, third = 1.0471975511965976, eps = 1e-12;
    // Vertex 0..2: a right triangle; 3 coincides with 0; 4 lies 1e-13 from 1.
    const tsn::DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1 + 1e-13, 0, 0};
    struct Case {
        std::size_t a, b, c;
        double alpha, beta, gamma;
    };
    const Case cases[] = {
        {0, 3, 1, h, h, eps},          // a = b
        {1, 0, 3, eps, h, h},          // b = c
        {0, 1, 3, h, eps, h},          // c = a
        {0, 3, 0, third, third, third}, // three coinciding vertices
        {1, 4, 1, third, third, third},
    };
    for (const Case& k : cases) {
        const auto angles = tsn::triangleAngles(positions, k.a, k.b, k.c);
        EXPECT_EQ(angles[0], k.alpha);
        EXPECT_EQ(angles[1], k.beta);
        EXPECT_EQ(angles[2], k.gamma);
    }
    // Vertex 0 holds the right angle and the two legs are equal, so the others are pi / 4.
    const auto right = tsn::triangleAngles(positions, 0, 1, 2);
    EXPECT_NEAR(right[0], kPi / 2, 1e-15);
    EXPECT_NEAR(right[1], kPi / 4, 1e-15);
    EXPECT_DOUBLE_EQ(right[0] + right[1] + right[2], kPi);
    // Collinear corners: clamped dot products keep the angles finite.
    const tsn::DoubleVector line{0, 0, 0, 1, 0, 0, 2, 0, 0};
    const auto flat = tsn::triangleAngles(line, 0, 1, 2);
    EXPECT_EQ(flat[0], 0.0);
    EXPECT_DOUBLE_EQ(flat[1], kPi);

    Eigen::VectorXd all;
    // Entry k is the angle at corner k of the index array. The second triangle lists the same
    // vertices backwards, so its right angle at vertex 0 moves to entry 5. An empty index array
    // shrinks the result to size 0.
    tsn::computeTriangleAngles(tsn::UIntVector{0, 1, 2, 2, 1, 0}, positions, all);
    ASSERT_EQ(all.size(), 6);
    EXPECT_EQ(all[0], right[0]);
    EXPECT_NEAR(all[5], right[0], 1e-15);
    tsn::computeTriangleAngles(tsn::UIntVector{}, positions, all);
    EXPECT_EQ(all.size(), 0);
}

// A 4 x 4 vertex grid (3 x 3 quads, 18 triangles) with the given quads left
// out, as a chart whose position and UV ids coincide.
tsn::Chart gridChart(const std::vector<int>& holes, tsn::DoubleVector& positions) {
    tsn::Chart chart;
    // Cleared first, so a caller can pass the same vector for several grids without old vertices
    // shifting the numbering.
    positions.clear();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            positions.push_back(x);
            positions.push_back(y);
            positions.push_back(0);
            chart.uvs.push_back(x);
            chart.uvs.push_back(y);
        }
    }
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            bool skip = false;
            // Quads are numbered row by row, x + 3 * y, so 4 is the centre one at x = 1, y = 1.
            for (int q : holes) skip = skip || q == x + 3 * y;
            if (skip) continue;
            // Vertex rows are four wide, unlike the quad rows. The centre quad starts at v = 5 and
            // would give triangles 5, 6, 10 and 5, 10, 9, both wound the same way.
            const std::uint32_t v = static_cast<std::uint32_t>(x + 4 * y);
            for (std::uint32_t i : {v, v + 1, v + 5, v, v + 5, v + 4}) chart.uvIndices.push_back(i);
        }
    }
    chart.vertexIndices = chart.uvIndices;
    return chart;
}

TEST(HoleFillingTest, EveryLoopButTheLongestIsClosed) {
    tsn::DoubleVector positions;
    tsn::Chart chart = gridChart({4}, positions); // the centre quad is a hole
    tsn::HalfedgeMesh mesh;
    ASSERT_TRUE(tsn::buildHalfedgeMesh(chart.uvIndices, chart.uvs.size() / 2, mesh).ok());
    // The outer border has 12 edges and the hole has 4, so the hole is the one to be filled.
    ASSERT_EQ(mesh.boundaryLoops.size(), 2u);
    EXPECT_FALSE(tsn::isDiscChart(chart, mesh));
    const std::size_t triangles = chart.uvIndices.size() / 3;
    tsn::fillChartHoles(chart, positions, mesh);
    // Filling adds one centre vertex and one triangle per loop edge. The 16 vertices become 17,
    // giving 34 UV values and 51 position values. The new position is the mean of the loop's
    // corners, (1.5, 1.5), while the new u is simply 0, so the UVs still need an unwrap
    // afterwards.
    EXPECT_EQ(chart.uvIndices.size() / 3, triangles + 4);
    EXPECT_EQ(chart.vertexIndices, chart.uvIndices);
    ASSERT_EQ(chart.uvs.size(), 34u);
    EXPECT_EQ(positions.size(), 51u);
    EXPECT_DOUBLE_EQ(positions[48], 1.5);
    EXPECT_DOUBLE_EQ(positions[49], 1.5);
    EXPECT_EQ(chart.uvs[32], 0.0);
    // The filled chart is a consistently wound disc.
    tsn::HalfedgeMesh filled;
    ASSERT_TRUE(tsn::buildHalfedgeMesh(chart.uvIndices, chart.uvs.size() / 2, filled).ok());
    EXPECT_TRUE(tsn::isDiscChart(chart, filled));

    // A single loop changes nothing.
    tsn::Chart disc = gridChart({}, positions);
    const tsn::Chart before = disc;
    tsn::HalfedgeMesh discMesh;
    ASSERT_TRUE(tsn::buildHalfedgeMesh(disc.uvIndices, disc.uvs.size() / 2, discMesh).ok());
    EXPECT_TRUE(tsn::isDiscChart(disc, discMesh));
    tsn::fillChartHoles(disc, positions, discMesh);
    EXPECT_EQ(disc.uvIndices, before.uvIndices);
    EXPECT_EQ(disc.uvs, before.uvs);
}

TEST(HoleFillingTest, OfTwoEqualLoopsTheSecondIsFilled) {
    // Two separate triangles: two loops of equal length.
    tsn::Chart chart;
    chart.uvIndices = {0, 1, 2, 3, 4, 5};
    chart.vertexIndices = chart.uvIndices;
    chart.uvs.resize(12);
    tsn::DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 0, 0, 6, 0, 0, 5, 1, 0};
    tsn::HalfedgeMesh mesh;
    ASSERT_TRUE(tsn::buildHalfedgeMesh(chart.uvIndices, 6, mesh).ok());
    tsn::fillChartHoles(chart, positions, mesh);
    // The fan over the second loop adds three triangles, 6 + 9 = 15 indices. Its centre takes the
    // next free index, 6, and x = (5 + 6 + 5) / 3.
    ASSERT_EQ(chart.uvIndices.size(), 15u);
    for (std::size_t k = 6; k < 15; ++k) {
        EXPECT_TRUE(chart.uvIndices[k] >= 3) << "the first triangle's loop stays open";
    }
    EXPECT_EQ(chart.uvIndices[8], 6u);
    EXPECT_NEAR(positions[18], 16.0 / 3.0, 1e-15);
}

TEST(ChartChecksTest, ValidityAndMasks) {
    EXPECT_TRUE(tsn::allFinite({}));
    EXPECT_FALSE(tsn::allFinite({1.0, std::nan("")}));
    EXPECT_FALSE(tsn::allFinite({1.0, HUGE_VAL}));
    EXPECT_TRUE(tsn::indicesBelow({0, 1, 2}, 3));
    EXPECT_FALSE(tsn::indicesBelow({0, 1, 3}, 3));

    tsn::Chart chart;
    chart.vertexIndices = {0, 1, 2};
    chart.uvIndices = {0, 1, 2};
    chart.uvs = {0, 0, 1, 0, 0, 1};
    EXPECT_TRUE(tsn::isChartValid(chart, 3));
    // The second argument is the number of position vertices, so index 2 is out of range when it
    // is 2. UV indices are checked against the chart's own three UV pairs instead.
    EXPECT_FALSE(tsn::isChartValid(chart, 2));
    chart.uvIndices = {0, 1, 3};
    EXPECT_FALSE(tsn::isChartValid(chart, 3));
    chart.uvIndices = {0, 1, 2};
    chart.uvs[5] = std::nan("");
    EXPECT_FALSE(tsn::isChartValid(chart, 3));
    chart.uvs[5] = 1;

    tsn::ChartList list;
    list.create();
    list.append(tsn::Chart::create(chart.vertexIndices, chart.uvIndices, chart.uvs));
    EXPECT_TRUE(tsn::areChartsValid(list, 3));
    // A single null entry makes the whole list invalid.
    list.append(nullptr);
    EXPECT_FALSE(tsn::areChartsValid(list, 3));

    std::vector<bool> mask;
    // usedVertexMask sizes the mask and accepts repeated indices. markUsedVertices then adds to
    // the mask without clearing it, so vertices 0 and 3 stay marked.
    tsn::usedVertexMask(mask, 5, {0, 3, 3});
    EXPECT_EQ(mask, (std::vector<bool>{true, false, false, true, false}));
    tsn::markUsedVertices(mask, {4});
    EXPECT_EQ(mask, (std::vector<bool>{true, false, false, true, true}));

    tsn::DoubleVector positions;
    tsn::Chart grid = gridChart({}, positions);
    // The mask still holds five entries from above and is resized to the chart's 16 UV vertices.
    // Only those with x and y both 1 or 2 lie off the border.
    tsn::chartBorderVertexMask(grid, mask);
    ASSERT_EQ(mask.size(), 16u);
    for (std::size_t v = 0; v < 16; ++v) {
        const bool interior = v == 5 || v == 6 || v == 9 || v == 10;
        EXPECT_EQ(mask[v], !interior) << v;
    }
}

TEST(ChartChecksTest, RemovingAndGatheringMarkedVertices) {
    const std::vector<bool> mask{true, false, true, false, true};
    tsn::DoubleVector positions{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    tsn::DoubleVector uvs{0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    tsn::UIntVector indices{0, 2, 4, 4, 2, 0};
    // True means keep. Vertices 0, 2 and 4 close up to 0, 1 and 2, and the indices are renumbered
    // to match.
    tsn::removeUnusedVertices(mask, &positions, &uvs, indices);
    EXPECT_EQ(positions, (tsn::DoubleVector{0, 0, 0, 2, 2, 2, 4, 4, 4}));
    EXPECT_EQ(uvs, (tsn::DoubleVector{0, 0, 2, 2, 4, 4}));
    EXPECT_EQ(indices, (tsn::UIntVector{0, 1, 2, 2, 1, 0}));

    tsn::UIntVector untouched{0, 1, 2};
    // Either coordinate array may be null when there is nothing of that kind to compact.
    tsn::removeUnusedVertices({true, true, true}, nullptr, nullptr, untouched);
    EXPECT_EQ(untouched, (tsn::UIntVector{0, 1, 2}));

    // The old contents must be replaced, not appended to.
    tsn::DoubleVector gathered{9, 9};
    tsn::gatherMarkedUVs({0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, mask, gathered);
    EXPECT_EQ(gathered, (tsn::DoubleVector{0, 0, 2, 2, 4, 4}));
}

} // namespace
