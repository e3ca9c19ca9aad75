#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "TestMeshes.h"
#include "atlas/ChartGeometry.h"
#include "atlas/ChartMask.h"
#include "atlas/MinimalBoxRotation.h"

namespace {

constexpr int kEmpty = 2147483647;
constexpr double kPi = 3.141592653589793;

tsn::Chart flatChart(const atlastest::TestMesh& mesh) {
    tsn::Chart chart;
    chart.vertexIndices = mesh.indices;
    chart.uvIndices = mesh.indices;
    for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
        chart.uvs.push_back(mesh.positions[i]);
        chart.uvs.push_back(mesh.positions[i + 1]);
    }
    return chart;
}

int pixelsHolding(const std::vector<int>& mask, int value) {
    int n = 0;
    for (int x : mask) n += x == value ? 1 : 0;
    return n;
}

TEST(ChartMaskTest, SizesOffsetsAndGrowth) {
    struct Case {
        std::uint64_t padding;
        int width, height;  // mask size
        int footprint;      // pixels after growth, when checked
    };
    // A 2 x 1 UV rectangle at 4 pixels per unit: 8 x 4 pixels before padding.
    // With p = 1 the half-pixel offset makes it touch 9 x 5 pixels, and the
    // half step grows that to 10 x 6.
    const Case cases[] = {{0, 8, 4, 32}, {1, 12, 8, 60}, {2, 16, 12, 0}, {3, 20, 16, 0}};
    atlastest::TestMesh mesh = atlastest::quadGrid(1, 1);
    for (std::size_t i = 0; i < mesh.positions.size(); i += 3) mesh.positions[i] *= 2.0;
    const tsn::Chart chart = flatChart(mesh);
    for (const Case& c : cases) {
        std::vector<int> mask;
        int w = 0, h = 0, count = -1;
        std::vector<tsn::MaskPixel> edges{{9, 9}};
        tsn::rasterizeChartMask(chart, 5, kEmpty, mask, w, h, 4.0, 4.0, count, c.padding, &edges);
        EXPECT_EQ(w, c.width) << c.padding;
        EXPECT_EQ(h, c.height) << c.padding;
        ASSERT_EQ(mask.size(), static_cast<std::size_t>(w * h));
        if (c.padding < 2) {
            EXPECT_EQ(count, c.padding == 0 ? 32 : 45);
            EXPECT_EQ(pixelsHolding(mask, 5), c.footprint) << c.padding;
        } else {
            // The offset rectangle grown by floor(p / 2) rings is covered.
            const int ring = static_cast<int>(c.padding / 2), offset = static_cast<int>(c.padding / 2);
            for (int x = offset - ring; x < offset + 8 + ring; ++x) {
                for (int y = offset - ring; y < offset + 4 + ring; ++y) EXPECT_EQ(mask[x + w * y], 5) << x << "," << y;
            }
            EXPECT_GE(count, 32);
        }
        // Edge pixels: set pixels with an empty neighbour inside the mask.
        for (const auto& [x, y] : edges) EXPECT_EQ(mask[x + w * y], 5);
        if (c.padding == 0) {
            EXPECT_TRUE(edges.empty()); // the footprint fills the mask: no empty neighbour
            EXPECT_EQ(mask[0], 5);
        } else {
            EXPECT_FALSE(edges.empty());
        }
    }
}

