/*
 * Flattens small charts and compares the resulting UVs with the 3D geometry they came from.
 * refineIsometric starts from the map already in chart.uvs and improves it in place, while
 * unwrapIsometric first makes its own start map. On success the UVs are shifted and scaled into
 * the unit square, so the tests compare ratios or divide by a known extent, and the index arrays
 * must stay as they were. Bad indices or a failed start map return code 1, whereas numerically
 * degenerate input returns ok, logs a warning and keeps the start map.
 */
#include "atlas/IsometricUnwrap.h"

#include "AtlasFixtures.h"
#include "AtlasTestLog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tsn {
namespace {

double uvDistance(const Chart& chart, std::uint32_t a, std::uint32_t b) {
    return std::hypot(chart.uvs[2 * a] - chart.uvs[2 * b], chart.uvs[2 * a + 1] - chart.uvs[2 * b + 1]);
}

// An n x n grid of unit squares bent into a gentle bump, with a start map
// that squashes and bends it, so the iterations have work to do.
struct Grid {
    // Three doubles per vertex. The builders number positions and UVs alike, so one index reaches
    // the same corner in both arrays.
    DoubleVector positions;
    Chart chart;
};

// The grid has (n + 1) x (n + 1) vertices, row by row and centred on the origin. Size scales only
// the positions, and a height of 0 gives a flat sheet. The start map halves y and adds a parabola
// in x, which distorts the triangles without turning one over: each keeps a positive signed area.
Grid bumpGrid(int n, double height, double size) {
    Grid grid;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double x = i - n / 2.0, y = j - n / 2.0;
            grid.positions.push_back(size * x);
            grid.positions.push_back(size * y);
            grid.positions.push_back(size * height * std::exp(-(x * x + y * y) / n));
            grid.chart.uvs.push_back(x);
            grid.chart.uvs.push_back(0.5 * y + 0.1 * x * x);
        }
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // Corners of the cell, with c and d one row above a and b. For n = 6, i = 2 and j = 1
            // this gives a = 9, b = 10, c = 16 and d = 17. Both triangles share the diagonal a-d
            // and run counter-clockwise.
            const std::uint32_t a = static_cast<std::uint32_t>(j * (n + 1) + i), b = a + 1,
                                c = a + static_cast<std::uint32_t>(n) + 1, d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) {
                grid.chart.vertexIndices.push_back(v);
                grid.chart.uvIndices.push_back(v);
            }
        }
    }
    return grid;
}

TEST(RefineIsometric, OneTriangleBecomesARigidCopyScaledToSideOne) {
    Chart chart;
    chart.vertexIndices = {0, 1, 2};
    chart.uvIndices = {0, 1, 2};
    chart.uvs = {0.0, 0.0, 1.0, 0.0, 0.3, 0.2};
    const DoubleVector positions{0, 0, 0, 3, 0, 1, 1, 2, 0};
    IsometricRun run;
    ASSERT_TRUE(refineIsometric(chart, positions, nullptr, 0.0, &run).ok());
    EXPECT_EQ(run.iterations, 2);
    // A single triangle can be laid flat without distortion, so only rounding is left in the
    // energy.
    EXPECT_NEAR(run.energy, 0.0, 1e-20);
    EXPECT_EQ(chart.scale, 0.0);
    const double ab = std::sqrt(10.0), bc = std::sqrt(9.0), ca = std::sqrt(5.0);
    // The first edge fixes the scale factor and the other two must agree with it, which proves the
    // same shape at one common scale. Lengths alone would not tell a mirrored copy apart.
    const double unit = uvDistance(chart, 0, 1) / ab;
    EXPECT_NEAR(uvDistance(chart, 1, 2) / bc, unit, 1e-12);
    EXPECT_NEAR(uvDistance(chart, 2, 0) / ca, unit, 1e-12);
    double minU = 1e9, maxU = -1e9, minV = 1e9, maxV = -1e9;
    for (int i = 0; i < 3; ++i) {
        minU = std::min(minU, chart.uvs[2 * i]);
        maxU = std::max(maxU, chart.uvs[2 * i]);
        minV = std::min(minV, chart.uvs[2 * i + 1]);
        maxV = std::max(maxV, chart.uvs[2 * i + 1]);
    }
    EXPECT_DOUBLE_EQ(minU, 0.0);
    EXPECT_DOUBLE_EQ(minV, 0.0);
    // One factor scales both axes, so only the longer extent has to reach 1; the shorter one may
    // end below it.
    EXPECT_DOUBLE_EQ(std::max(maxU, maxV), 1.0);
}

