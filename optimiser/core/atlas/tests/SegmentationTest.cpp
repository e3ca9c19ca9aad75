#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <vector>

#include "TestMeshes.h"
#include "atlas/ChartChecks.h"
#include "atlas/Segmentation.h"
#include "base/CoreLog.h"
#include "base/CoreServices.h"
#include "geometry/Halfedges.h"
#include "geometry/MeshGeometry.h"

namespace {

using atlastest::TestMesh;

struct SegmentedMesh {
    tsn::ChartList charts;
    tsn::UIntVector order;
    std::uint64_t processed = 99;
};

// Segments the mesh with normals, areas and centroids (unless plain).
SegmentedMesh segment(const TestMesh& mesh, const tsn::SegmentationOptions& options, const tsn::SegmentationSettings& settings,
            bool plain = false, const tsn::UIntVector* primitives = nullptr) {
    std::vector<double> normals, areas;
    tsn::DoubleVector centroids;
    tsn::computeTriangleNormals(mesh.indices, mesh.positions, normals, &areas, nullptr);
    tsn::computeTriangleCentroids(mesh.indices, mesh.positions, centroids);
    SegmentedMesh run;
    run.charts.create();
    std::vector<tsn::ChartTopology> topology;
    tsn::segmentCharts(mesh.indices, plain ? nullptr : &normals, plain ? nullptr : &areas, mesh.positions,
                       plain ? nullptr : &centroids, primitives, mesh.vertexCount(), run.charts, &run.order, topology,
                       options, settings, true, run.processed, mesh.indices.size() / 3, nullptr, true, nullptr);
    return run;
}

// Every triangle lies in exactly one chart, in the order the triangle order
// gives, with its corners unchanged.
void expectPartition(const TestMesh& mesh, const SegmentedMesh& run) {
    const std::size_t n = mesh.indices.size() / 3;
    ASSERT_EQ(run.order.size(), n);
    std::vector<std::uint32_t> sorted(run.order.begin(), run.order.end());
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t t = 0; t < n; ++t) ASSERT_EQ(sorted[t], t);
    std::size_t j = 0;
    for (std::size_t c = 0; c < run.charts.size(); ++c) {
        const tsn::Chart& chart = run.charts.at(c);
        ASSERT_FALSE(chart.vertexIndices.empty());
        ASSERT_EQ(chart.uvIndices.size(), chart.vertexIndices.size());
        for (std::size_t k = 0; k < chart.vertexIndices.size(); k += 3, ++j) {
            for (std::size_t i = 0; i < 3; ++i) ASSERT_EQ(chart.vertexIndices[k + i], mesh.indices[3 * run.order[j] + i]);
        }
    }
    EXPECT_EQ(j, n);
}

TEST(SegmentationTest, EmptyAndSingleTriangleMeshes) {
    std::ostringstream info;
    tsn::setInfoStream(info);
    tsn::setLogLevel(4);
    TestMesh empty;
    empty.indices = {0, 1};
    empty.positions = {0, 0, 0, 1, 0, 0};
    SegmentedMesh run = segment(empty, {}, {});
    EXPECT_TRUE(run.charts.empty());
    EXPECT_TRUE(run.order.empty());
    EXPECT_EQ(run.processed, 0u);
    EXPECT_EQ(info.str(), "Optimization reduced chart count to 0 (by 0)\n");

    info.str("");
    TestMesh one;
    one.indices = {0, 1, 2};
    one.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    run = segment(one, {}, {});
    ASSERT_EQ(run.charts.size(), 1u);
    EXPECT_EQ(run.processed, 1u);
    EXPECT_EQ(run.charts.at(0).uvs.size(), 6u);
    EXPECT_EQ(info.str(), "Optimization reduced chart count to 1 (by 0)\n");
    tsn::setLogLevel(3);
    tsn::setInfoStream(std::cout);
}

TEST(SegmentationTest, SharpEdgesCutAndSwitchedOffRulesKeepOneChart) {
    struct Case {
        const char* name;
        TestMesh mesh;
        double cutAngle, chartAngle;
        std::size_t charts;
    };
    const Case cases[] = {
        {"cube, default", atlastest::cube(), 88, 130, 6},
        {"cube, no cut angle", atlastest::cube(), 180, 130, 0},
        {"flat grid", atlastest::quadGrid(6, 6), 88, 130, 1},
        {"tube, rules off", atlastest::tube(16, 4), 180, 360, 1},
    };
    for (const Case& c : cases) {
        tsn::SegmentationSettings settings;
        settings.cutAngleDeg = c.cutAngle;
        settings.chartAngleDeg = c.chartAngle;
        const SegmentedMesh run = segment(c.mesh, {}, settings);
        expectPartition(c.mesh, run);
        if (c.charts != 0) EXPECT_EQ(run.charts.size(), c.charts) << c.name;
        else EXPECT_GT(run.charts.size(), 1u) << c.name; // the cone rule still cuts the cube
    }
}

