// Bytes tried as GLB and as glTF text, both from memory, through the whole
// import (images, materials, meshes, skins, animations). External files are
// refused, so only the input itself is read.
#include "gltf/GltfImport.h"
#include "obj/fuzz/FuzzQuietLog.h"

#include <cstdint>

namespace {

// Images are decoded when their pixels are first needed: every texture's
// pixels are asked for, so that the decoding stays part of what is tried.
void decodeEveryTexture(tsnx::Asset& asset) {
    for (const auto& material : asset.materials) {
        if (!material) continue;
        for (const auto& [slot, instance] : material->textures)
            if (instance && instance->texture && instance->texture->image) instance->texture->image->load();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::fuzz::quietLog();
    {
        tsnx::Asset asset;
        tsnx::importGLTFFromMemory(data, size, asset, true, "", false);
        decodeEveryTexture(asset);
    }
    tsnx::Asset asset;
    tsnx::importGLTFFromMemory(data, size, asset, false, "", false);
    decodeEveryTexture(asset);
    return 0;
}
