#pragma once
// Fuzz-target support: the bytes through the document reader, the object
// graph, the scene check, the conversions and the triangulation of the FBX
// layer.
#include "fbxkit/FbxManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fbxkit::fuzz {

inline void runScene(const std::uint8_t* data, std::size_t size) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "scene");
    std::string error;
    if (importFbxBytes(manager, scene, data, size, error)) {
        std::vector<std::string> details;
        FbxSceneCheckUtility(scene, nullptr, &details).Validate(30);
        FbxAxisSystem().ConvertScene(scene);
        FbxSystemUnit::cm.ConvertScene(scene);
        FbxGeometryConverter(manager).Triangulate(scene, true);
        for (int i = 0; i < scene->GetNodeCount(); ++i) scene->GetNode(i)->EvaluateLocalTransform();
    }
    manager->Destroy();
}

} // namespace fbxkit::fuzz
