#pragma once
// The target's UV layout as the bake reads it: the target triangles' UV
// corners at depth 0, followed by the gutter triangles that continue charts
// across their seams below the chart plane.
#include <cstdint>
#include <vector>

namespace tsn {

struct BakeUVs {
    std::vector<std::uint32_t> uvIndices; // three per triangle, target triangles first
    std::vector<double> uvs;              // u, v, depth per UV vertex
    // Per appended triangle: the target triangle it stands for and the one
    // on the chart's side of the seam (all ones for a blocking strip).
    std::vector<std::uint32_t> gutterSource;
    std::vector<std::uint32_t> gutterSide;
    std::uint64_t triangleCount = 0; // target triangles
};

} // namespace tsn
