/*
 * Turns a chart's UV triangles into set cells of a bit grid and counts them. The chart routine
 * sizes the grid from the UV bounds and passes triangles one by one to the triangle routine, which
 * maps them to the unit square, narrows the cells row by row and lets an exact test decide. Both
 * share the grid, so a cell that several triangles touch is counted only for the first.
 */
#include "atlas/ChartRaster.h"

#include "atlas/ChartGeometry.h"
#include "atlas/TriangleCellSpans.h"

#include <algorithm>
#include <cmath>

namespace tsn {
namespace {

constexpr int kMaxRasterSide = 1 << 20;

} // namespace

int rasteriseTriangle(UVPoint a, UVPoint b, UVPoint c, const UVBox& box, BitGrid& grid, std::uint64_t* tested) {
    const double spanU = box.maxU - box.minU, spanV = box.maxV - box.minV;
    auto normalise = [&](UVPoint p) { return UVPoint{(p.u - box.minU) / spanU, (p.v - box.minV) / spanV}; };
    const UVPoint p[3] = {normalise(a), normalise(b), normalise(c)};
    const double loX = std::min({p[0].u, p[1].u, p[2].u}), hiX = std::max({p[0].u, p[1].u, p[2].u});
    const double loY = std::min({p[0].v, p[1].v, p[2].v}), hiY = std::max({p[0].v, p[1].v, p[2].v});
    // Converting an infinite or undefined value to long is undefined behaviour, so such a triangle
    // sets nothing.
    if (!(std::isfinite(loX) && std::isfinite(hiX) && std::isfinite(loY) && std::isfinite(hiY))) return 0;
    const double w = grid.width, h = grid.height;
    const long firstColumn = std::max(0L, static_cast<long>(loX * w));
    // Rounding up keeps the column that starts at the triangle's right edge: with 8 columns, 0.25
    // to 0.5 gives columns 2 to 4.
    const long lastColumn = std::min(static_cast<long>(std::ceil(hiX * w)), static_cast<long>(grid.width) - 1);
    const long firstRow = std::max(0L, static_cast<long>(loY * h));
    const long lastRow = std::min(static_cast<long>(std::ceil(hiY * h)), static_cast<long>(grid.height) - 1);
    int added = 0;
    auto visit = [&](long i, long j) {
        if (!cellTouchesTriangle(i, j, w, h, p, loX, loY, hiX, hiY)) return;
        const std::uint32_t x = static_cast<std::uint32_t>(i), y = static_cast<std::uint32_t>(j);
        if (!grid.cell(x, y)) {
            grid.set(x, y);
            ++added;
        }
    };
    // Each cell is tested once, so the cells set and their count do not
    // depend on the order of the tests.
    const TriangleCellSpans spans(p, w, h);
    // Without bounded row spans the whole bounding range is tested instead.
    if (!spans.bounded()) {
        for (long i = firstColumn; i <= lastColumn; ++i)
            for (long j = firstRow; j <= lastRow; ++j) visit(i, j);
        // A triangle outside the grid makes last smaller than first; the clamp to zero keeps that
        // from becoming a huge unsigned count.
        if (tested) *tested += std::uint64_t(std::max(0L, lastColumn - firstColumn + 1)) *
                               std::uint64_t(std::max(0L, lastRow - firstRow + 1));
        return added;
    }
    for (long j = firstRow; j <= lastRow; ++j) {
        // This is an empty span, so a row that gets no columns tests nothing.
        long first = 0, last = -1;
        spans.columns(j, firstColumn, lastColumn, first, last);
        for (long i = first; i <= last; ++i) visit(i, j);
        if (tested && first <= last) *tested += std::uint64_t(last - first + 1);
    }
    return added;
}

void rasteriseChart(const Chart& chart, double cellsPerUnitU, double cellsPerUnitV, BitGrid& grid,
                    int& width, int& height, int& covered) {
    UVBox box;
    chartUVBounds(chart, box);
    // An inverted box becomes a zero one, and both sides then come out as one cell.
    if (box.minU > box.maxU) box = UVBox{0.0, 0.0, 0.0, 0.0};
    // Sizes that are not numbers count as one cell; the packers keep charts
    // far below the cap, which only guards the conversion.
    auto cells = [](double extent) {
        const double n = std::ceil(extent);
        // The negated comparison also catches NaN, for which n < 1.0 would be false.
        if (!(n >= 1.0)) return 1;
        return n > kMaxRasterSide ? kMaxRasterSide : static_cast<int>(n);
    };
    width = cells((box.maxU - box.minU) * cellsPerUnitU);
    height = cells((box.maxV - box.minV) * cellsPerUnitV);
    grid.resize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // The box grows to whole cells so that the scale stays exact. An extent of 2.3 at one cell per
    // unit gives width 3 and a box 3.0 wide; mapping the bare extent would stretch the chart over
    // the third cell.
    const UVBox raster{box.minU, box.minV, box.minU + width / cellsPerUnitU, box.minV + height / cellsPerUnitV};
    covered = 0;
    const DoubleVector& uvs = chart.uvs;
    for (std::size_t k = 0; k + 2 < chart.uvIndices.size(); k += 3) {
        const std::uint32_t a = chart.uvIndices[k], b = chart.uvIndices[k + 1], c = chart.uvIndices[k + 2];
        covered += rasteriseTriangle({uvs[2 * a], uvs[2 * a + 1]}, {uvs[2 * b], uvs[2 * b + 1]},
                                     {uvs[2 * c], uvs[2 * c + 1]}, raster, grid);
    }
}

} // namespace tsn
