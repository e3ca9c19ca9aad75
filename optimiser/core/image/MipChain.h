#pragma once
// Mip chains of source images: successively halved copies of an image at
// power-of-two sizes, each level the plain average of the 2 x 2 blocks of
// the level above, for the shader textures' trilinear lookups.
#include "base/DefaultInitAllocator.h"
#include "base/TextureView.h"

#include <cstdint>
#include <vector>

namespace tsn {

// Entry k - 1 holds level k (k >= 1) of an image: max(1, P >> k) texels per
// side, P the power-of-two size of the image, in the image's format, rows
// stored directly and tightly packed. Level 0 is the image itself. Levels
// are sized without zeroing, since every byte is written right after.
using MipLevel = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;
using MipChain = std::vector<MipLevel>;

// The power of two nearest to n, the larger one on a tie; 0 and 1 give 1.
std::uint64_t nearestPowerOfTwo(std::uint64_t n);
// True when n is not 0 and has a single bit set.
bool isPowerOfTwo(std::uint64_t n);

// The view resampled bilinearly at texel centres to nearestPowerOfTwo of
// each side, with the identity UV transform; storage receives the new
// pixels. The view itself when a side is 0 or both sides are powers of two
// (storage then stays as it was).
TextureView resampleToPowerOfTwo(const TextureView& view, std::vector<std::uint8_t>& storage);

// Fills the chain with levels 1 ... L, L = max(floor(log2 width),
// floor(log2 height)) of the view's own size, each from the previous one.
// Nothing happens for L = 0, an empty view or an unknown format.
void buildMipChain(const TextureView& view, MipChain& chain);

} // namespace tsn