TEST(RefineIsometric, FlatGridComesOutUndistortedWithTheIndexArraysKept) {
    Grid grid = bumpGrid(6, 0.0, 1.0);
    const UIntVector uvIndices = grid.chart.uvIndices;
    const std::size_t uvCount = grid.chart.uvs.size();
    IsometricRun run;
    ASSERT_TRUE(refineIsometric(grid.chart, grid.positions, nullptr, 0.0, &run).ok());
    EXPECT_GT(run.iterations, 2);
    // Staying under 1024, the iteration cap, shows that the run converged and was not cut off.
    EXPECT_LT(run.iterations, 1024);
    EXPECT_EQ(grid.chart.uvIndices, uvIndices);
    EXPECT_EQ(grid.chart.uvs.size(), uvCount);
    // Every edge keeps its length, over the extent of 6.
    for (std::size_t k = 0; k < grid.chart.uvIndices.size(); ++k) {
        const std::uint32_t a = grid.chart.uvIndices[k];
        // The next corner within the same triangle, wrapping at the third: k = 3 leads to 4, but k
        // = 5 leads back to 3.
        const std::uint32_t b = grid.chart.uvIndices[k % 3 == 2 ? k - 2 : k + 1];
        // The height is 0 here, so x and y alone give the true edge length.
        const double length = std::hypot(grid.positions[3 * a] - grid.positions[3 * b],
                                         grid.positions[3 * a + 1] - grid.positions[3 * b + 1]);
        // Dividing by 6 also demands that the sheet lies along the axes: turned by 45 degrees its
        // extent would be 6 times the root of 2 and every edge would come out shorter. A unit edge
        // is expected at 1/6, a diagonal at about 0.236.
        EXPECT_NEAR(uvDistance(grid.chart, a, b), length / 6, 1e-3);
    }
}

TEST(RefineIsometric, WeightsAndScale) {
    struct Case {
        const char* name;
        bool weights;
        double factor;
        double scaleIn;
        double energyRatio; // against the unweighted run
        double scaleRatio;  // scale out / extent in model units
        double uvTolerance; // the smaller problem stops at another iteration
    };
    // The energy goes with the square of length, so edges at a quarter give 0.25 x 0.25 = 0.0625.
    // The second row leaves out its last member, which is therefore 0, and its UVs must match the
    // reference exactly, as in the third row.
    const Case cases[] = {
        {"weights with factor 0 shrink every edge to a quarter", true, 0.0, 0.0, 0.0625, 0.0, 1e-2},
        {"factor > 0 with scale 0 records the extent", false, 1.0, 0.0, 1.0, 1.0},
        {"factor > 0 with scale 2 doubles the extent", false, 1.0, 2.0, 1.0, 2.0, 0.0},
    };
    Grid reference = bumpGrid(5, 2.0, 1.0);
    IsometricRun plain;
    ASSERT_TRUE(refineIsometric(reference.chart, reference.positions, nullptr, 0.0, &plain).ok());
    // This energy is the divisor below. A bump cannot be flattened without distortion, so a value
    // near zero would mean that the reference run is wrong.
    ASSERT_GT(plain.energy, 1e-3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Grid grid = bumpGrid(5, 2.0, 1.0);
        grid.chart.scale = c.scaleIn;
        // One equal weight per vertex, 36 for this grid. Being uniform, the weights change the
        // size of the result but not its shape, so the normalised UVs stay comparable with the
        // reference.
        const DoubleVector weights(grid.positions.size() / 3, 17.0);
        IsometricRun run;
        ASSERT_TRUE(refineIsometric(grid.chart, grid.positions, c.weights ? &weights : nullptr, c.factor, &run).ok());
        EXPECT_NEAR(run.energy / plain.energy, c.energyRatio, 0.02 * c.energyRatio);
        if (c.scaleRatio == 0.0) {
            EXPECT_EQ(grid.chart.scale, 0.0);
        } else {
            // The unnormalised extent is about the grid's flattened size.
            EXPECT_GT(grid.chart.scale, c.scaleRatio * 5.0);
            EXPECT_LT(grid.chart.scale, c.scaleRatio * 7.0);
        }
        for (std::size_t k = 0; k < grid.chart.uvs.size(); ++k) {
            EXPECT_NEAR(grid.chart.uvs[k], reference.chart.uvs[k], c.uvTolerance);
        }
    }
}

