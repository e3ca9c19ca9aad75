#pragma once
// The material tables the geometry core's rendering and baking read: per
// shading slot one texture binding per material, and two flag bytes per
// material. Only the records live here; the code that samples them comes
// with the renderer.
#include "base/HandleLists.h"
#include "base/TextureView.h"

#include <cstdint>

namespace tsn {

struct TextureBinding {
    TextureView view;             // pixels null when the material has no texture in the slot
    std::uint64_t uvSet = 0;
    double value[4] = {0, 0, 0, 0}; // the material's factor, or the slot's default
    double normalScale = 1.0;     // the strength of normal textures
    std::uint8_t skipSourceNormals = 0;
};

using TextureBindingArray = RecordList<TextureBinding>;

struct RenderMaterialSet {
    TextureBindingArray baseColor;
    TextureBindingArray normal;
    TextureBindingArray emissive;
    TextureBindingArray metallic;
    TextureBindingArray roughness;
    TextureBindingArray occlusion;
    TextureBindingArray clearcoat;
    TextureBindingArray clearcoatRoughness;
    TextureBindingArray clearcoatNormal;
    TextureBindingArray transmission;
    TextureBindingArray thickness;
    TextureBindingArray attenuationDistance;
    TextureBindingArray attenuationColor;
    TextureBindingArray sheenColor;
    TextureBindingArray sheenRoughness;
    TextureBindingArray specular;
    TextureBindingArray specularColor;
    TextureBindingArray ior;
    MaterialFlagsArray flags;
    std::int32_t vertexColorSet = 0;
    std::int32_t normalFallback = 0;
};

} // namespace tsn
