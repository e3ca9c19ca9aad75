// Bytes tried as GLB and as glTF text, both from memory, through the whole
// import (images, materials, meshes, skins, animations). External files are
// refused, so only the input itself is read.
#include "gltf/GltfImport.h"
#include "obj/fuzz/FuzzQuietLog.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tsnx::fuzz::quietLog();
    {
        tsnx::Asset asset;
        tsnx::importGLTFFromMemory(data, size, asset, true, "", false);
    }
    tsnx::Asset asset;
    tsnx::importGLTFFromMemory(data, size, asset, false, "", false);
    return 0;
}
