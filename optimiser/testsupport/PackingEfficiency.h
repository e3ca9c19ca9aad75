#pragma once
// How well a UV layout fills its atlas, measured the same way for any tool's
// output: the fraction of the texels of a side x side atlas over the unit
// square whose centres lie inside some UV triangle. Overlapping triangles
// count once, and whatever lies outside the unit square counts nothing, so
// a layout cannot score by overlapping or by spilling out of the atlas.
#include <cstdint>
#include <vector>

namespace tsntest {

// uvs holds two values per UV vertex, uvIndices three per triangle (indices
// beyond the UV array throw std::out_of_range). 0 for an empty layout.
double uvPackingEfficiency(const std::vector<double>& uvs, const std::vector<std::uint32_t>& uvIndices,
                           std::uint64_t side = 2048);

} // namespace tsntest