TEST(ChartMaskTest, ZeroWidthSubPixelAndBadBoxes) {
    tsn::Chart line;
    line.uvIndices = {0, 1, 2};
    line.uvs = {0.5, 0.0, 0.5, 1.0, 0.5, 2.0};
    std::vector<int> mask;
    int w = 0, h = 0, count = 0;
    tsn::rasterizeChartMask(line, 1, kEmpty, mask, w, h, 10.0, 10.0, count, 2, nullptr);
    EXPECT_EQ(w, 1 + 8);
    EXPECT_EQ(h, 20 + 8);

    // A triangle far smaller than a pixel, off the pixel centre.
    tsn::Chart tiny;
    tiny.uvIndices = {0, 1, 2};
    tiny.uvs = {0.01, 0.01, 0.02, 0.01, 0.01, 0.02};
    tsn::rasterizeChartMask(tiny, 1, kEmpty, mask, w, h, 1.0, 1.0, count, 0, nullptr);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mask, std::vector<int>{1});

    tsn::Chart broken = tiny;
    broken.uvs[0] = HUGE_VAL;
    std::vector<tsn::MaskPixel> edges{{1, 1}};
    tsn::rasterizeChartMask(broken, 1, kEmpty, mask, w, h, 1.0, 1.0, count, 2, &edges);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_TRUE(mask.empty());
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(edges.empty());
    tsn::rasterizeChartMask(tiny, 1, kEmpty, mask, w, h, 1e5, 1e5, count, 0, nullptr); // 10^6 pixels: fine
    EXPECT_EQ(w, 1000);
    tsn::rasterizeChartMask(tiny, 1, kEmpty, mask, w, h, 1e7, 1e7, count, 0, nullptr); // 10^10 pixels: refused
    EXPECT_EQ(w, 0);
    EXPECT_TRUE(mask.empty());
    tsn::Chart empty;
    tsn::rasterizeChartMask(empty, 1, kEmpty, mask, w, h, 1.0, 1.0, count, 0, nullptr);
    EXPECT_EQ(w, 0);
}

// Exact test: does the closed triangle meet the open pixel square (with
// positive overlap area)? Separating-axis test on the triangle's sides and
// the square's axes.
bool overlapsWithArea(const tsn::UVPoint t[3], double x0, double y0, double x1, double y1) {
    const tsn::UVPoint sq[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    auto separated = [&](double ax, double ay) {
        double tmin = HUGE_VAL, tmax = -HUGE_VAL, smin = HUGE_VAL, smax = -HUGE_VAL;
        for (int i = 0; i < 3; ++i) {
            const double d = ax * t[i].u + ay * t[i].v;
            tmin = std::min(tmin, d);
            tmax = std::max(tmax, d);
        }
        for (const auto& p : sq) {
            const double d = ax * p.u + ay * p.v;
            smin = std::min(smin, d);
            smax = std::max(smax, d);
        }
        return tmax <= smin + 1e-12 || smax <= tmin + 1e-12;
    };
    if (separated(1, 0) || separated(0, 1)) return false;
    for (int i = 0; i < 3; ++i) {
        const tsn::UVPoint a = t[i], b = t[(i + 1) % 3];
        if (separated(-(b.v - a.v), b.u - a.u)) return false;
    }
    return true;
}

TEST(ChartMaskTest, CoverageIsConservativeAndGrowthBounded) {
    tsn::Chart chart;
    chart.uvIndices = {0, 1, 2, 2, 1, 3};
    chart.uvs = {0.03, 0.11, 1.37, 0.02, 0.41, 0.93, 1.12, 1.21};
    const double scale = 9.0;
    std::vector<int> mask;
    int w = 0, h = 0, count = 0;
    tsn::rasterizeChartMask(chart, 1, kEmpty, mask, w, h, scale, scale, count, 0, nullptr);
    for (std::size_t k = 0; k < chart.uvIndices.size(); k += 3) {
        tsn::UVPoint t[3];
        for (int j = 0; j < 3; ++j) {
            const std::size_t i = chart.uvIndices[k + j];
            t[j] = {(chart.uvs[2 * i] - 0.03) * scale, (chart.uvs[2 * i + 1] - 0.02) * scale};
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) {
                if (overlapsWithArea(t, x, y, x + 1, y + 1)) EXPECT_EQ(mask[x + w * y], 1) << x << "," << y;
            }
        }
    }
    // With padding 4 every set pixel lies within two rings of the padding-0
    // footprint moved by the offset of two pixels.
    std::vector<int> padded;
    int pw = 0, ph = 0, pc = 0;
    tsn::rasterizeChartMask(chart, 1, kEmpty, padded, pw, ph, scale, scale, pc, 4, nullptr);
    EXPECT_EQ(pc, count);
    for (int x = 0; x < pw; ++x) {
        for (int y = 0; y < ph; ++y) {
            if (padded[x + pw * y] != 1) continue;
            bool near = false;
            for (int dx = -2; dx <= 2 && !near; ++dx) {
                for (int dy = -2; dy <= 2 && !near; ++dy) {
                    const int sx = x + dx - 2, sy = y + dy - 2;
                    near = sx >= 0 && sy >= 0 && sx < w && sy < h && mask[sx + w * sy] == 1;
                }
            }
            EXPECT_TRUE(near) << x << "," << y;
        }
    }
}

