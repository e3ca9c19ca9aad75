/*
 * These tests run the fast conformal unwrap on a triangle with a known answer, on a curved chart
 * with a hole and on inputs it must refuse. Each mesh becomes a chart through chartOf, is
 * unwrapped against its positions, and is then compared with the expected UVs or with a copy taken
 * on entry. A failure is reported through the status code and must leave the chart's UVs as they
 * were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "TestMeshes.h"
#include "atlas/ChartChecks.h"
#include "atlas/FastConformal.h"
#include "atlas/OverlapChecks.h"
#include "atlas/Segmentation.h"
#include "base/CoreServices.h"

namespace {

tsn::Chart chartOf(const atlastest::TestMesh& mesh) {
    tsn::Chart chart;
    chart.vertexIndices = mesh.indices;
    tsn::initChartUVIndices(chart);
    return chart;
}

// Vertices 1 and 2 land on (0, 1) and (0, 0), one unit apart. Vertex 0 at (-0.5, 0.5) is then
// equally far from both with a right angle between them, which is the input's shape scaled by 1 /
// sqrt(2).
TEST(FastConformalTest, RightTriangleLandsOnThePinnedLayout) {
    atlastest::TestMesh mesh;
    mesh.indices = {0, 1, 2};
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    tsn::Chart chart = chartOf(mesh);
    ASSERT_EQ(tsn::unwrapChartFastConformal(chart, mesh.positions).code(), 0);
    const double expected[6] = {-0.5, 0.5, 0, 1, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(chart.uvs[i], expected[i], 1e-12) << i;
}

TEST(FastConformalTest, CurvedDiscWithAHoleKeepsItsArraysAndHasNoFlips) {
    // A tube cut open along one quad column, with two quads removed: a
    // curved chart with a hole.
    const atlastest::TestMesh tube = atlastest::tube(12, 5, 1.0, 2.0);
    atlastest::TestMesh mesh;
    mesh.positions = tube.positions;
    for (std::size_t q = 0; q < tube.indices.size() / 6; ++q) {
        // Quads 30 and 31 are neighbours in row 2, columns 6 and 7, away from the cut at column 0,
        // so they open one hole. Positions are kept whole, which lets the remaining indices be
        // copied unchanged.
        if (q % 12 == 0 || q == 30 || q == 31) continue;
        for (std::size_t k = 0; k < 6; ++k) mesh.indices.push_back(tube.indices[6 * q + k]);
    }
    tsn::Chart chart = chartOf(mesh);
    const tsn::Chart entry = chart;
    ASSERT_EQ(tsn::unwrapChartFastConformal(chart, mesh.positions).code(), 0);
    EXPECT_EQ(chart.vertexIndices, entry.vertexIndices);
    EXPECT_EQ(chart.uvIndices, entry.uvIndices);
    ASSERT_EQ(chart.uvs.size(), entry.uvs.size());
    EXPECT_TRUE(tsn::allFinite(chart.uvs));
    EXPECT_FALSE(tsn::chartHasFlippedTriangle(chart));
    // Needed besides the flip check: triangles that all keep their orientation can still cover one
    // another when distant parts of the layout meet.
    EXPECT_FALSE(tsn::chartHasOverlappingTriangles(chart));
}

TEST(FastConformalTest, FailuresKeepTheUVs) {
    std::ostringstream errors;
    // The stream is a local object, so it has to be replaced again before the test returns. An
    // ASSERT failing in between would return early and skip that, which is why the checks below
    // use EXPECT.
    tsn::setErrorStream(errors);
    struct Case {
        const char* name;
        atlastest::TestMesh mesh;
        int code;
        const char* message;
    };
    atlastest::TestMesh nanGrid = atlastest::quadGrid(3, 3);
    for (double& x : nanGrid.positions) x = std::nan("");
    atlastest::TestMesh fin;
    // Edge 0-1 is shared by three triangles.
    fin.indices = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    fin.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1};
    const Case cases[] = {
        {"closed cube", atlastest::cube(), 1, ""},
        {"non-manifold fin", fin, 1, ""},
        {"NaN positions", nanGrid, 4, "Failed to factorize matrix. Input data must have issues."},
    };
    for (const Case& c : cases) {
        tsn::Chart chart = chartOf(c.mesh);
        // Distinct values 0, 0.5, 1 and so on make any overwritten or cleared UV visible in the
        // comparison with entry.
        for (std::size_t i = 0; i < chart.uvs.size(); ++i) chart.uvs[i] = 0.5 * static_cast<double>(i);
        const tsn::Chart entry = chart;
        const tsn::Status status = tsn::unwrapChartFastConformal(chart, c.mesh.positions);
        EXPECT_EQ(status.code(), c.code) << c.name;
        EXPECT_STREQ(status.message(), c.message) << c.name;
        EXPECT_EQ(chart.uvs, entry.uvs) << c.name;
        EXPECT_EQ(chart.uvIndices, entry.uvIndices) << c.name;
    }
    // Collinear corners: finite UVs or code 4, never NaN.
    atlastest::TestMesh line;
    // Vertices 0, 1 and 2 lie on the x axis, so the first triangle has no area, while the second
    // is an ordinary one.
    line.indices = {0, 1, 2, 0, 2, 3};
    line.positions = {0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0};
    tsn::Chart chart = chartOf(line);
    const tsn::Status status = tsn::unwrapChartFastConformal(chart, line.positions);
    EXPECT_TRUE(status.code() == 4 || tsn::allFinite(chart.uvs));
    tsn::setErrorStream(std::cerr);
}

} // namespace