// A flat strip of 2 x length unit squares (times size) whose start map bends
// it into an arc of 3 rad: the iterations unbend it slowly.
Grid bentStrip(int length, double size) {
    // The three rows lie on arcs of radius 10, 11 and 12. Size does not enter the start map, so
    // runs of different size begin from identical UVs and differ only in the lengths they aim for.
    Grid grid;
    for (int j = 0; j <= 2; ++j) {
        for (int i = 0; i <= length; ++i) {
            grid.positions.push_back(size * i);
            grid.positions.push_back(size * j);
            grid.positions.push_back(0.0);
            const double angle = 3.0 * i / length;
            grid.chart.uvs.push_back((10.0 + j) * std::cos(angle));
            grid.chart.uvs.push_back((10.0 + j) * std::sin(angle));
        }
    }
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < length; ++i) {
            const std::uint32_t a = static_cast<std::uint32_t>(j * (length + 1) + i), b = a + 1,
                                c = a + static_cast<std::uint32_t>(length) + 1, d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) {
                grid.chart.vertexIndices.push_back(v);
                grid.chart.uvIndices.push_back(v);
            }
        }
    }
    return grid;
}

TEST(RefineIsometric, IterationsStopAtTheCapWhileTheEnergyStillFalls) {
    // At unit size the energy change falls below the tolerance after some
    // hundreds of iterations; a thousand times larger, the energy is a
    // million times larger and its change stays above the tolerance past
    // the cap of 1,024 iterations.
    struct Case {
        double size;
        bool capped;
    };
    for (const Case& c : {Case{1.0, false}, Case{1000.0, true}}) {
        SCOPED_TRACE(c.size);
        Grid grid = bentStrip(40, c.size);
        IsometricRun run;
        ASSERT_TRUE(refineIsometric(grid.chart, grid.positions, nullptr, 0.0, &run).ok());
        if (c.capped) {
            EXPECT_EQ(run.iterations, 1024);
        } else {
            EXPECT_GT(run.iterations, 100);
            EXPECT_LT(run.iterations, 1024);
        }
        // Stopping at the cap is no failure: the status is ok and the UVs are still normalised.
        for (double value : grid.chart.uvs) {
            ASSERT_GE(value, 0.0);
            ASSERT_LE(value, 1.0);
        }
    }
}

TEST(RefineIsometric, AZeroEdgeIsLengthenedToATenMillionthOfThePerimeter) {
    // Positions 0 and 1 coincide: the triangle is flattened with sides
    // 2e-7, 1 and 1 and comes out as a rigid copy of that sliver.
    Chart chart;
    chart.vertexIndices = {0, 1, 2};
    chart.uvIndices = {0, 1, 2};
    chart.uvs = {0.0, 0.0, 1.0, 0.0, 0.5, 1.0};
    const DoubleVector positions{0, 0, 0, 0, 0, 0, 0, 1, 0};
    ASSERT_TRUE(refineIsometric(chart, positions, nullptr, 0.0).ok());
    for (double value : chart.uvs) ASSERT_TRUE(std::isfinite(value));
    const double side = uvDistance(chart, 1, 2);
    EXPECT_NEAR(uvDistance(chart, 2, 0), side, 1e-9);
    // The perimeter is 0 + 1 + 1 = 2, and a ten-millionth of it is 2e-7. Dividing by a long side
    // removes the normalisation, and the tolerance is far below the sliver's width, so a collapsed
    // edge would not pass.
    EXPECT_NEAR(uvDistance(chart, 0, 1) / side, 2e-7, 1e-12);
}

