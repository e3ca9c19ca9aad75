#pragma once
// Fuzz-target support: a layer read from the fuzzer's bytes goes through the
// import as a file would, without opening any file the layer names: the
// stage over it, the prim tree, the conversion of prims to nodes, meshes and
// materials, and the binding of materials to meshes. The layer's folder does
// not exist, so texture files and referenced layers named relative to it are
// not found.
#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "usd/UsdImportRecords.h"
#include "usdkit/Layer.h"
#include "usdkit/Stage.h"

namespace tsnx::fuzz {

inline constexpr const char* kMissingLayerFolder = "/nonexistent-usd-fuzz-folder";

inline void importFuzzedLayer(const usdkit::SdfLayerRefPtr& layer) {
    UsdPrimTree tree;
    tree.stage = usdkit::UsdStage::Open(layer, usdkit::UsdStage::LoadAll);
    if (!tree.stage) return;
    if (!UsdPrimTree::build(tree, layer)) return; // too deep: the import fails here
    tree.baseDirectory = kMissingLayerFolder;
    UsdImportContext context;
    context.startTimeCode = tree.stage->GetStartTimeCode();
    context.hasAnimation = tree.stage->GetEndTimeCode() > context.startTimeCode;
    Asset asset;
    convertUsdScene(context, tree, asset);
    // What the conversion made must be consistent: every corner names a
    // point of its mesh.
    for (const auto& mesh : asset.meshes) {
        if (!mesh) continue;
        const std::size_t points = mesh->positions->size() / 3;
        for (auto i : mesh->indices)
            if (i >= points) __builtin_trap();
    }
}

} // namespace tsnx::fuzz
