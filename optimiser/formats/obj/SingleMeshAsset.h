#pragma once
// PLY and OpenCTM files hold one mesh: their readers empty the asset and give
// it that mesh, with the default material, under one root child named after
// the file.
#include "asset/Asset.h"

#include <memory>
#include <string>

namespace tsnx {

inline std::shared_ptr<Mesh> startSingleMeshAsset(Asset& asset, const std::string& name) {
    asset.clear(true, true, true);
    asset.meshes.clear();
    auto mesh = std::make_shared<Mesh>();
    asset.meshes.push_back(mesh);
    mesh->setMaterial(0);
    Node node;
    node.meshIndex = 0;
    node.name = name;
    asset.root.children.push_back(node);
    return mesh;
}

} // namespace tsnx