// Area of the axis-aligned box of the chart's UVs after turning by a.
double boxAreaAt(const tsn::Chart& chart, double a) {
    tsn::DoubleVector uvs = chart.uvs;
    tsn::rotateUVs(uvs, a);
    tsn::UVBox box;
    tsn::uvBounds(uvs, box);
    return (box.maxU - box.minU) * (box.maxV - box.minV);
}

double bruteForceMinimum(const tsn::Chart& chart) {
    double best = HUGE_VAL;
    for (int step = 0; step < 9000; ++step) best = std::min(best, boxAreaAt(chart, step * 0.01 * kPi / 180));
    return best;
}

TEST(MinimalBoxRotationTest, AgreesWithABruteForceMinimum) {
    struct Case {
        const char* name;
        tsn::Chart chart;
    };
    tsn::Chart rectangle = flatChart(atlastest::quadGrid(3, 1, 1.0));
    for (std::size_t i = 0; i < rectangle.uvs.size(); i += 2) rectangle.uvs[i] *= 3.0;
    tsn::Chart square = flatChart(atlastest::quadGrid(2, 2));
    tsn::rotateUVs(square.uvs, 30 * kPi / 180);
    tsn::Chart strip = flatChart(atlastest::quadGrid(8, 1));
    for (std::size_t i = 0; i < strip.uvs.size(); i += 2) strip.uvs[i + 1] *= 0.1;
    tsn::rotateUVs(strip.uvs, 0.7);
    // A ring: the 4 x 4 grid without its centre quads, turned by 20 degrees.
    atlastest::TestMesh grid = atlastest::quadGrid(4, 4);
    atlastest::TestMesh ring;
    ring.positions = grid.positions;
    for (std::size_t q = 0; q < 16; ++q) {
        if ((q % 4 == 1 || q % 4 == 2) && (q / 4 == 1 || q / 4 == 2)) continue;
        for (std::size_t k = 0; k < 6; ++k) ring.indices.push_back(grid.indices[6 * q + k]);
    }
    tsn::Chart holed = flatChart(ring);
    for (std::size_t i = 0; i < holed.uvs.size(); i += 2) holed.uvs[i] *= 1.5;
    tsn::rotateUVs(holed.uvs, 20 * kPi / 180);
    const Case cases[] = {{"rectangle", rectangle}, {"square at 30 degrees", square}, {"diagonal strip", strip},
                          {"chart with a hole", holed}};
    for (const Case& c : cases) {
        tsn::Chart chart = c.chart;
        tsn::rotateChartToMinimalBox(chart);
        const double area = boxAreaAt(chart, 0.0);
        const double reference = bruteForceMinimum(c.chart);
        EXPECT_LE(area, reference * 1.001) << c.name;
        EXPECT_GE(area, reference * 0.999) << c.name;
    }
    // The rectangle stays axis-aligned: its box area is unchanged.
    tsn::Chart turned = rectangle;
    tsn::rotateChartToMinimalBox(turned);
    EXPECT_NEAR(boxAreaAt(turned, 0.0), 3.0, 1e-12);
}

