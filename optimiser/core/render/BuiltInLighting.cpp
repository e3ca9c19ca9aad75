/*
 * Wraps constant RGB8 byte arrays as texture views, so filling a cube map copies no texels here;
 * each loader hands its array, top face size and level count to one shared walk over the data, and
 * the BRDF table is a single such view.
 */
#include "render/BuiltInLighting.h"

#include <algorithm>
#include <cstdint>

extern "C" {
extern const std::uint8_t tsnLighting_specular[];
extern const std::uint8_t tsnLighting_sheen[];
extern const std::uint8_t tsnLighting_irradiance[];
extern const std::uint8_t tsnLighting_brdf[];
}

namespace tsn {
namespace {

TextureView faceView(const std::uint8_t* data, std::uint64_t size, std::int32_t directRows) {
    TextureView view;
    view.width = size;
    view.height = size;
    view.format = RGB8;
    view.directRows = directRows;
    view.data = const_cast<std::uint8_t*>(data); // never written
    view.wrapS = WrapClamp;
    view.wrapT = WrapClamp;
    view.minFilter = FilterLinear;
    view.magFilter = FilterLinear;
    return view;
}

// Levels one after the other, faces one after the other within a level.
void load(CubeMap& cube, const std::uint8_t* data, std::uint64_t size, int levels) {
    cube.levels.resize(std::size_t(levels));
    for (int level = 0; level < levels; ++level) {
        // Sizes halve and stop at 1, so 128 with 8 levels gives 128, 64 and so on down to 1.
        const std::uint64_t s = std::max<std::uint64_t>(1, size >> level);
        for (int face = 0; face < 6; ++face) {
            cube.levels[std::size_t(level)][std::size_t(face)] = faceView(data, s, 0);
            // Three bytes per texel without row padding: a face of 128 takes 49152 bytes.
            data += 3 * s * s;
        }
    }
}

} // namespace

void loadSpecularEnvironment(CubeMap& cube) { load(cube, tsnLighting_specular, 128, 8); }
void loadSheenEnvironment(CubeMap& cube) { load(cube, tsnLighting_sheen, 128, 8); }
void loadIrradianceEnvironment(CubeMap& cube) { load(cube, tsnLighting_irradiance, 64, 1); }
TextureView builtInBrdfTable() { return faceView(tsnLighting_brdf, 512, 1); }

} // namespace tsn
