#pragma once
// UASTC encoding of 4 x 4 RGBA8 blocks: a search over the modes that suit
// the block (opaque, with alpha, grey), endpoints fitted along the principal
// axis of each subset and refined by least squares, weights chosen against
// the quantised endpoints; and the rate-distortion pass that makes blocks
// repeat earlier ones, for the zstd stage to find.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tsnx::Ktx2 {

using UastcTexels = std::array<std::uint8_t, 64>; // texel x + 4 y, RGBA

// Encodes one block. effort 0..5 bounds the modes and partition patterns
// tried. Returns the squared error of the chosen encoding.
std::uint64_t encodeUastcBlock(const UastcTexels& texels, int effort, std::uint8_t block[16]);

// Squared RGBA error of a block against texels.
std::uint64_t uastcBlockError(const std::uint8_t block[16], const UastcTexels& texels);

struct UastcRdoParameters {
    float qualityScalar = 4.0f;    // larger allows more error for more repeats
    std::uint32_t dictionaryBytes = 32768;
};

// Rewrites blocks (16 bytes each, in order) to repeat earlier blocks inside
// the dictionary window wherever the error stays within the bound set by the
// quality scalar. texels holds the source of every block. Blocks are handled
// in fixed runs, so the result does not depend on the thread count.
void uastcRateDistortion(std::vector<std::uint8_t>& blocks, const std::vector<UastcTexels>& texels,
                         const UastcRdoParameters& parameters, unsigned threads);

} // namespace tsnx::Ktx2
