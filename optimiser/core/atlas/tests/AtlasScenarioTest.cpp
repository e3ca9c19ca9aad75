/*
 * Runs generated triangle meshes through the whole atlas chain and checks what comes out, once for
 * each of three unwrap methods. Small builders make the meshes as flat position and index arrays,
 * and runChain cuts them into charts, flattens these and packs them on request. The first test
 * feeds well-formed shapes and demands complete, unflipped, non-overlapping UVs. The second feeds
 * broken shapes and accepts a failure code per chart, as long as the data left behind stays
 * consistent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "ChainRun.h"
#include "TestMeshes.h"
#include "atlas/FastPacking.h"
#include "atlas/UVTriangleOverlap.h"
#include "base/CoreServices.h"

namespace {

using atlastest::TestMesh;
constexpr double kTwoPi = 6.283185307179586;

using atlastest::bumpyTorus;

// A UV sphere with noise and some triangles removed around five points.
TestMesh sphereWithHoles(int nu, int nv) {
    TestMesh mesh;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-0.01, 0.01);
    for (int j = 0; j <= nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const double a = kTwoPi * i / nu, b = 3.141592653589793 * j / nv;
            // One offset per vertex, along its radius. At j = 0 all nu vertices lie on the axis,
            // so without noise a and b would coincide there and triangle a, c, b would have no
            // area.
            const double r = 1 + noise(random);
            mesh.positions.push_back(r * std::sin(b) * std::cos(a));
            mesh.positions.push_back(r * std::sin(b) * std::sin(a));
            mesh.positions.push_back(r * std::cos(b));
        }
    }
    const int holes[5][2] = {{3, 4}, {8, 7}, {13, 3}, {17, 7}, {21, 4}};
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            bool skip = false;
            // Each hole drops a block of 3 x 3 quads: {3, 4} removes columns 2 to 4 of rows 3 to
            // 5. The column distance does not wrap, so a centre in column 0 would lose only two
            // columns.
            for (const auto& h : holes) skip = skip || (std::abs(i - h[0]) <= 1 && std::abs(j - h[1]) <= 1);
            if (skip) continue;
            const std::uint32_t a = i + nu * j, b = (i + 1) % nu + nu * j;
            const std::uint32_t c = (i + 1) % nu + nu * (j + 1), d = i + nu * (j + 1);
            // Both triangles run along the diagonal a-c in opposite directions, which keeps the
            // winding consistent, with normals pointing outwards.
            for (std::uint32_t k : {a, c, b, a, d, c}) mesh.indices.push_back(k);
        }
    }
    return mesh;
}

// A capped cylinder with sharp rims.
TestMesh cappedCylinder(int around, int along) {
    TestMesh mesh = atlastest::tube(around, along, 0.5, 1.5);
    // Read before the centres are appended, so it is the index of the first one; the second
    // follows it.
    const std::uint32_t bottom = static_cast<std::uint32_t>(mesh.vertexCount());
    for (double x : {0.0, 0.0, 0.0, 0.0, 0.0, 1.5}) mesh.positions.push_back(x);
    const std::uint32_t top = bottom + 1, last = static_cast<std::uint32_t>(around * along);
    for (int i = 0; i < around; ++i) {
        const std::uint32_t a = i, b = (i + 1) % around;
        // The caps reuse the tube's rim vertices instead of copies, so they are joined to the
        // wall. The two fans wind in opposite orders to face away from each other.
        for (std::uint32_t k : {bottom, b, a}) mesh.indices.push_back(k);
        for (std::uint32_t k : {top, last + a, last + b}) mesh.indices.push_back(k);
    }
    return mesh;
}

// Twice the signed UV area, positive for counter-clockwise corners: (0,0), (1,0), (0,1) gives 1.
// Callers use only the sign.
double signedArea(const tsn::Chart& chart, std::size_t t) {
    const double* p[3];
    for (std::size_t k = 0; k < 3; ++k) p[k] = chart.uvs.data() + 2 * chart.uvIndices[3 * t + k];
    return (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
}

using atlastest::ChainResult;
using atlastest::runChain;

TEST(AtlasScenarioTest, GeneratedMeshesFlattenWithoutFlipsOrOverlaps) {
    struct Case {
        const char* name;
        TestMesh mesh;
    };
    const Case cases[] = {
        {"torus", bumpyTorus(20, 10)},
        {"cylinder", cappedCylinder(16, 4)},
        {"holes", sphereWithHoles(24, 10)},
        {"quads", atlastest::quadGrid(8, 8)},
    };
    for (const Case& c : cases) {
        for (tsn::UnwrapMethod method : {tsn::UnwrapMethod::FixedBoundary, tsn::UnwrapMethod::FastConformal,
                                         tsn::UnwrapMethod::ForwardBijective}) {
            SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(static_cast<int>(method)));
            const ChainResult result = runChain(c.mesh, method, true, 512);
            // Counted after cutting and before flattening; the flattened sum below covers the
            // later step.
            EXPECT_EQ(result.triangles, c.mesh.indices.size() / 3);
            EXPECT_EQ(result.nonManifold, 0u);
            std::size_t flattened = 0;
            tsn::UIntVector allIndices;
            tsn::DoubleVector allUVs;
            for (const auto& r : result.charts) {
                const tsn::Chart& chart = *r.chart;
                ASSERT_EQ(r.code, 0);
                flattened += chart.uvIndices.size() / 3;
                ASSERT_TRUE(tsn::allFinite(chart.uvs));
                for (std::size_t t = 0; t < chart.uvIndices.size() / 3; ++t) EXPECT_GT(signedArea(chart, t), 0.0);
                EXPECT_FALSE(tsn::chartHasOverlappingTriangles(chart));
                // Chart indices start at 0, so they are shifted by the UV pairs already gathered:
                // after a chart with 5 pairs, index 0 becomes 5.
                const std::uint32_t base = static_cast<std::uint32_t>(allUVs.size() / 2);
                for (std::uint32_t i : chart.uvIndices) allIndices.push_back(base + i);
                allUVs.append(chart.uvs);
            }
            EXPECT_EQ(flattened, c.mesh.indices.size() / 3);
            for (double x : allUVs) {
                EXPECT_GE(x, 0.0);
                EXPECT_LE(x, 1.0);
            }
            // The check inside the loop sees one chart at a time; this one also catches charts
            // packed over each other.
            EXPECT_FALSE(tsn::hasOverlappingUVTriangles(allIndices, allUVs));
        }
    }
}

TEST(AtlasScenarioTest, BadMeshesEndInStatusesNotCrashes) {
    std::ostringstream sink;
    // The sink is local, so the streams must be set back before returning. An ASSERT that fails in
    // between would return early and skip that.
    tsn::setErrorStream(sink);
    tsn::setWarningStream(sink);
    const double nan = std::nan("");
    struct Case {
        const char* name;
        TestMesh mesh;
    };
    // Three triangles share the edge 0-1.
    TestMesh fin{{0, 1, 2, 1, 0, 3, 0, 1, 4}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1}};
    TestMesh wrongWay = atlastest::quadGrid(3, 1);
    // Reverses the winding of the third triangle alone.
    std::swap(wrongWay.indices[7], wrongWay.indices[8]);
    // The two triangles meet only at vertex 0.
    TestMesh bowtie{{0, 1, 2, 0, 3, 4}, {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0}};
    TestMesh duplicates{{0, 1, 2, 0, 1, 2, 0, 2, 3}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}};
    // Vertices 0, 1 and 2 lie on one line, so only the first triangle is degenerate.
    TestMesh zeroArea{{0, 1, 2, 0, 2, 3, 0, 3, 4}, {0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0, 0, 1, 0}};
    TestMesh nanMesh = atlastest::quadGrid(2, 2);
    nanMesh.positions[3 * 4] = nan;
    const Case cases[] = {{"fin", fin},           {"wrong way", wrongWay}, {"bow-tie", bowtie},
                          {"duplicates", duplicates}, {"zero area", zeroArea}, {"NaN", nanMesh}};
    for (const Case& c : cases) {
        for (tsn::UnwrapMethod method : {tsn::UnwrapMethod::FixedBoundary, tsn::UnwrapMethod::FastConformal,
                                         tsn::UnwrapMethod::ForwardBijective}) {
            SCOPED_TRACE(c.name);
            const ChainResult result = runChain(c.mesh, method, false);
            for (const auto& r : result.charts) {
                // Must hold for failed charts too, while finite UVs are asked only of those
                // reporting success.
                EXPECT_TRUE(tsn::indicesBelow(r.chart->uvIndices, r.chart->uvs.size() / 2));
                if (r.code == 0) {
                    EXPECT_TRUE(tsn::allFinite(r.chart->uvs));
                }
            }
            // A NaN position must surface as a nonzero code in at least one chart; an empty chart
            // list fails here as well.
            if (std::string(c.name) == "NaN") {
                bool failed = false;
                for (const auto& r : result.charts) failed = failed || r.code != 0;
                EXPECT_TRUE(failed);
            }
        }
    }
    tsn::setErrorStream(std::cerr);
    tsn::setWarningStream(std::cout);
}

} // namespace
