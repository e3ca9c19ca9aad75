#pragma once
// The bytes a compaction's baked textures may take. A bake no larger than its
// sources in pixels can still be larger in bytes (a noisy atlas encodes to
// more bytes per pixel, every encoded image carries its own headers), while
// a decimated mesh frees bytes of its own: the compacted file as a whole is
// to be no larger than the file it was made from. The baked textures get
// the largest size that fits, searched on their encoded bytes, but never
// less than a small size that still shows their detail.
#include "operations/AtlasBaking.h"

#include <cstdint>

namespace tsnx {

class Asset;

// The longest side below which a baked texture is not shrunk for bytes; a
// bake already smaller may shrink to half its side, no further.
constexpr std::uint64_t kSmallestUsefulBakeSide = 64;

// The smallest longest side a baked texture of the given longest side is
// shrunk to for bytes.
constexpr std::uint64_t smallestUsefulSide(std::uint64_t side) {
    return side >= 2 * kSmallestUsefulBakeSide ? kSmallestUsefulBakeSide : (side + 1) / 2;
}

// What the compacted model is measured against: the input's glTF file with
// the buffer and image files beside it when it came from one, else what the
// writer stores for the input's textures (the baked textures and the kept ones beside them then
// take no more).
struct BakedTextureBound {
    std::uint64_t fileBytes = 0;
    std::uint64_t textureBytes = 0;
};

// Scales the baked textures of output (those in baked), all by one factor,
// to the largest size at which the GLB file the writer would store for
// output is at most bound.fileBytes (or, without it, its texture bytes at
// most bound.textureBytes); sizes keep to the power-of-two mode. Nothing
// changes when the output fits already or no bound is known. When even the
// smallest useful size does not fit, the textures take that size, one
// warning names the sizes, and output.compactionGrowthReported is set.
void boundBakedTextureBytes(const BakedTextureBound& bound, Asset& output, const BakedTextureLists& baked,
                            std::int32_t powerOfTwo);

} // namespace tsnx
