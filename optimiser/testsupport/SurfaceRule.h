#pragma once
// What a decimated surface kept of its input: the share of the input's area
// it has, the share of area-weighted samples of the input that lie farther
// from it than a given part of the input's bounding-box diagonal (surface
// torn away), the share of the output's samples that lie that far from the
// input (surface folded off it), and the open edges it added. Both surfaces
// in the same units.
#include <cstdint>
#include <vector>

namespace tsntest {

struct SurfaceKept {
    double area = 0.0;      // output area over input area
    double farShare = 1.0;  // share of the input's samples farther than the bound
    double farthest = 0.0;  // the largest sample distance, over the diagonal
    double outputFarShare = 1.0; // share of the output's samples farther than the bound from the input
    double outputFarthest = 0.0; // the largest of those distances, over the diagonal
    // Open edges of the output (an edge of one triangle, over positions
    // welded at 1e-6 of the diagonal) that lie farther than 0.5 % of the
    // diagonal from every open edge of the input.
    std::size_t newOpenEdges = 0;
};

SurfaceKept measureSurfaceKept(const std::vector<double>& inputPositions, const std::vector<std::uint32_t>& inputIndices,
                               const std::vector<double>& outputPositions,
                               const std::vector<std::uint32_t>& outputIndices, std::size_t samples,
                               double boundOfDiagonal = 0.01);

double triangleSurfaceArea(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices);

} // namespace tsntest