TEST(MinimalBoxRotationTest, BorderLoopAndHull) {
    tsn::Chart chart = flatChart(atlastest::quadGrid(2, 2));
    std::vector<tsn::BorderEdge> edges;
    std::vector<std::uint32_t> loop, hull;
    tsn::extractChartBorderLoop(chart, edges, loop);
    EXPECT_EQ(edges.size(), 8u);
    ASSERT_EQ(loop.size(), 8u);
    EXPECT_EQ(loop[0], 0u);            // smallest u, then smallest v
    EXPECT_EQ(loop[1], 1u);            // counter-clockwise: towards the lower neighbour
    tsn::convexHullOfLoop(chart, loop, hull);
    // Counter-clockwise from the start; straight turns are no spikes.
    EXPECT_EQ(hull, (std::vector<std::uint32_t>{0, 1, 2, 5, 8, 7, 6, 3}));
    // A spike: a border vertex the hull reaches and leaves along one line.
    tsn::Chart spiky;
    spiky.uvs = {0, 0, 1, 0, 2, 0, 1, 0};
    std::vector<std::uint32_t> spikeHull;
    tsn::convexHullOfLoop(spiky, {0, 1, 2, 3}, spikeHull);
    EXPECT_EQ(std::find(spikeHull.begin(), spikeHull.end(), 2u), spikeHull.end());

    // A closed chart has no border: nothing turns.
    atlastest::TestMesh cube = atlastest::cube();
    tsn::Chart closed;
    closed.uvIndices = cube.indices;
    closed.uvs = {0, 0, 1, 0, 1, 1, 0, 1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    const tsn::DoubleVector before = closed.uvs;
    tsn::rotateChartToMinimalBox(closed);
    EXPECT_EQ(closed.uvs, before);
}

// Growth ring by ring: 3 x 3 rings, then a step towards larger x and y when
// the padding is odd. dilateMask must match it for every padding, including
// paddings that reach past the mask's edges.
std::vector<int> growRingByRing(std::vector<int> mask, int w, int h, int padding, int value) {
    auto grow = [&](const std::vector<int>& from, int x, int y, bool halfStep) {
        for (int dy = halfStep ? 0 : -1; dy <= 1; ++dy) {
            for (int dx = halfStep ? 0 : -1; dx <= 1; ++dx) {
                const int nx = x - dx, ny = y - dy;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && from[static_cast<std::size_t>(nx + w * ny)] == value) {
                    return true;
                }
            }
        }
        return false;
    };
    for (int ring = 0; ring < padding / 2 + padding % 2; ++ring) {
        const std::vector<int> copy = mask;
        const bool halfStep = ring == padding / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (grow(copy, x, y, halfStep)) mask[static_cast<std::size_t>(x + w * y)] = value;
    }
    return mask;
}

TEST(DilateMask, WideGrowthMatchesRingByRingGrowth) {
    const int w = 23, h = 17;
    std::vector<int> sparse(static_cast<std::size_t>(w * h), kEmpty);
    for (auto [x, y] : {std::pair{0, 0}, {22, 16}, {7, 3}, {8, 4}, {15, 12}, {3, 14}}) {
        sparse[static_cast<std::size_t>(x + w * y)] = 4;
    }
    for (int padding : {0, 1, 2, 3, 6, 9, 40, 41}) {
        SCOPED_TRACE(padding);
        std::vector<int> grown = sparse;
        tsn::dilateMask(grown, w, h, static_cast<std::uint64_t>(padding), 4, kEmpty);
        EXPECT_EQ(grown, growRingByRing(sparse, w, h, padding, 4));
    }
    // A pixel of another chart is not overwritten and does not pass the
    // growth on.
    std::vector<int> blocked(static_cast<std::size_t>(w * h), kEmpty);
    blocked[0] = 4;
    blocked[1] = 9;
    tsn::dilateMask(blocked, w, h, 2, 4, kEmpty);
    EXPECT_EQ(blocked[1], 9);
    EXPECT_EQ(blocked[static_cast<std::size_t>(w)], 4);
    EXPECT_EQ(blocked[2], kEmpty);
}

} // namespace