TEST(RefineIsometric, DegenerateInputsKeepTheStartMap) {
    struct Case {
        const char* name;
        DoubleVector positions;
        UIntVector uvIndices;
        std::size_t uvCount;
        const char* warning;
    };
    const double nan = std::nan("");
    // The first case spoils the geometry itself. In the second, the fourth UV vertex has no
    // triangle to tie it to the others, so nothing determines its place and the linear system
    // cannot be factorised.
    const Case cases[] = {
        {"position not a number", {0, 0, 0, 1, 0, 0, nan, 1, 0}, {0, 1, 2}, 3,
         "WARNING: Unwrapped result degenerated; keeping the fixed-boundary layout.\n"},
        {"UV vertex used by no triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, 4,
         "WARNING: Factorization unsuccessful. Unwrapped result may contain large stretch.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CapturedCoreLog log(4);
        Chart chart;
        chart.vertexIndices = {0, 1, 2};
        chart.uvIndices = c.uvIndices;
        // Squares keep the three corners off one line: (0, 0.1), (0.4, 0.9) and (1.6, 2.5). Values
        // growing linearly with i would give a start triangle without area.
        for (std::size_t i = 0; i < 2 * c.uvCount; ++i) chart.uvs.push_back(0.1 * static_cast<double>(i * i));
        const DoubleVector startMap = chart.uvs;
        chart.scale = 3.0;
        // The factor is above 0, so a successful run would have multiplied the scale by the
        // extent. Finding 3 afterwards shows that the scale is left alone together with the UVs.
        EXPECT_TRUE(refineIsometric(chart, c.positions, nullptr, 1.0).ok());
        EXPECT_EQ(chart.uvs, startMap);
        EXPECT_EQ(chart.scale, 3.0);
        EXPECT_EQ(log.warnings(), c.warning);
    }
}

TEST(RefineIsometric, OutOfRangeIndicesAreRefused) {
    Chart chart;
    // Nine coordinates make three positions, so vertex index 5 is past the end although the UV
    // indices are valid. Unlike degenerate geometry, this is an error status, and the UVs must
    // still be untouched.
    chart.vertexIndices = {0, 1, 5};
    chart.uvIndices = {0, 1, 2};
    chart.uvs = {0, 0, 1, 0, 0, 1};
    const DoubleVector before = chart.uvs;
    EXPECT_EQ(refineIsometric(chart, DoubleVector(9, 0.0), nullptr, 0.0).code(), 1);
    EXPECT_EQ(chart.uvs, before);
}

TEST(UnwrapIsometric, CapsComeOutNearlyIsometricWithoutFlips) {
    struct Case {
        const char* name;
        double holeRadius;
    };
    for (const Case& c : {Case{"disc", 0.0}, Case{"annulus", 0.3}}) {
        SCOPED_TRACE(c.name);
        test::MeshChart mesh = test::sphereGrid(16, 1.2, 0.01, c.holeRadius, 3);
        // A full copy taken before the call, since the chart is changed in place. The annulus has
        // a second boundary round its hole, which must not cost it its indices or UV count.
        const Chart before = mesh.chart;
        ASSERT_TRUE(unwrapIsometric(mesh.chart, mesh.positions, nullptr, 0.0).ok());
        EXPECT_EQ(mesh.chart.vertexIndices, before.vertexIndices);
        EXPECT_EQ(mesh.chart.uvIndices, before.uvIndices);
        EXPECT_EQ(mesh.chart.uvs.size(), before.uvs.size());
        const test::Distortion d = test::measureDistortion(mesh.chart, mesh.positions);
        EXPECT_EQ(d.flipped, 0u);
        EXPECT_LT(d.meanLogArea, 0.1);
        for (double value : mesh.chart.uvs) {
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1.0);
        }
    }
}

TEST(UnwrapIsometric, FailedStartMapReturnsItsCodeWithTheMessage) {
    // A closed tetrahedron has no boundary for the start map.
    Chart chart;
    // Each of the six edges is shared by two of the four faces, which leaves the surface closed.
    // The equal UVs of 0.25 serve as a marker: finding them again shows that the failed call wrote
    // nothing to them.
    chart.vertexIndices = {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3};
    chart.uvIndices = chart.vertexIndices;
    chart.uvs = DoubleVector(8, 0.25);
    const DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Status status = unwrapIsometric(chart, positions, nullptr, 0.0);
    EXPECT_EQ(status.code(), 1);
    EXPECT_STREQ(status.message(), "Unwrapping unsuccessful. Is the input manifold?");
    EXPECT_EQ(chart.uvs, DoubleVector(8, 0.25));
}

} // namespace
} // namespace tsn
