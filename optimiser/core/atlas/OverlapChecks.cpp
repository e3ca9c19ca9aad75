/*
 * Tests flattened charts for folded or overlapping UVs and mirrors charts that run clockwise. The
 * orientation tests compare the sign of each triangle's area with that of one reference triangle;
 * the geometric tests put boxes into a uniform UV grid and compare only items that meet in a cell.
 * In both geometric tests the grid's box is complete before the first insertion, an order that
 * must be kept. Only the mirroring writes to its input, changing the UVs in place.
 */
#include "atlas/OverlapChecks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "atlas/ChartGeometry.h"
#include "atlas/UVGrid.h"
#include "atlas/UVTriangleOverlap.h"
#include "geometry/Halfedges.h"
#include "geometry/Predicates2D.h"

namespace tsn {
namespace {

// Twice the signed area, positive when the corners run counter-clockwise: (0,0), (1,0), (0,1)
// gives 1, and swapping the last two gives -1. Callers use only the sign, so the factor of two is
// left in.
double signedArea(const UIntVector& idx, const DoubleVector& uvs, std::size_t t) {
    const double* p0 = uvs.data() + 2 * std::size_t{idx[3 * t]};
    const double* p1 = uvs.data() + 2 * std::size_t{idx[3 * t + 1]};
    const double* p2 = uvs.data() + 2 * std::size_t{idx[3 * t + 2]};
    return (p1[0] - p0[0]) * (p2[1] - p0[1]) - (p1[1] - p0[1]) * (p2[0] - p0[0]);
}

// Index of the first triangle of non-zero signed area, or the count when none.
std::size_t referenceTriangle(const Chart& chart, double& area) {
    const std::size_t n = chart.uvIndices.size() / 3;
    for (std::size_t t = 0; t < n; ++t) {
        area = signedArea(chart.uvIndices, chart.uvs, t);
        // The self-comparison is false only for NaN. A NaN reference would make every later sign
        // comparison false and hide all flips.
        if (area != 0.0 && area == area) return t;
    }
    // The last triangle tried may have left NaN in area, so it is reset. With n returned, the
    // callers' loops start at n + 1 and do not run.
    area = 0.0;
    return n;
}

struct GridRectangle {
    std::uint32_t c0, r0, c1, r1;
};

GridRectangle rectangleOf(const UVGrid& grid, const UVBox& box) {
    return {grid.column(box.minU), grid.row(box.minV), grid.column(box.maxU), grid.row(box.maxV)};
}

} // namespace

bool chartHasFlippedTriangle(const Chart& chart) {
    // A single triangle has no other to disagree with.
    if (chart.uvIndices.size() <= 3) return false;
    double reference = 0.0;
    const std::size_t first = referenceTriangle(chart, reference);
    const std::size_t n = chart.uvIndices.size() / 3;
    // Triangles before the reference have zero or NaN area and cannot disagree with it. The
    // product is negative only for opposite signs, so degenerate triangles further on never count
    // as flipped either.
    for (std::size_t t = first + 1; t < n; ++t) {
        if (signedArea(chart.uvIndices, chart.uvs, t) * reference < 0) return true;
    }
    return false;
}

bool chartBorderSelfIntersects(const Chart& chart) {
    const UIntVector& idx = chart.uvIndices;
    std::vector<std::uint32_t> opposite;
    // The opposites are built from UV indices, so a seam whose two sides use different UV vertices
    // counts as border.
    computeOppositeHalfedges(idx, chart.uvs.size() / 2, opposite, nullptr);
    struct Edge {
        std::uint32_t a, b;
    };
    std::vector<Edge> edges;
    for (std::size_t k = 0; k < opposite.size(); ++k) {
        // A halfedge runs from its corner to the next corner of the same triangle: k = 5 lies in
        // triangle 1 and ends at corner 3 * 1 + (2 + 1) % 3 = 3.
        if (opposite[k] == kNoIndex) edges.push_back({idx[k], idx[3 * (k / 3) + (k + 1) % 3]});
    }
    if (edges.size() < 2) return false;
    UVGrid grid;
    grid.columns = grid.rows = 32;
    chartUVBounds(chart, grid.box);
    auto uv = [&](std::uint32_t i) { return UVPoint{chart.uvs[2 * std::size_t{i}], chart.uvs[2 * std::size_t{i} + 1]}; };
    auto boxOf = [&](const Edge& e) {
        UVBox box;
        box.extend(uv(e.a).u, uv(e.a).v);
        box.extend(uv(e.b).u, uv(e.b).v);
        return box;
    };
    for (std::size_t e = 0; e < edges.size(); ++e) grid.insertBox(e, boxOf(edges[e]));
    std::vector<GridCellRange> ranges;
    for (std::size_t d = 0; d < edges.size(); ++d) {
        const GridRectangle r = rectangleOf(grid, boxOf(edges[d]));
        ranges.clear();
        collectGridCellRanges(grid, r.c0, r.r0, r.c1, r.r1, ranges);
        for (const auto& [begin, end] : ranges) {
            for (const std::uint64_t* it = begin; it != end; ++it) {
                const Edge& f = edges[*it];
                const Edge& g = edges[d];
                // Consecutive border edges touch at their common vertex, which the intersection
                // test could take for a crossing, so edges sharing a vertex index are passed over.
                if (*it == d || f.a == g.a || f.a == g.b || f.b == g.a || f.b == g.b) continue;
                if (segmentsIntersect2D(uv(g.a), uv(g.b), uv(f.a), uv(f.b), 0.0)) return true;
            }
        }
    }
    return false;
}

bool chartHasUVOverlap(const Chart& chart) { return chartHasFlippedTriangle(chart) || chartBorderSelfIntersects(chart); }

bool hasOverlappingUVTriangles(const UIntVector& uvIndices, const DoubleVector& uvs) {
    if (uvIndices.size() < 3) return false;
    const std::size_t n = uvIndices.size() / 3;
    std::vector<UVBox> boxes(n);
    UVGrid grid;
    grid.columns = grid.rows = 8;
    // One pass builds the triangle boxes and grows the grid's box around them; insertion waits for
    // the second loop because it needs the finished box.
    for (std::size_t t = 0; t < n; ++t) {
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t i = uvIndices[3 * t + k];
            boxes[t].extend(uvs[2 * i], uvs[2 * i + 1]);
        }
        grid.box.extend(boxes[t].minU, boxes[t].minV);
        grid.box.extend(boxes[t].maxU, boxes[t].maxV);
    }
    for (std::size_t t = 0; t < n; ++t) grid.insertBox(t, boxes[t]);
    // A stamp per triangle replaces clearing every mark for every triangle.
    std::vector<std::size_t> mark(n, n);
    std::vector<GridCellRange> ranges;
    for (std::size_t i = 0; i < n; ++i) {
        // Marking the triangle with its own index keeps it from being tested against itself.
        mark[i] = i;
        const GridRectangle r = rectangleOf(grid, boxes[i]);
        ranges.clear();
        collectGridCellRanges(grid, r.c0, r.r0, r.c1, r.r1, ranges);
        for (const auto& [begin, end] : ranges) {
            for (const std::uint64_t* it = begin; it != end; ++it) {
                const std::size_t j = *it;
                if (mark[j] == i) continue;
                const UVBox& a = boxes[i];
                const UVBox& b = boxes[j];
                // The comparisons include equality, so boxes that merely touch still go on to the
                // triangle test, which decides.
                if (a.minU <= b.maxU && b.minU <= a.maxU && a.minV <= b.maxV && b.minV <= a.maxV &&
                    uvTrianglesOverlap(uvIndices, uvs, i, j)) {
                    return true;
                }
                // Triangles i and j may share several cells; the stamp limits them to one test
                // while i is the outer triangle.
                mark[j] = i;
            }
        }
    }
    return false;
}

bool chartHasOverlappingTriangles(const Chart& chart) { return hasOverlappingUVTriangles(chart.uvIndices, chart.uvs); }

void orientChartUVs(Chart& chart) {
    if (chart.uvIndices.size() < 3) return;
    double reference = 0.0;
    const std::size_t first = referenceTriangle(chart, reference);
    const std::size_t n = chart.uvIndices.size() / 3;
    for (std::size_t t = first + 1; t < n; ++t) {
        // Mirroring would only swap which triangles are flipped, so a chart with both orientations
        // is left as it is.
        if (signedArea(chart.uvIndices, chart.uvs, t) * reference < 0) return;
    }
    if (reference > 0) return;
    // Negating u changes the sign of every area and keeps all lengths. The chart also moves across
    // the v axis: a u range of 2 to 5 becomes -5 to -2.
    for (std::size_t i = 0; i < chart.uvs.size(); i += 2) chart.uvs[i] = -chart.uvs[i];
}

} // namespace tsn
