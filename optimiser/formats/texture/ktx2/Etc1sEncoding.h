#pragma once
// ETC1S coding of a set of slices with shared codebooks: block endpoints are
// clustered into the endpoint codebook, the selectors the blocks then need
// into the selector codebook, and both are refined against the pixels.
#include "texture/ktx2/BasisLzDecoding.h"
#include "texture/ktx2/Etc1sFitting.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tsnx::Ktx2 {

using Etc1sBlockPixels = std::array<Rgb8, 16>; // texel x + 4 y

struct Etc1sSliceInput {
    std::uint32_t blocksX = 0;
    std::uint32_t blocksY = 0;
    std::vector<Etc1sBlockPixels> blocks; // raster order
};

struct Etc1sParameters {
    std::uint32_t maxEndpoints = 1024; // 1..16128
    std::uint32_t maxSelectors = 1024; // 1..16128
    int effort = 2;                    // 0..5: block fitting and refinement passes
    // Rate-distortion: a block takes its left or upper neighbour's endpoint,
    // or a recently used selector, when its error grows by at most this
    // share; 0 turns the pass off.
    float reuseTolerance = 0.0f;
    unsigned threads = 1;
};

struct Etc1sCoded {
    std::vector<Etc1sEndpoint> endpoints;
    std::vector<Etc1sSelector> selectors;
    std::vector<Etc1sSliceIndices> slices; // one per input slice
};

constexpr std::uint32_t kMaxEtc1sCodebookSize = 16128;

Etc1sCoded encodeEtc1s(const std::vector<Etc1sSliceInput>& slices, const Etc1sParameters& parameters);

} // namespace tsnx::Ktx2