TEST(SegmentationTest, ChartNormalsStayWithinTheConeLimit) {
    const TestMesh mesh = atlastest::tube(24, 6);
    std::vector<double> normals;
    tsn::computeTriangleNormals(mesh.indices, mesh.positions, normals, nullptr, nullptr);
    for (double limit : {60.0, 130.0}) {
        tsn::SegmentationSettings settings;
        settings.cutAngleDeg = 180;
        settings.chartAngleDeg = limit;
        const SegmentedMesh run = segment(mesh, {}, settings);
        expectPartition(mesh, run);
        EXPECT_GT(run.charts.size(), 1u);
        std::size_t j = 0;
        for (std::size_t c = 0; c < run.charts.size(); ++c) {
            const std::size_t count = run.charts.at(c).vertexIndices.size() / 3;
            for (std::size_t a = j; a < j + count; ++a) {
                for (std::size_t b = j; b < j + count; ++b) {
                    const double* na = normals.data() + 3 * run.order[a];
                    const double* nb = normals.data() + 3 * run.order[b];
                    const double d = std::clamp(na[0] * nb[0] + na[1] * nb[1] + na[2] * nb[2], -1.0, 1.0);
                    // Merging may join two cones; each stays within the limit.
                    EXPECT_LE(std::acos(d) * 180 / 3.141592653589793, limit + 1e-6);
                }
            }
            j += count;
        }
    }
}

TEST(SegmentationTest, BudgetOfOneGivesOneChartPerTriangle) {
    const TestMesh mesh = atlastest::quadGrid(4, 4);
    tsn::SegmentationOptions options;
    options.minDesiredChartCount = 1000; // no merging
    tsn::SegmentationSettings settings;
    settings.maxPrimitivesPerChart = 1;
    SegmentedMesh run = segment(mesh, options, settings);
    expectPartition(mesh, run);
    EXPECT_EQ(run.charts.size(), 32u);

    // Budget 20 gives B = 18; without interleaving a chart may take one more.
    settings.maxPrimitivesPerChart = 20;
    run = segment(atlastest::quadGrid(8, 8), options, settings);
    for (std::size_t c = 0; c < run.charts.size(); ++c) EXPECT_LE(run.charts.at(c).vertexIndices.size() / 3, 19u);
    EXPECT_EQ(run.charts.at(0).vertexIndices.size() / 3, 19u);
}

TEST(SegmentationTest, MergingJoinsSmallChartsDownToTheMinimum) {
    const TestMesh mesh = atlastest::quadGrid(4, 4);
    tsn::SegmentationSettings settings;
    settings.maxPrimitivesPerChart = 1;
    for (std::uint64_t minimum : {1u, 2u, 5u}) {
        tsn::SegmentationOptions options;
        options.minDesiredChartCount = minimum;
        const SegmentedMesh run = segment(mesh, options, settings);
        expectPartition(mesh, run);
        EXPECT_GE(run.charts.size(), minimum);
        EXPECT_LT(run.charts.size(), 32u);
        // Every merged chart is edge-connected.
        for (std::size_t c = 0; c < run.charts.size(); ++c) {
            tsn::Chart chart = run.charts.at(c);
            std::vector<std::uint32_t> opposite;
            computeOppositeHalfedges(chart.uvIndices, chart.uvs.size() / 2, opposite, nullptr);
            const std::size_t n = chart.uvIndices.size() / 3;
            std::vector<bool> seen(n, false);
            std::vector<std::size_t> stack{0};
            seen[0] = true;
            std::size_t reached = 1;
            while (!stack.empty()) {
                const std::size_t t = stack.back();
                stack.pop_back();
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::uint32_t o = opposite[3 * t + k];
                    if (o != tsn::kNoIndex && !seen[o / 3]) {
                        seen[o / 3] = true;
                        ++reached;
                        stack.push_back(o / 3);
                    }
                }
            }
            EXPECT_EQ(reached, n);
        }
    }
}

