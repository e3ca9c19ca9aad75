/*
 * Assembles the data that shading reads: environment maps, the BRDF table and a repeatable set of
 * shadow ray directions. The constructor copies the maps from process-wide instances and generates
 * the directions anew from a fixed seed, so each context holds equal sets.
 */
#include "render/ShadingContext.h"

#include "render/BuiltInLighting.h"

#include <cmath>
#include <random>

namespace tsn {
namespace {

// A built-in environment with bordered faces, which make every lookup of a
// render read one array per face. The lighting data never changes, so the
// borders are built once per process and copied into each render's context.
CubeMap borderedEnvironment(void (*load)(CubeMap&)) {
    CubeMap cube;
    load(cube);
    addCubeBorders(cube);
    return cube;
}

} // namespace

ShadingContext::ShadingContext(const RayCasterEmbree* sceneIn, const RenderMaterialSet* materialsIn,
                               const RayCamera& cameraIn)
    : scene(sceneIn), materials(materialsIn), camera(cameraIn) {
    // Static locals are initialised once even if several threads arrive together, so the costly
    // border work is not repeated.
    static const CubeMap specular = borderedEnvironment(loadSpecularEnvironment);
    static const CubeMap sheen = borderedEnvironment(loadSheenEnvironment);
    static const CubeMap irradiance = borderedEnvironment(loadIrradianceEnvironment);
    specularEnvironment = specular;
    sheenEnvironment = sheen;
    irradianceEnvironment = irradiance;
    brdfTable = builtInBrdfTable();
    shadowDirectionSets = makeShadowDirectionSets();
}

std::vector<std::vector<std::array<double, 3>>> makeShadowDirectionSets() {
    constexpr double a = 0.008726539238259879;
    // The number of distinct values the generator yields, which run from 1 to 2^31 - 2.
    constexpr double range = 2147483646.0;
    std::minstd_rand generator(1);
    auto uniform = [&] {
        // Two draws form one number between -a and a, g1 as the low digit and g2 as the high one.
        // Separate statements fix their order, which a single expression would leave open.
        const double g1 = double(generator());
        const double g2 = double(generator());
        return -a + 2.0 * a * ((g1 - 1.0) + (g2 - 1.0) * range) / (range * range);
    };
    std::vector<std::vector<std::array<double, 3>>> sets(30);
    for (auto& set : sets) {
        set.reserve(16);
        for (int d = 0; d < 16; ++d) {
            // The fallback pair is drawn even when it goes unused; dropping it would shift every
            // later draw and change the shadow pattern.
            const double fallbackX = uniform();
            const double fallbackY = uniform();
            double x = fallbackX, y = fallbackY;
            bool accepted = false;
            for (int attempt = 0; attempt < 1000 && !accepted; ++attempt) {
                const double cx = uniform();
                const double cy = uniform();
                // Keeps points inside the disc, about 79 percent of the square, so running out of
                // attempts is very unlikely.
                if ((cx / a) * (cx / a) + (cy / a) * (cy / a) < 1.0) {
                    x = cx;
                    y = cy;
                    accepted = true;
                }
            }
            set.push_back({x, std::sqrt(1.0 - x * x - y * y), y});
        }
    }
    return sets;
}

} // namespace tsn
