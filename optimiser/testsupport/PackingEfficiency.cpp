/*
 * Measures atlas use by rasterising the UV triangles into a square texel grid and dividing the
 * covered texels by all of them.
 */
#include "testsupport/PackingEfficiency.h"

#include "testsupport/TexelSampling.h"

#include <algorithm>
#include <stdexcept>

namespace tsntest {

double uvPackingEfficiency(const std::vector<double>& uvs, const std::vector<std::uint32_t>& uvIndices,
                           std::uint64_t side) {
    // Rejected up front, as a grid without texels would leave the final division without a
    // denominator.
    if (side == 0) throw std::invalid_argument("an atlas needs at least one texel");
    const std::vector<std::uint32_t> cover = texelCoverage(uvs, uvIndices, side, side);
    const auto covered = std::count_if(cover.begin(), cover.end(), [](std::uint32_t t) { return t != kUncovered; });
    return double(covered) / double(cover.size());
}

} // namespace tsntest
