// The segmentation, unwrapping and packing drivers on small meshes.
#include "facade/AtlasGeneration.h"
#include "facade/AtlasPacking.h"
#include "facade/ChartSegmentation.h"
#include "facade/ChartUnwrapping.h"

#include "CapturedLog.h"

#include "atlas/OverlapChecks.h"
#include "base/MetricsNode.h"
#include "base/ProgressUpdate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tsn {
namespace {

// A closed unit cube: 8 vertices, 12 triangles.
void cube(UIntVector& indices, DoubleVector& positions) {
    // Vertices 0 to 3 lie at z = 0 and vertex v + 4 lies above vertex v. The triangles are wound
    // so that their normals point outwards, two per face; (0, 2, 1), for example, faces down.
    positions = DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    indices = UIntVector{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                         1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
}

// An n x n grid of quads in the z = 0 plane.
void grid(int n, UIntVector& indices, DoubleVector& positions) {
    // Vertices are appended row by row, so (x, y) gets index y * (n + 1) + x. The indices below
    // count from 0, which requires positions to be empty on entry.
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) {
            positions.push_back(x);
            positions.push_back(y);
            positions.push_back(0.0);
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // With n = 4, x = 1 and y = 2 the corners are a = 11, b = 12, c = 16 and d = 17,
            // giving (11, 12, 17) and (11, 17, 16), both counterclockwise seen from +z.
            const std::uint32_t a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + std::uint32_t(n) + 1, d = c + 1;
            for (std::uint32_t v : {a, b, d, a, d, c}) indices.push_back(v);
        }
}

// Sorting a permutation of 0 to n - 1 must give exactly 0, 1, ..., n - 1, so a repeated or missing
// entry shows up as a mismatch. The size assertion keeps the loop inside the array, but it leaves
// only this helper; the calling test carries on.
void expectPermutation(const UIntVector& order, std::size_t n) {
    std::vector<std::uint32_t> sorted(order.begin(), order.end());
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted.size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sorted[i], i);
}