TEST(SegmentationTest, WindingAndPrimitiveRules) {
    std::ostringstream warning;
    tsn::setWarningStream(warning);
    // Two triangles whose shared edge runs 0 -> 1 in both.
    TestMesh same;
    same.indices = {0, 1, 2, 0, 1, 3};
    same.positions = {0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0};
    SegmentedMesh run = segment(same, {}, {});
    EXPECT_EQ(run.charts.size(), 2u);
    EXPECT_EQ(warning.str(), "");

    // The same triangles as one primitive: the refusal is reported.
    const tsn::UIntVector primitives{4, 4};
    run = segment(same, {}, {}, false, &primitives);
    EXPECT_EQ(run.charts.size(), 2u);
    EXPECT_EQ(warning.str(), "WARNING: Stopped growing chart inside a primtive...\n");

    // A primitive crossing a sharp fold is kept together.
    warning.str("");
    TestMesh fold;
    fold.indices = {0, 1, 2, 1, 0, 3};
    fold.positions = {0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, 0, 1};
    run = segment(fold, {}, {});
    EXPECT_EQ(run.charts.size(), 2u);
    run = segment(fold, {}, {}, false, &primitives);
    EXPECT_EQ(run.charts.size(), 1u);
    EXPECT_EQ(warning.str(), "");
    tsn::setWarningStream(std::cout);
}

TEST(SegmentationTest, DiscTopologyIsKeptWhileGrowing) {
    const TestMesh mesh = atlastest::tube(12, 3);
    tsn::SegmentationOptions options;
    options.keepDiscTopology = true;
    options.minDesiredChartCount = 1000;
    tsn::SegmentationSettings settings;
    settings.cutAngleDeg = 180;
    settings.chartAngleDeg = 360;
    const SegmentedMesh run = segment(mesh, options, settings);
    expectPartition(mesh, run);
    EXPECT_GE(run.charts.size(), 2u);
    for (std::size_t c = 0; c < run.charts.size(); ++c) {
        const tsn::Chart& chart = run.charts.at(c);
        tsn::HalfedgeMesh halfedges;
        ASSERT_TRUE(tsn::buildHalfedgeMesh(chart.uvIndices, chart.uvs.size() / 2, halfedges).ok());
        EXPECT_TRUE(tsn::isDiscChart(chart, halfedges)) << c;
    }
}

TEST(ChartUVIndicesTest, RanksOfTheDistinctVertexIds) {
    tsn::Chart chart;
    chart.vertexIndices = {7, 3, 7, 9, 3, 4};
    tsn::initChartUVIndices(chart);
    EXPECT_EQ(chart.uvIndices, (tsn::UIntVector{2, 0, 2, 3, 0, 1}));
    EXPECT_EQ(chart.uvs, tsn::DoubleVector(8, 0.0));
    tsn::Chart empty;
    tsn::initChartUVIndices(empty);
    EXPECT_TRUE(empty.uvIndices.empty());
}

TEST(SeedSelectionTest, DrawsCursorScanAndRepeatability) {
    std::vector<std::uint64_t> labels(10, tsn::kUnassignedTriangle);
    std::vector<std::uint64_t> seeds{1, 2};
    std::uint64_t cursor = 3;
    tsn::pickSeedTriangles(10, 0, labels, seeds, cursor);
    EXPECT_TRUE(seeds.empty());
    EXPECT_EQ(cursor, 3u);

    std::vector<std::uint64_t> first, second;
    std::uint64_t c1 = 0, c2 = 0;
    tsn::pickSeedTriangles(10, 4, labels, first, c1);
    tsn::pickSeedTriangles(10, 4, labels, second, c2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(c1, c2);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));

    // The draw sequence itself: minimal standard generator from 43048, low
    // four bits of g - 1 below the largest multiple of 16, repeated until < 10.
    std::uint64_t state = 43048, expected = 0;
    for (;;) {
        state = 48271 * state % 2147483647;
        const std::uint64_t u = state - 1;
        if (u >= 2147483632ull) continue;
        if ((u & 15) < 10) {
            expected = u & 15;
            break;
        }
    }
    std::uint64_t drawState = 43048;
    EXPECT_EQ(tsn::drawUniform(10, drawState), expected);

    // Only triangle 6 is free: every draw falls back to the scan from the cursor.
    std::fill(labels.begin(), labels.end(), 0);
    labels[6] = tsn::kUnassignedTriangle;
    cursor = 2;
    tsn::pickSeedTriangles(10, 3, labels, seeds, cursor);
    EXPECT_EQ(seeds, (std::vector<std::uint64_t>{6}));
    EXPECT_EQ(cursor, 7u);
    // Below the cursor it is found only by a draw.
    tsn::pickSeedTriangles(10, 1, labels, seeds, cursor);
    EXPECT_TRUE(seeds.empty() || seeds[0] == 6);
    // Every triangle assigned: nothing, cursor unchanged.
    labels[6] = 0;
    cursor = 4;
    tsn::pickSeedTriangles(10, 3, labels, seeds, cursor);
    EXPECT_TRUE(seeds.empty());
    EXPECT_EQ(cursor, 4u);
}

