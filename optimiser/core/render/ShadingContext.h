#pragma once
// What every shading operation of one render reads: the scene, its material
// set, a copy of the camera and the wireframe line width. The built-in
// lighting environment joins this record with the environment maps.
#include "base/RenderMaterials.h"
#include "raycast/HitImage.h"
#include "raycast/RayCasterEmbree.h"

namespace tsn {

struct ShadingContext {
    const RayCasterEmbree* scene = nullptr;
    const RenderMaterialSet* materials = nullptr;
    RayCamera camera;
    double lineWidth = 0.0;
};

} // namespace tsn
