/*
 * Checks an unwrapping that lays a chart's outer border on the circle of radius 0.5 about (0.5,
 * 0.5) and solves for the vertices inside. Each test builds a small mesh, copies its triangles
 * into a chart, calls unwrapChartFixedBoundary and inspects the UVs or the status. Expected
 * positions are worked out again from the 3-D mesh, by arc length for border vertices and by mean
 * value weights for an interior one. Further tests cover orientation, holes and failures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestMeshes.h"
#include "atlas/FixedBoundary.h"
#include "atlas/Segmentation.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Gives twice the signed area of UV triangle t, positive when its corners run counter-clockwise:
// (0, 0), (1, 0), (0, 1) gives 1. Callers look at the sign, so the factor of two does not matter.
double fixedSignedArea(const tsn::Chart& chart, std::size_t t) {
    const double* p[3];
    for (std::size_t k = 0; k < 3; ++k) p[k] = chart.uvs.data() + 2 * chart.uvIndices[3 * t + k];
    return (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
}

// Leaves the UV indices and UVs empty; tests that compare them with their state on entry call
// initChartUVIndices first.
tsn::Chart fixedChartOf(const atlastest::TestMesh& mesh) {
    tsn::Chart chart;
    chart.vertexIndices = mesh.indices;
    return chart;
}

TEST(FixedBoundaryTest, SingleTriangleLandsOnTheCircleByArcLength) {
    atlastest::TestMesh mesh;
    mesh.indices = {0, 1, 2};
    mesh.positions = {0, 0, 0, 3, 0, 0, 0, 4, 0}; // sides 3, 5, 4
    tsn::Chart chart = fixedChartOf(mesh);
    ASSERT_EQ(tsn::unwrapChartFixedBoundary(chart, mesh.positions, nullptr).code(), 0);
    ASSERT_EQ(chart.uvs.size(), 6u);
    std::vector<double> angles;
    for (std::size_t i = 0; i < 3; ++i) {
        const double du = chart.uvs[2 * i] - 0.5, dv = chart.uvs[2 * i + 1] - 0.5;
        EXPECT_NEAR(std::hypot(du, dv), 0.5, 1e-12);
        double a = std::atan2(dv, -du); // the angle theta of b = (0.5 - 0.5 cos, 0.5 + 0.5 sin)
        // The point (0, 0.5) comes out as 0, or next to it through rounding; adding a full turn
        // moves it to 2 pi, so the start vertex sorts last.
        if (a <= 1e-9) a += kTwoPi;
        angles.push_back(a);
    }
    // Some vertex sits at theta = 2 pi, the point (0, 0.5); the arcs between
    // consecutive vertices are 2 pi times the side lengths over 12.
    std::vector<double> sorted = angles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[2], kTwoPi, 1e-9);
    // Theta 0 and 2 pi are the same point, so the smallest angle is itself the arc from the start
    // vertex to its neighbour.
    std::vector<double> arcs{sorted[0], sorted[1] - sorted[0], sorted[2] - sorted[1]};
    // Sorting makes the check independent of which vertex starts and which way the border is
    // walked; sides 3, 4 and 5 give pi / 2, 2 pi / 3 and 5 pi / 6.
    std::sort(arcs.begin(), arcs.end());
    EXPECT_NEAR(arcs[0], kTwoPi * 3 / 12, 1e-9);
    EXPECT_NEAR(arcs[1], kTwoPi * 4 / 12, 1e-9);
    EXPECT_NEAR(arcs[2], kTwoPi * 5 / 12, 1e-9);
}

TEST(FixedBoundaryTest, InteriorVertexAtTheMeanValuePoint) {
    // Vertex 0 raised above an irregular ring of five vertices.
    atlastest::TestMesh mesh;
    mesh.positions = {0.1, -0.05, 0.3};
    const double radii[5] = {1.0, 1.4, 0.8, 1.2, 0.9};
    for (int i = 0; i < 5; ++i) {
        // The added 0.1 * i makes the spacing uneven but keeps the ring in order: the last angle
        // is about 5.03 + 0.4 = 5.43, still below 2 pi.
        const double a = kTwoPi * i / 5 + 0.1 * i;
        mesh.positions.push_back(radii[i] * std::cos(a));
        mesh.positions.push_back(radii[i] * std::sin(a));
        mesh.positions.push_back(0.0);
    }
    for (std::uint32_t i = 0; i < 5; ++i) {
        for (std::uint32_t v : {0u, 1 + i, 1 + (i + 1) % 5}) mesh.indices.push_back(v);
    }
    tsn::Chart chart = fixedChartOf(mesh);
    ASSERT_EQ(tsn::unwrapChartFixedBoundary(chart, mesh.positions, nullptr).code(), 0);

    auto p = [&](std::size_t v) {
        return std::array<double, 3>{mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]};
    };
    auto angle = [&](std::size_t o, std::size_t a, std::size_t b) {
        const auto po = p(o), pa = p(a), pb = p(b);
        double d = 0, la = 0, lb = 0;
        for (int j = 0; j < 3; ++j) {
            d += (pa[j] - po[j]) * (pb[j] - po[j]);
            la += (pa[j] - po[j]) * (pa[j] - po[j]);
            lb += (pb[j] - po[j]) * (pb[j] - po[j]);
        }
        return std::acos(d / std::sqrt(la * lb));
    };
    double su = 0, sv = 0, sw = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::size_t j = 1 + i, next = 1 + (i + 1) % 5, prev = 1 + (i + 4) % 5;
        const auto pj = p(j), p0 = p(0);
        const double l = std::sqrt((pj[0] - p0[0]) * (pj[0] - p0[0]) + (pj[1] - p0[1]) * (pj[1] - p0[1]) +
                                   (pj[2] - p0[2]) * (pj[2] - p0[2]));
        // Mean value weight of ring vertex j: the half-angle tangents of the two triangles sharing
        // edge 0-j, over the 3-D length of that edge. Dividing by sw below cancels any common
        // factor in the weights.
        const double w = (std::tan(angle(0, j, next) / 2) + std::tan(angle(0, j, prev) / 2)) / l;
        su += w * chart.uvs[2 * j];
        sv += w * chart.uvs[2 * j + 1];
        sw += w;
    }
    EXPECT_NEAR(chart.uvs[0], su / sw, 1e-12);
    EXPECT_NEAR(chart.uvs[1], sv / sw, 1e-12);
    for (std::size_t t = 0; t < 5; ++t) EXPECT_GT(fixedSignedArea(chart, t), 0.0); // counter-clockwise like the chart in 3-D
}

TEST(FixedBoundaryTest, HoleIsFilledForTheSolveOnly) {
    // 4 x 4 quads with the four centre quads missing: two loops.
    atlastest::TestMesh grid = atlastest::quadGrid(4, 4);
    atlastest::TestMesh mesh;
    mesh.positions = grid.positions;
    for (std::size_t q = 0; q < 16; ++q) {
        const std::size_t x = q % 4, y = q / 4;
        if ((x == 1 || x == 2) && (y == 1 || y == 2)) continue;
        for (std::size_t k = 0; k < 6; ++k) mesh.indices.push_back(grid.indices[6 * q + k]);
    }
    tsn::Chart chart = fixedChartOf(mesh);
    tsn::initChartUVIndices(chart);
    const tsn::Chart entry = chart;
    tsn::HalfedgeMesh halfedges;
    ASSERT_EQ(tsn::unwrapChartFixedBoundary(chart, mesh.positions, &halfedges).code(), 0);
    EXPECT_EQ(halfedges.boundaryLoops.size(), 2u);
    // Triangles that close the hole for the solve must not stay in the chart, and its numbering
    // must survive the call.
    EXPECT_EQ(chart.vertexIndices, entry.vertexIndices);
    EXPECT_EQ(chart.uvIndices, entry.uvIndices);
    ASSERT_EQ(chart.uvs.size(), entry.uvs.size());
    // The hole's rim (mesh vertices 6, 7, 8, 11, 13, 16, 17, 18) lies inside the disc.
    for (std::uint32_t v : {6u, 7u, 8u, 11u, 13u, 16u, 17u, 18u}) {
        // Leaving out vertex 12 shifts the later ones down by one: vertex 13 has UV index 12,
        // while vertex 11 keeps 11.
        const std::size_t i = v - (v > 12 ? 1 : 0); // vertex 12, the centre, is unused
        // The circle has radius 0.5, so a rim vertex pinned to it like the outer border would fail
        // here.
        EXPECT_LT(std::hypot(chart.uvs[2 * i] - 0.5, chart.uvs[2 * i + 1] - 0.5), 0.45) << v;
    }
    for (std::size_t t = 0; t < chart.uvIndices.size() / 3; ++t) EXPECT_GT(fixedSignedArea(chart, t), 0.0) << t;
}

TEST(FixedBoundaryTest, FailuresLeaveTheChartAsOnEntry) {
    struct Case {
        const char* name;
        atlastest::TestMesh mesh;
        int code;
    };
    atlastest::TestMesh collapsed = atlastest::quadGrid(2, 2);
    for (double& x : collapsed.positions) x = 0.25; // zero boundary length
    atlastest::TestMesh nanGrid = atlastest::quadGrid(2, 2);
    for (double& x : nanGrid.positions) x = std::nan("");
    atlastest::TestMesh fin;
    // Three triangles meet at edge 0-1 and two of them run along it in the same direction, so the
    // edge cannot be paired into two opposite halfedges.
    fin.indices = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    fin.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1};
    const Case cases[] = {
        {"closed cube", atlastest::cube(), 1},
        {"zero boundary length", collapsed, 1},
        {"NaN positions", nanGrid, 1},
        {"non-manifold fin", fin, 1},
    };
    for (const Case& c : cases) {
        tsn::Chart chart = fixedChartOf(c.mesh);
        tsn::initChartUVIndices(chart);
        // Distinct values that doubles hold exactly let the comparison below catch even a partial
        // write.
        for (std::size_t i = 0; i < chart.uvs.size(); ++i) chart.uvs[i] = 0.125 * static_cast<double>(i);
        const tsn::Chart entry = chart;
        const tsn::Status status = tsn::unwrapChartFixedBoundary(chart, c.mesh.positions, nullptr);
        EXPECT_EQ(status.code(), c.code) << c.name;
        EXPECT_STREQ(status.message(), "") << c.name;
        EXPECT_EQ(chart.uvs, entry.uvs) << c.name;
        EXPECT_EQ(chart.uvIndices, entry.uvIndices) << c.name;
        EXPECT_EQ(chart.vertexIndices, entry.vertexIndices) << c.name;
    }
}

TEST(FixedBoundaryTest, DiscGridHasNoFlips) {
    const atlastest::TestMesh mesh = atlastest::tube(12, 4, 1.0, 2.0);
    // Cut the tube open along one column of quads: drop quad column 0.
    atlastest::TestMesh open;
    open.positions = mesh.positions;
    for (std::size_t q = 0; q < mesh.indices.size() / 6; ++q) {
        if (q % 12 == 0) continue;
        for (std::size_t k = 0; k < 6; ++k) open.indices.push_back(mesh.indices[6 * q + k]);
    }
    tsn::Chart chart = fixedChartOf(open);
    ASSERT_EQ(tsn::unwrapChartFixedBoundary(chart, open.positions, nullptr).code(), 0);
    for (std::size_t t = 0; t < chart.uvIndices.size() / 3; ++t) EXPECT_GT(fixedSignedArea(chart, t), 0.0) << t;
    for (double x : chart.uvs) {
        // The disc reaches 0 and 1 on both axes, so border vertices may overshoot by rounding.
        EXPECT_GE(x, -1e-12);
        EXPECT_LE(x, 1 + 1e-12);
    }
}

} // namespace