TEST(SeedSelectionTest, LargeRangesAreUniformAndReproducible) {
    const std::uint64_t range = 3ull << 29; // above 2^30
    std::uint64_t a = 43048, b = 43048;
    std::uint64_t buckets[4] = {0, 0, 0, 0};
    for (int i = 0; i < 8000; ++i) {
        const std::uint64_t x = tsn::drawUniform(range, a);
        ASSERT_LT(x, range);
        ASSERT_EQ(tsn::drawUniform(range, b), x);
        ++buckets[x * 4 / range];
    }
    for (std::uint64_t count : buckets) {
        EXPECT_GT(count, 1800u);
        EXPECT_LT(count, 2200u);
    }
}

} // namespace

namespace {

struct GrowthRun {
    std::vector<std::size_t> chartSizes; // triangles per final chart
    std::vector<tsn::ChartTopology> topology;
};

// Grows charts without normals or centroids (every step costs 1) and with
// merging held off by a minimum chart count above the chart count, so the
// final charts are the grown ones.
GrowthRun grow(const TestMesh& mesh, tsn::SegmentationOptions options, const tsn::UIntVector* primitives = nullptr) {
    options.minDesiredChartCount = 100000;
    tsn::SegmentationSettings settings;
    settings.cutAngleDeg = 180;
    settings.chartAngleDeg = 360;
    settings.maxPrimitivesPerChart = 0;
    tsn::ChartList charts;
    charts.create();
    GrowthRun run;
    std::uint64_t processed = 0;
    tsn::segmentCharts(mesh.indices, nullptr, nullptr, mesh.positions, nullptr, primitives, mesh.vertexCount(), charts,
                       nullptr, run.topology, options, settings, true, processed, mesh.indices.size() / 3, nullptr,
                       false, nullptr);
    for (std::size_t c = 0; c < charts.size(); ++c) run.chartSizes.push_back(charts.at(c).vertexIndices.size() / 3);
    return run;
}

} // namespace

// With interleaved growth each seed's turn adds one triangle from its other
// queue (plus the rest of every primitive it enters), so two seeds on a ring
// of triangles race at the same speed and split the ring about evenly.
// Without interleaving the first seed grows to completion and swallows the
// second seed's triangle.
TEST(SegmentationTest, InterleavedGrowthAddsOneCandidatePerTurn) {
    const TestMesh ring = atlastest::tube(24, 1); // 48 triangles, quad q owns 2q and 2q + 1
    tsn::UIntVector quads;
    for (std::uint32_t t = 0; t < 48; ++t) quads.push_back(t / 2);
    struct Case {
        const char* name;
        bool interleave;
        const tsn::UIntVector* primitives;
        std::size_t charts, maxDifference, multipleOf;
    };
    const Case cases[] = {
        {"interleaved", true, nullptr, 2, 2, 1},
        {"interleaved, quad primitives", true, &quads, 2, 4, 2},
        {"grown to completion", false, nullptr, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tsn::SegmentationOptions options;
        options.interleaveGrowth = c.interleave;
        options.seedsPerRound = 2;
        const GrowthRun run = grow(ring, options, c.primitives);
        ASSERT_EQ(run.chartSizes.size(), c.charts);
        std::size_t total = 0;
        for (std::size_t size : run.chartSizes) {
            total += size;
            EXPECT_EQ(size % c.multipleOf, 0u) << size;
        }
        EXPECT_EQ(total, 48u);
        const auto [lo, hi] = std::minmax_element(run.chartSizes.begin(), run.chartSizes.end());
        EXPECT_LE(*hi - *lo, c.maxDifference);
    }
}

// Seeds from the 33rd on get the empty seed bit, so every corner counts as a
// new vertex for their charts: under the disc rule they cannot grow past the
// seed triangle, while the first 32 charts grow. Without the disc rule all
// charts grow.
TEST(SegmentationTest, SeedsBeyondThirtyTwoKeepTheirSeedTriangleUnderTheDiscRule) {
    const TestMesh grid = atlastest::quadGrid(20, 20); // 800 triangles
    for (const bool keepDisc : {true, false}) {
        SCOPED_TRACE(keepDisc ? "disc rule" : "no disc rule");
        tsn::SegmentationOptions options;
        options.interleaveGrowth = true; // every seed's chart exists from the start: chart i is seed i's
        options.keepDiscTopology = keepDisc;
        options.seedsPerRound = 40;
        const GrowthRun run = grow(grid, options);
        ASSERT_GE(run.topology.size(), 40u);
        for (std::size_t i = 0; i < 40; ++i) {
            const bool stuck = keepDisc && i >= 32;
            EXPECT_EQ(run.topology[i].faceCount == 1, stuck) << "seed " << i << ": " << run.topology[i].faceCount;
            EXPECT_EQ(run.chartSizes[i], run.topology[i].faceCount) << "seed " << i;
        }
        std::size_t total = 0;
        for (std::size_t size : run.chartSizes) total += size;
        EXPECT_EQ(total, 800u); // later rounds take what the stuck seeds left
    }
}
