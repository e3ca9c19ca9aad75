#pragma once
// The records source sampling works on: one transferred sample on the
// source surface, what the samplers read of the source and target, and the
// descriptor of one baked map.
#include "base/RenderMaterials.h"
#include "image/Color.h"
#include "image/ShaderTexture.h"
#include "raycast/RayCasterEmbree.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace tsn {

// The map kinds: 0, 2 and 3 material values of 1, 3 and 4 channels; 6 world
// shading normal; 7 tangent-space shading normal; 8 tangent-space geometric
// normal; 9 object-space mesh normal; 10 ambient occlusion; 11 displacement.
// 1, 4 and 5 yield nothing.
using BakeMapKind = std::int32_t;

struct SurfaceSample {
    std::uint64_t sourceTriangle = 0;
    std::uint32_t material = 0xFFFFFFFFu;
    double w0 = 0.0;
    double w1 = 0.0;
    double position[3] = {0, 0, 0};
    double signedDistance = 0.0;
    std::uint64_t targetTriangle = 0;
    double targetWeights[2] = {0, 0};
    double chartWeights[2] = {0, 0};
    std::uint32_t chartTriangle = 0xFFFFFFFFu;
    double uvs[8][2] = {};
    bool uvPresent[8] = {};
    // Per UV set: the source UV area one target sample covers.
    double footprint[8] = {};
};

struct BakeSources {
    std::shared_ptr<RayCasterEmbree> source;
    std::shared_ptr<RayCasterEmbree> target;
    std::shared_ptr<RayCasterEmbree> occlusionCaster;
    double occlusionDistance = 0.0;
    std::uint64_t occlusionRayCount = 1;
};

// Key of a map's shader textures: the binding view's pixels and the material.
using ShaderTextureKey = std::pair<const void*, std::uint32_t>;

struct BakeMap {
    // Index of the source mesh's data channel whose colours multiply the
    // material value; all ones for none.
    std::uint64_t vertexAttribute = ~std::uint64_t(0);
    const TextureBindingArray* textureBindings = nullptr; // entry m for material m
    Color defaultValue;
    std::map<ShaderTextureKey, std::shared_ptr<ShaderTexture>> textures;
    BakeMapKind kind = 0;
    std::int32_t channelOffset = 0;
};

} // namespace tsn
