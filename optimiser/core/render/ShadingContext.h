#pragma once
// What every shading operation of one render reads: the scene, its material
// set, a copy of the camera (its line width factor holds the wireframe line
// width in world units), the lighting environment and the drop-shadow
// direction sets. Built once per render, then read by all threads.
#include "base/RenderMaterials.h"
#include "image/CubeMap.h"
#include "raycast/HitImage.h"
#include "raycast/RayCasterEmbree.h"

#include <array>
#include <vector>

namespace tsn {

struct ShadingContext {
    ShadingContext() = default;
    // Stores the pointers, copies the camera, points the environment maps and
    // the BRDF table at the built-in lighting data (with bordered faces, see
    // addCubeBorders) and generates the shadow direction sets.
    ShadingContext(const RayCasterEmbree* scene, const RenderMaterialSet* materials, const RayCamera& camera);

    const RayCasterEmbree* scene = nullptr;
    const RenderMaterialSet* materials = nullptr;
    RayCamera camera;
    CubeMap specularEnvironment;
    CubeMap sheenEnvironment;
    CubeMap irradianceEnvironment;
    TextureView brdfTable;
    std::vector<std::vector<std::array<double, 3>>> shadowDirectionSets;
};

// 30 sets of 16 directions (x, sqrt(1 - x^2 - y^2), y) with (x, y) in the
// disc of radius 0.008726539238259879 (half a degree about +y), drawn from
// the minimal-standard generator seeded 1, the same for every render.
std::vector<std::vector<std::array<double, 3>>> makeShadowDirectionSets();

} // namespace tsn
