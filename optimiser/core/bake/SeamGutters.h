#pragma once
// Gutters of the target's UV layout: the triangles beyond each UV seam,
// unfolded into the chart's own UV plane below depth 0, and thin blocking
// strips along mesh borders and sharply folded seams. A texel that lands in
// a gutter triangle is baked from the target triangle it stands for.
#include "bake/BakeUVs.h"
#include "base/ArrayHandles.h"

#include <cstdint>
#include <vector>

namespace tsn {

// Sets bakeUVs.triangleCount to the current triangle count and appends the
// gutter and strip triangles of every chart border that has a UV seam.
// indices and positions are the flattened target (three per triangle, x, y, z
// per vertex), bakeUVs holds its UV corners (u, v, 0 per UV vertex) and
// oppositeHalfedges one entry per corner half-edge. Tables whose sizes do
// not match or whose indices leave their arrays get no gutters; walks over
// inconsistent half-edges are bounded.
void addSeamGutters(const UIntVector& indices, const DoubleVector& positions, BakeUVs& bakeUVs,
                    const std::vector<std::uint32_t>& oppositeHalfedges);

} // namespace tsn
