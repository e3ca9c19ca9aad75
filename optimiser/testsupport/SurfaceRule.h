#pragma once
// What a decimated surface kept of its input: the share of the input's area
// it has, and the share of area-weighted samples of the input that lie
// farther from it than a given part of the input's bounding-box diagonal
// (surface torn away or folded off). Both surfaces in the same units.
#include <cstdint>
#include <vector>

namespace tsntest {

struct SurfaceKept {
    double area = 0.0;      // output area over input area
    double farShare = 1.0;  // share of the input's samples farther than the bound
    double farthest = 0.0;  // the largest sample distance, over the diagonal
};

SurfaceKept measureSurfaceKept(const std::vector<double>& inputPositions, const std::vector<std::uint32_t>& inputIndices,
                               const std::vector<double>& outputPositions,
                               const std::vector<std::uint32_t>& outputIndices, std::size_t samples,
                               double boundOfDiagonal = 0.01);

double triangleSurfaceArea(const std::vector<double>& positions, const std::vector<std::uint32_t>& indices);

} // namespace tsntest
