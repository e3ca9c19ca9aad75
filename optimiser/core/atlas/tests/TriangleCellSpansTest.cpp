// The conservative rasterisers test only the cells near a triangle; they must
// set exactly the cells that testing every cell of the triangle's box with
// the same three predicates sets. The reference below is that full test.
#include "atlas/ChartMask.h"
#include "atlas/ChartRaster.h"
#include "atlas/TriangleCellSpans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace tsn {
namespace {

struct Triangle {
    UVPoint p[3];
};

// Every cell of the box of triangle p (in the unit square of a w x h grid)
// that the predicates accept, as a w x h array of flags.
std::vector<char> referenceCells(const UVPoint p[3], int width, int height) {
    const double w = width, h = height;
    const double loX = std::min({p[0].u, p[1].u, p[2].u}), hiX = std::max({p[0].u, p[1].u, p[2].u});
    const double loY = std::min({p[0].v, p[1].v, p[2].v}), hiY = std::max({p[0].v, p[1].v, p[2].v});
    std::vector<char> cells(std::size_t(width) * std::size_t(height), 0);
    const long firstColumn = std::max(0L, static_cast<long>(loX * w));
    const long lastColumn = std::min(static_cast<long>(std::ceil(hiX * w)), long(width) - 1);
    const long firstRow = std::max(0L, static_cast<long>(loY * h));
    const long lastRow = std::min(static_cast<long>(std::ceil(hiY * h)), long(height) - 1);
    for (long i = firstColumn; i <= lastColumn; ++i) {
        for (long j = firstRow; j <= lastRow; ++j) {
            const double x0 = i / w, x1 = (i + 1) / w, y0 = j / h, y1 = (j + 1) / h;
            bool touched = x0 <= loX && y0 <= loY && hiX <= x1 && hiY <= y1;
            if (!touched) touched = pointInTriangle2D({(i + 0.5) / w, (j + 0.5) / h}, p[0], p[1], p[2], 0.0);
            const UVPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (int e = 0; e < 3 && !touched; ++e)
                for (int s = 0; s < 4 && !touched; ++s)
                    touched = segmentsIntersect2D(p[e], p[(e + 1) % 3], corners[s], corners[(s + 1) % 4], 0.0);
            cells[std::size_t(j) * std::size_t(width) + std::size_t(i)] = touched ? 1 : 0;
        }
    }
    return cells;
}

// Triangles of the shapes that make the spans work: general ones, slivers
// across the grid, edges on and along grid lines (the crossing predicate's
// parallel case), edges a rounding off an axis (charts turned by a quarter),
// tiny, collinear and coincident corners.
std::vector<Triangle> triangles(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto snapped = [&](int cells) { return double(std::uniform_int_distribution<int>(0, cells)(random)) / cells; };
    std::vector<Triangle> out;
    for (int k = 0; k < 40; ++k) out.push_back({{{unit(random), unit(random)}, {unit(random), unit(random)},
                                                 {unit(random), unit(random)}}});
    for (int k = 0; k < 60; ++k) {
        // A sliver: the third corner near the segment between the others,
        // down to needles whose weights the centre test cannot resolve.
        const UVPoint a{unit(random), unit(random)}, b{unit(random), unit(random)};
        const double along = unit(random), off = std::pow(10.0, -1.0 - 15.0 * unit(random));
        out.push_back({{a, b, {a.u + along * (b.u - a.u) - off * (b.v - a.v), a.v + along * (b.v - a.v) + off * (b.u - a.u)}}});
    }
    for (int k = 0; k < 40; ++k) {
        // An edge along a row or column, often exactly on a grid line.
        const bool onLine = k % 2 == 0;
        const double level = onLine ? snapped(k % 4 == 0 ? height : width) : unit(random);
        const double s = unit(random), t = unit(random);
        const UVPoint apex{unit(random), unit(random)};
        if (k % 4 < 2)
            out.push_back({{{s, level}, {t, level}, apex}});
        else
            out.push_back({{{level, s}, {level, t}, apex}});
    }
    for (int k = 0; k < 30; ++k) {
        // Corners on grid points, turned by a quarter about the centre the
        // way a packer turns a chart (cos(pi / 2) is not quite 0).
        Triangle tri{{{snapped(width), snapped(height)}, {snapped(width), snapped(height)}, {snapped(width), snapped(height)}}};
        if (k % 2 == 1) tri.p[1].v = tri.p[0].v;
        const double angle = std::numbers::pi / 2, c = std::cos(angle), s = std::sin(angle);
        for (UVPoint& q : tri.p) q = {0.5 + c * (q.u - 0.5) - s * (q.v - 0.5), 0.5 + s * (q.u - 0.5) + c * (q.v - 0.5)};
        out.push_back(tri);
    }
    for (int k = 0; k < 20; ++k) {
        const UVPoint a{unit(random), unit(random)};
        const double size = std::pow(10.0, -9.0 * unit(random));
        out.push_back({{a, {a.u + size, a.v}, {a.u, a.v + size * unit(random)}}});
    }
    const UVPoint a{0.2, 0.3}, b{0.9, 0.65};
    out.push_back({{a, b, {0.55, 0.475}}}); // collinear
    out.push_back({{a, a, b}});             // two corners shared
    out.push_back({{a, a, a}});             // one point
    out.push_back({{{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}}});
    out.push_back({{{0.0, 0.0}, {1.0, 1e-12}, {0.0, 1e-12}}});
    return out;
}

TEST(TriangleCellSpans, RasterisersSetExactlyTheCellsOfTheFullBoxTest) {
    const int grids[][2] = {{1, 1}, {7, 5}, {64, 64}, {120, 17}, {33, 129}};
    for (const auto& grid : grids) {
        const int width = grid[0], height = grid[1];
        const std::vector<Triangle> cases = triangles(width, height, unsigned(width * 1000 + height));
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const Triangle& tri = cases[k];
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + " grid, triangle " +
                         std::to_string(k));
            const std::vector<char> expected = referenceCells(tri.p, width, height);
            int expectedCount = 0;
            for (char c : expected) expectedCount += c;

            BitGrid bits;
            bits.resize(std::uint32_t(width), std::uint32_t(height));
            const UVBox unit{0.0, 0.0, 1.0, 1.0};
            EXPECT_EQ(rasteriseTriangle(tri.p[0], tri.p[1], tri.p[2], unit, bits), expectedCount);

            std::vector<int> mask(expected.size(), 0);
            int count = 0, minColumn = width, maxColumn = -1, minRow = height, maxRow = -1;
            rasterizeTriangleConservative(tri.p[0], tri.p[1], tri.p[2], unit, mask, width, 0.0, height, count, 7,
                                          minColumn, maxColumn, minRow, maxRow);
            EXPECT_EQ(count, expectedCount);
            int mismatches = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const bool want = expected[std::size_t(y) * std::size_t(width) + std::size_t(x)] != 0;
                    mismatches += bits.cell(std::uint32_t(x), std::uint32_t(y)) != want;
                    mismatches += (mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] == 7) != want;
                }
            EXPECT_EQ(mismatches, 0);
        }
    }
}

TEST(TriangleCellSpans, ALongThinTriangleTestsTheCellsNearItOnly) {
    // A diagonal sliver across a 4096 x 4096 grid touches about three cells a
    // row; its box holds 16.7 million.
    const int side = 4096;
    BitGrid bits;
    bits.resize(side, side);
    const UVBox unit{0.0, 0.0, 1.0, 1.0};
    std::uint64_t tested = 0;
    const int set = rasteriseTriangle({0.0, 0.0}, {1.0, 1.0}, {0.0, 1e-4}, unit, bits, &tested);
    EXPECT_GE(set, side);
    EXPECT_LE(tested, std::uint64_t(8 * side));
    EXPECT_EQ(bits.countSet(), std::uint64_t(set));
}

} // namespace
} // namespace tsn