TEST(ComputeCharts, ParameterRanges) {
    UIntVector indices;
    DoubleVector positions;
    cube(indices, positions);
    struct Case {
        double cut, chart;
        int code;
    };
    // The first four rows put one angle outside its range: the cut angle is accepted from 0 to 180
    // and the chart angle from 0 to 360. The rows with code 0 include both ends of each range.
    const Case cases[] = {{200, 130, 1}, {-1, 130, 1}, {88, -1, 1}, {88, 361, 1},
                          {180, 360, 0}, {0, 0, 0},    {88, 130, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        ChartList charts;
        charts.create();
        // An empty chart is placed in the list beforehand so that a refused call can be shown to
        // leave the list alone.
        charts.append(Chart::create());
        SegmentationParams params;
        params.cutAngleDeg = c.cut;
        params.chartAngleDeg = c.chart;
        UIntVector order;
        EXPECT_EQ(computeCharts(indices, positions, UIntVector(), charts, params, &order, nullptr, nullptr).code(),
                  c.code);
        if (c.code != 0) {
            EXPECT_EQ(charts.size(), 1u); // not cleared
            continue;
        }
        // A closed cube always comes out as discs covering every triangle once.
        expectPermutation(order, 12);
        std::size_t triangles = 0;
        for (std::size_t i = 0; i < charts.size(); ++i) triangles += charts.at(i).vertexIndices.size() / 3;
        EXPECT_EQ(triangles, 12u);
        // One chart holding all twelve triangles would have no boundary and so would not be a
        // disc; at least two are needed.
        EXPECT_GE(charts.size(), 2u);
    }
}

TEST(SeparateDuplicateTriangles, RepeatBecomesItsOwnChartAtTheEnd) {
    // Chart 0 holds triangle (0, 1, 2) twice (the second time rotated), chart
    // 1 one triangle; the input order is 5, 3, 4, 9.
    ChartList charts;
    charts.create();
    // The third triangle (2, 0, 1) has the same corners as the first, merely starting at another
    // one, so the comparison must not depend on the starting corner.
    charts.append(Chart::create(UIntVector{0, 1, 2, 1, 3, 2, 2, 0, 1}, UIntVector{0, 1, 2, 1, 3, 2, 2, 0, 1},
                                DoubleVector{0, 0, 1, 0, 0, 1, 1, 1}));
    charts.append(Chart::create(UIntVector{4, 5, 6}, UIntVector{0, 1, 2}, DoubleVector{0, 0, 1, 0, 0, 1}));
    UIntVector order{5, 3, 4, 9};
    separateDuplicateTriangles(charts, &order);
    ASSERT_EQ(charts.size(), 3u);
    EXPECT_EQ(charts.at(0).vertexIndices, (UIntVector{0, 1, 2, 1, 3, 2}));
    EXPECT_EQ(charts.at(2).vertexIndices, (UIntVector{2, 0, 1}));
    EXPECT_EQ(charts.at(2).uvIndices, (UIntVector{0, 1, 2}));
    // The moved triangle keeps its corner order 2, 0, 1 and gets its own UV vertices, numbered
    // from 0 in that order: old UVs 2, 0 and 1 are (0, 1), (0, 0) and (1, 0).
    EXPECT_EQ(charts.at(2).uvs, (DoubleVector{0, 1, 0, 0, 1, 0}));
    // Order entries follow the charts' triangles. The repeat was the third triangle, with entry 4;
    // it now comes after chart 1's triangle, so 4 moves behind 9.
    EXPECT_EQ(order, (UIntVector{5, 3, 9, 4}));
}

// A manifold chart without boundary is cut into pieces that take its place
// (with a chart before and after it kept in place); an open disc and charts
// with a non-manifold edge or vertex are kept whatever their shape.
TEST(CutChartIfNeeded, ClosedChartsAreCutOthersKept) {
    UIntVector cubeIndices;
    DoubleVector cubePositions;
    cube(cubeIndices, cubePositions);
    DoubleVector cubeUVs;
    for (std::size_t v = 0; v < 8; ++v) {
        // An oblique projection gives the eight vertices distinct UVs although the cube is not
        // flattened properly: vertex 6 at (1, 1, 1) lands on (1.5, 1.3).
        cubeUVs.push_back(cubePositions[3 * v] + 0.5 * cubePositions[3 * v + 2]);
        cubeUVs.push_back(cubePositions[3 * v + 1] + 0.3 * cubePositions[3 * v + 2]);
    }
    const DoubleVector fiveUVs{0, 0, 1, 0, 1, 1, 0, 1, 2, 2};
    // The two non-manifold rows differ in kind: in the first, edge 0-1 belongs to three triangles;
    // in the second, two triangles share vertex 0 but no edge.
    const struct {
        const char* name;
        UIntVector indices;
        DoubleVector uvs;
        bool cut;
    } rows[] = {
        {"closed cube", cubeIndices, cubeUVs, true},
        {"open square", UIntVector{0, 1, 2, 0, 2, 3}, DoubleVector{0, 0, 1, 0, 1, 1, 0, 1}, false},
        {"three triangles on one edge", UIntVector{0, 1, 2, 1, 0, 3, 0, 1, 4}, fiveUVs, false},
        {"two triangles touching at a vertex", UIntVector{0, 1, 2, 0, 3, 4}, fiveUVs, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ChartList charts;
        charts.create();
        // The neighbours use vertex numbers 9 to 14, which none of the rows use, so they can be
        // recognised after the chart between them has been replaced.
        charts.append(Chart::create(UIntVector{9, 10, 11}, UIntVector{0, 1, 2}, DoubleVector{0, 0, 1, 0, 0, 1}));
        charts.append(Chart::create(row.indices, row.indices, row.uvs));
        charts.append(Chart::create(UIntVector{12, 13, 14}, UIntVector{0, 1, 2}, DoubleVector{0, 0, 1, 0, 0, 1}));
        UIntVector local;
        const std::size_t triangles = row.indices.size() / 3;
        EXPECT_EQ(cutChartIfNeeded(charts, UIntVector(), 1, &local, nullptr), row.cut);
        EXPECT_EQ(charts.at(0).vertexIndices, (UIntVector{9, 10, 11}));
        // Looked up from the end because its index shifts by however many pieces were inserted
        // before it.
        EXPECT_EQ(charts.last()->vertexIndices, (UIntVector{12, 13, 14}));
        if (!row.cut) {
            ASSERT_EQ(charts.size(), 3u);
            EXPECT_EQ(charts.at(1).vertexIndices, row.indices);
            continue;
        }
        ASSERT_GE(charts.size(), 4u);
        expectPermutation(local, triangles);
        // Piece triangle k is the chart's triangle local[k]: its vertices are the same.
        std::size_t k = 0;
        // Skips the neighbour at each end. k runs on across the pieces, since local lists the
        // triangles of all pieces one after another.
        for (std::size_t c = 1; c + 1 < charts.size(); ++c) {
            const Chart& piece = charts.at(c);
            for (std::size_t t = 0; t < piece.vertexIndices.size() / 3; ++t, ++k) {
                ASSERT_LT(k, local.size());
                std::vector<std::uint32_t> a(piece.vertexIndices.begin() + std::ptrdiff_t(3 * t),
                                             piece.vertexIndices.begin() + std::ptrdiff_t(3 * t + 3));
                std::vector<std::uint32_t> b(row.indices.begin() + std::ptrdiff_t(3 * local[k]),
                                             row.indices.begin() + std::ptrdiff_t(3 * local[k] + 3));
                // Only the set of corners is compared, so a piece may start a triangle at a
                // different corner.
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                EXPECT_EQ(a, b) << "piece triangle " << k;
            }
        }
        // Together with the permutation check this shows that the pieces hold each triangle of the
        // chart exactly once.
        EXPECT_EQ(k, triangles);
    }
}

TEST(CleanupTriangles, DropsBadTrianglesAndReplacesNaNs) {
    // There are four vertices, so (7, 7, 2) is bad for its range and its repeated corner, and (0,
    // 2, 4) refers to a vertex just past the end. The last triangle uses the vertex with the NaNs
    // and must survive, because its coordinates are replaced rather than the triangle dropped.
    UIntVector indices{0, 1, 2, 7, 7, 2, 0, 2, 4, 2, 1, 3};
    DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0, std::nan(""), 1, std::nan("")};
    UIntVector ids{10, 11, 12, 13};
    std::uint64_t nans = 0, removed = 0;
    cleanupTriangles(indices, positions, ids, nans, removed);
    EXPECT_EQ(nans, 2u);
    EXPECT_EQ(removed, 2u);
    EXPECT_EQ(indices, (UIntVector{0, 1, 2, 2, 1, 3}));
    // The ids are removed in step with their triangles; a shift by one would leave 11 or 12 here.
    EXPECT_EQ(ids, (UIntVector{10, 13}));
    // Element 9 is the x coordinate of vertex 3, one of the two NaNs.
    EXPECT_EQ(positions[9], 0.0);

    // A mesh without ids is accepted too: the list stays empty while its only triangle, which
    // repeats vertex 0, is dropped and leaves no indices.
    UIntVector noIds;
    indices = UIntVector{0, 0, 1};
    cleanupTriangles(indices, positions, noIds, nans, removed);
    EXPECT_TRUE(noIds.empty());
    EXPECT_TRUE(indices.empty());
}

TEST(UnwrapCharts, EveryMethodFlattensWithoutOverlap) {
    UIntVector indices;
    DoubleVector positions;
    // 4 x 4 quads give the 32 triangles expected in the order below.
    grid(4, indices, positions);
    for (UnwrapMethod method : {UnwrapMethod::Isometric, UnwrapMethod::ForwardBijective, UnwrapMethod::FixedBoundary,
                                UnwrapMethod::FastConformal, UnwrapMethod::Conformal}) {
        SCOPED_TRACE(int(method));
        ChartList charts;
        UIntVector segmentationOrder, order;
        // Segmentation is run anew for each method because unwrapping rewrites the charts in
        // place.
        ASSERT_TRUE(
            computeCharts(indices, positions, UIntVector(), charts, {}, &segmentationOrder, nullptr, nullptr).ok());
        UnwrapParams params;
        params.method = method;
        ASSERT_TRUE(unwrapCharts(charts, positions, UIntVector(), params, &order, nullptr).ok());
        // This order refers to the chart order that segmentation produced, not to the mesh's own
        // triangles; going back to the mesh would also need segmentationOrder.
        expectPermutation(order, 32);
        for (std::size_t i = 0; i < charts.size(); ++i) {
            EXPECT_FALSE(chartHasUVOverlap(charts.at(i)));
            EXPECT_FALSE(chartHasFlippedTriangle(charts.at(i)));
        }
    }
}

TEST(UnwrapCharts, EmptyListAndOrderWithoutOverlapCutting) {
    ChartList charts;
    charts.create();
    // The 7 is a marker: an empty list succeeds without writing the order.
    UIntVector order{7};
    EXPECT_TRUE(unwrapCharts(charts, DoubleVector(), UIntVector(), {}, &order, nullptr).ok());
    EXPECT_EQ(order, (UIntVector{7}));

    // A chart without UV indices takes the mesh vertices as its UV vertices.
    DoubleVector positions{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    charts.append(Chart::create(UIntVector{0, 1, 2, 1, 3, 2}, UIntVector(), DoubleVector()));
    UnwrapParams params;
    // Without cutting, no triangle changes its place, so the order must come out as the identity
    // {0, 1}, replacing the marker left from the call above.
    params.cutOverlappingPieces = false;
    params.method = UnwrapMethod::Conformal;
    ASSERT_TRUE(unwrapCharts(charts, positions, UIntVector(), params, &order, nullptr).ok());
    EXPECT_EQ(order, (UIntVector{0, 1}));
    EXPECT_EQ(charts.at(0).uvIndices, (UIntVector{0, 1, 2, 1, 3, 2}));
    // Four mesh vertices with two coordinates each.
    EXPECT_EQ(charts.at(0).uvs.size(), 8u);
}

// Records every progress value; the unwrapping reports from its worker
// threads, under the core lock.
struct ProgressRecorder : CommonProgressUpdate {
    std::vector<double> values;
    void update(const char*, double percent) override { values.push_back(percent); }
};

TEST(UnwrapCharts, ProgressOfChartsOnSeveralThreadsNeverMovesBack) {
    // 600 separate quads, each its own chart, finish on the workers in any
    // order; the reported share must still only grow and end at 100.
    UIntVector indices;
    DoubleVector positions;
    for (std::uint32_t q = 0; q < 600; ++q) {
        // Quads are one unit wide and start two units apart, and each adds its own four vertices,
        // so no two quads touch or share an index.
        const double x = 2.0 * q;
        const std::uint32_t a = std::uint32_t(positions.size() / 3);
        for (double v : {x, 0.0, 0.0, x + 1, 0.0, 0.0, x, 1.0, 0.0, x + 1, 1.0, 0.0}) positions.push_back(v);
        // Corners a to a + 3 run (x, 0), (x + 1, 0), (x, 1), (x + 1, 1), so the upper right one is
        // a + 3 and both triangles turn counterclockwise.
        for (std::uint32_t v : {a, a + 1, a + 3, a, a + 3, a + 2}) indices.push_back(v);
    }
    ChartList charts;
    UIntVector segmentationOrder;
    ASSERT_TRUE(computeCharts(indices, positions, UIntVector(), charts, {}, &segmentationOrder, nullptr, nullptr).ok());
    // Checked first, since the count of progress reports below relies on one chart per quad.
    ASSERT_EQ(charts.size(), 600u);
    UnwrapParams params;
    params.method = UnwrapMethod::Conformal;
    params.cutOverlappingPieces = false;
    ProgressRecorder progress;
    ASSERT_TRUE(unwrapCharts(charts, positions, UIntVector(), params, nullptr, &progress).ok());
    // At least one report per chart is expected; without this lower bound a single report of 100
    // would pass the two checks that follow.
    ASSERT_GE(progress.values.size(), 600u);
    // Equal neighbouring values are allowed; only a step back fails.
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
    EXPECT_DOUBLE_EQ(progress.values.back(), 100.0);
}

TEST(PackCharts, PaddingGridAndEfficiency) {
    ChartList charts;
    charts.create();
    PackingParams params;
    Metrics metrics;
    Metrics::create(metrics);
    // A padding of 1 is refused even for an empty list, while 0.99 is still accepted.
    params.chartPadding = 1.0;
    EXPECT_EQ(packCharts(DoubleVector(), charts, params, nullptr, &metrics).code(), 1);
    params.chartPadding = 0.99;
    // An empty list packs nothing and fills nothing of the atlas.
    Metrics::setReal(metrics, "packingEfficiency", 7.0);
    EXPECT_TRUE(packCharts(DoubleVector(), charts, params, nullptr, &metrics).ok());
    EXPECT_EQ(metrics.node->reals.at("packingEfficiency"), 0.0);
    Metrics::destroy(metrics);

    struct Grid {
        double aspect;
        std::uint32_t first, second;
    };
    // Aspects beyond the grid's range get the most elongated grid.
    const double inf = std::numeric_limits<double>::infinity();
    // Every row keeps 65536 cells. From 256 x 256, aspect 4 gives 256 * 4 = 1024 by 256 / 4 = 64,
    // and 0.25 the reverse. Aspect 1024 would leave less than one cell on the short side, so it
    // stops at 65536 x 1, as does infinity; 0 stops at the opposite end.
    for (const Grid& g : {Grid{4.0, 1024, 64}, Grid{0.25, 64, 1024}, Grid{1.0, 256, 256}, Grid{1024.0, 65536, 1},
                          Grid{1.0 / 1024.0, 1, 65536}, Grid{inf, 65536, 1}, Grid{0.0, 1, 65536}}) {
        std::uint32_t first = 256, second = 256;
        atlasGridForAspect(first, second, g.aspect);
        EXPECT_EQ(first, g.first);
        EXPECT_EQ(second, g.second);
    }
}

TEST(PackCharts, SingleAtlasNamesAtlasZeroForEveryChartWithOneWarning) {
    const std::string warning =
        "WARNING: Multiple atlases currently not supported by packing method RASTER_PACKING. Using single atlas.\n";
    struct Row {
        double padding, aspect;
        int level;
        int code;
        bool warned;
    };
    // Level 2 packs as level 3 does but logs nothing. The last three rows are refused for a
    // padding of 1, an aspect above the range and an aspect below it, and must leave the log
    // empty.
    const Row rows[] = {
        {0.0, 1.0, 3, 0, true},
        {0.0, 1.0, 2, 0, false}, // the warning is a level-3 line
        {0.0, 4.0, 3, 0, true},
        {1.0, 1.0, 3, 1, false}, // the checks come before the warning
        {0.0, 2048.0, 3, 1, false},
        {0.0, 1.0 / 2048.0, 3, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.padding + row.aspect + row.level);
        // Three separate unit squares, each a chart laid out on its own.
        ChartList charts;
        charts.create();
        // The three charts have identical UVs and so lie on top of each other until packing moves
        // them apart.
        for (int i = 0; i < 3; ++i)
            charts.append(Chart::create(UIntVector{0, 1, 2, 0, 2, 3}, UIntVector{0, 1, 2, 0, 2, 3},
                                        DoubleVector{0, 0, 1, 0, 1, 1, 0, 1}));
        PackingParams params;
        params.method = PackingMethod::Fast64; // the single atlas always packs hierarchically
        params.chartPadding = row.padding;
        params.aspect = row.aspect;
        // The 9 and the 7 are markers that show whether a refused call has written to its outputs.
        UIntVector atlasIndices{9};
        std::uint32_t atlasCount = 7;
        // The capture has to exist before packing starts, and its level decides whether the
        // warning is recorded.
        test::CapturedLog log(row.level);
        const Status status = packChartsSingleAtlas(charts, DoubleVector{1, 1, 1}, params, atlasIndices, atlasCount,
                                                    nullptr);
        EXPECT_EQ(status.code(), row.code);
        // Comparing with the whole text also catches a warning repeated for each chart.
        EXPECT_EQ(log.warnings(), row.warned ? warning : "");
        if (row.code != 0) {
            EXPECT_EQ(atlasIndices, (UIntVector{9}));
            EXPECT_EQ(atlasCount, 7u);
            continue;
        }
        EXPECT_EQ(atlasIndices, (UIntVector{0, 0, 0}));
        EXPECT_EQ(atlasCount, 1u);
        UIntVector uvIndices;
        DoubleVector uvs;
        for (std::size_t i = 0; i < charts.size(); ++i) {
            // UV indices count from 0 within each chart, so the merged list needs an offset, taken
            // before this chart's UVs are appended. With four UVs per chart the bases are 0, 4 and
            // 8.
            const std::uint32_t base = std::uint32_t(uvs.size() / 2);
            for (std::uint32_t u : charts.at(i).uvIndices) uvIndices.push_back(base + u);
            uvs.append(charts.at(i).uvs);
        }
        for (double v : uvs) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
        EXPECT_FALSE(detectUVOverlaps(uvIndices, uvs));
        // Without a lower bound on the area, charts shrunk to almost nothing would pass the range
        // and overlap checks.
        EXPECT_GT(chartsUVArea(charts), 0.1);
    }
}

TEST(PackCharts, HierarchyKeepsThePaddingMarginWithoutOverlaps) {
    UIntVector indices;
    DoubleVector positions;
    cube(indices, positions);
    // The row without padding checks the plain unit square; 0.03 checks that the margin is kept on
    // all four sides.
    for (double padding : {0.0, 0.03}) {
        ChartList charts;
        UIntVector order;
        PackingParams packing;
        packing.method = PackingMethod::Hierarchy;
        packing.chartPadding = padding;
        ASSERT_TRUE(generateAtlas(indices, positions, UIntVector(), charts, {}, {}, packing, &order).ok());
        UIntVector uvIndices;
        DoubleVector uvs;
        for (std::size_t i = 0; i < charts.size(); ++i) {
            const Chart& c = charts.at(i);
            const std::uint32_t base = std::uint32_t(uvs.size() / 2);
            for (std::uint32_t u : c.uvIndices) uvIndices.push_back(base + u);
            uvs.append(c.uvs);
        }
        // Twelve triangles with three corners each: none is lost between segmentation and packing.
        ASSERT_EQ(uvIndices.size(), 36u);
        for (double v : uvs) {
            // With padding 0.03 the coordinates must stay within 0.03 and 0.97; the 1e-9 allows
            // for rounding.
            EXPECT_GE(v, padding - 1e-9) << padding;
            EXPECT_LE(v, 1.0 - padding + 1e-9) << padding;
        }
        EXPECT_FALSE(detectUVOverlaps(uvIndices, uvs)) << padding;
        EXPECT_GT(chartsUVArea(charts), 0.05) << padding;
    }
}

TEST(GenerateAtlas, CubeLandsInTheUnitSquareWithoutOverlaps) {
    UIntVector indices;
    DoubleVector positions;
    cube(indices, positions);
    ChartList charts;
    UIntVector order;
    UnwrapParams unwrap;
    PackingParams packing;
    packing.method = PackingMethod::Fast64;
    // Runs segmentation, unwrapping and packing in one call; the charts are merged below because
    // overlaps between different charts can only be found in a common index space.
    ASSERT_TRUE(generateAtlas(indices, positions, UIntVector(), charts, {}, unwrap, packing, &order).ok());
    UIntVector triangles, uvIndices;
    DoubleVector uvs;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const Chart& c = charts.at(i);
        const std::uint32_t base = std::uint32_t(uvs.size() / 2);
        for (std::uint32_t u : c.uvIndices) uvIndices.push_back(base + u);
        uvs.append(c.uvs);
    }
    for (double v : uvs) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    EXPECT_EQ(uvIndices.size(), 36u);
    EXPECT_FALSE(detectUVOverlaps(uvIndices, uvs));
    // The area bound is higher than in the hierarchy test, so a much looser layout from this
    // method would fail.
    EXPECT_GT(chartsUVArea(charts), 0.3);

    SegmentationParams bad;
    // 200 lies above the cut angle's limit of 180; the refusal by segmentation must come back as
    // the code of the whole run.
    bad.cutAngleDeg = 200;
    EXPECT_EQ(generateAtlas(indices, positions, UIntVector(), charts, bad, unwrap, packing, &order).code(), 1);
}

} // namespace
} // namespace tsn
