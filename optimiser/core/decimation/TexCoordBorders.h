#pragma once
// Borders that a run holds in place. With texture coordinates kept: the
// edges where the texture chart ends (an open edge of the indexed mesh, which
// includes the two sides of a seam, whose copies are separate vertices) or
// folds over (two triangles of opposite orientation in texture space, as in a
// mirrored layout). Without texture coordinates: the open edges of the mesh, whose
// straightness is judged in each vertex's tangent plane. A vertex on such a
// border stays on the border line: collapses along the border stay on the
// edge's segment, collapses onto the border stay at the border vertex, and
// corners (where the border turns, ends or branches) stay where they are.
#include "decimation/CollapseGraph.h"

#include <cstdint>
#include <vector>

namespace tsn {

enum : std::uint8_t {
    kInsideChart = 0,   // on no texture-coordinate border
    kOnChartBorder = 1, // on a border that runs straight on through the vertex
    kChartCorner = 2,   // where the border turns, ends or branches: fixed
};

// Per vertex, the smallest member of its seam ring (the vertex itself when
// it has no copies).
std::vector<std::uint32_t> seamRingIds(const DecimationContext& context);

// Fills `context.texBorder` from the current triangles, texture coordinates
// and `opposite` table (one class per vertex). A seam vertex, whose two
// copies each lie on exactly two open edges that lead to copies of the same
// two points, is on the border whichever way the seam turns there: the seam
// runs on through it on both sides, so it may move along the seam with its
// copy. `context.seamRuns` marks both copies of every such vertex, and
// where the seam turns marks them as turning.
void classifyTexCoordBorders(DecimationContext& context);
// Fills `context.texBorder` for a run without texture coordinates: the open
// edges of the mesh are its borders; a vertex on two of them lies on a border,
// a vertex where a border ends or branches is a corner. With seamCopies (kept
// normals, whose seams split vertices into rings of copies), the two sides of
// a seam are not borders.
void classifyOpenBorders(DecimationContext& context, bool seamCopies);

// True when the live real edge lies on a texture-coordinate border now: one
// triangle, or two whose texture-space orientations are opposite.
bool isTexCoordBorderEdge(const DecimationContext& context, const CollapseEdge& e);

// The class of the vertex that replaces x and y after a collapse of the edge
// between them (alongBorder: the edge was a border edge).
inline std::uint8_t mergedTexBorderClass(const DecimationContext& context, std::uint32_t x, std::uint32_t y,
                                         bool alongBorder) {
    const std::uint8_t cx = context.texBorder[x], cy = context.texBorder[y];
    // Two border vertices joined across the chart: the survivor now meets both borders.
    if (cx != kInsideChart && cy != kInsideChart && !alongBorder) return kChartCorner;
    return cx > cy ? cx : cy;
}

} // namespace tsn
