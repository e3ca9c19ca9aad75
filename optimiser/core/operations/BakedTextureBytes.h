#pragma once
// The bytes a compaction's baked textures take: a bake that is no larger
// than its sources in pixels can still be larger in bytes (a noisy atlas
// encodes to more bytes per pixel than the source did), so the baked
// textures are scaled down until what the writer stores for them and the
// textures kept beside them is no more than what it stores for the input.
#include "operations/AtlasBaking.h"

#include <cstdint>

namespace tsnx {

class Asset;

// Scales the baked textures of output (those in baked) by one factor per
// round, at most a few rounds, until the writer's stored texture bytes of
// output are at most inputBytes (the input's, measured before the
// compaction changed it); sizes keep to the power-of-two mode. Nothing
// happens when inputBytes is 0 or output already fits.
void boundBakedTextureBytes(std::uint64_t inputBytes, Asset& output, const BakedTextureLists& baked,
                            std::int32_t powerOfTwo);

} // namespace tsnx
