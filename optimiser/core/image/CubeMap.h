#pragma once
// Environment cube maps: six square faces per level (0 -x, 1 +x, 2 +y,
// 3 -y, 4 +z, 5 -z), level 0 the sharpest. Lookups filter bilinearly across
// face edges into the neighbouring faces and blend two levels.
#include "base/TextureView.h"
#include "image/Color.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tsn {

// One level's six faces as bytes, each with a one-texel border that repeats
// the neighbour texels which taps beyond the face's edges read (the border's
// corners, which taps never read, hold zeros): a lookup then addresses one
// array per face.
struct CubeBorderedLevel {
    std::uint64_t size = 0;     // side of every face
    std::uint32_t channels = 0; // 3 (RGB8) or 4 (RGBA8)
    // (size + 2)^2 texels per face; entry (x + 1, y + 1) is the texel the
    // face's tap at column x and row y reads, for x and y from -1 to size.
    std::array<std::vector<std::uint8_t>, 6> faces;
};

struct CubeMap {
    std::vector<std::array<TextureView, 6>> levels;
    // Empty, or one entry per level built by addCubeBorders from the levels
    // as they are then; lookups read it in place of the views.
    std::vector<CubeBorderedLevel> bordered;
};

// Fills cube.bordered when every level's six faces are square views of one
// size and one format, RGB8 or RGBA8, with data; otherwise clears it. The
// lookups return the same values with it as without it.
void addCubeBorders(CubeMap& cube);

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
