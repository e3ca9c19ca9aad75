#pragma once
// Environment cube maps: six square faces per level (0 -x, 1 +x, 2 +y,
// 3 -y, 4 +z, 5 -z), level 0 the sharpest. Lookups filter bilinearly across
// face edges into the neighbouring faces and blend two levels.
#include "base/TextureView.h"
#include "image/Color.h"

#include <array>
#include <utility>
#include <vector>

namespace tsn {

struct CubeMap {
    std::vector<std::array<TextureView, 6>> levels;
};

// Column and row in the neighbour face of a texel (x, y) of a W x H face.
std::pair<long, long> rotateFaceTexel(long x, long y, long width, long height, int rotation);

// One face at face coordinates (u, v) in [0, 1), continued across its edges
// into the neighbours (top, bottom, left, right) with their rotation codes;
// taps beyond a cube corner are left out and the rest renormalised.
Color sampleCubeFace(const TextureView& face, const TextureView& top, const TextureView& bottom,
                     const TextureView& left, const TextureView& right, double u, double v,
                     const std::array<int, 4>& rotations, bool gamma);
// One level along a direction (not necessarily normalised).
Color sampleCubeLevel(const CubeMap& cube, const double direction[3], std::size_t level, bool gamma);
// The blend of the two levels around the level of detail (clamped to the
// levels there are). A cube map without levels samples as (0, 0, 0, 0).
Color sampleCubeMap(const CubeMap& cube, const double direction[3], double lod, bool gamma);

} // namespace tsn
