// FBX files as a common writer lays them out: Assimp's exporter writes the
// armchair (binary 7500 with 64-bit record headers, and ASCII 7.5) in
// process; the import must give Assimp's own triangles, positions (in
// metres) and textures.
#include "fbx/tests/FbxTestScenes.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tsnx::test {
namespace {

const std::string kToolObjData = TSN_FBX_OBJ_DATA;

void worldBox(const Asset& asset, const Node& node, const Eigen::Matrix4d& parent, Eigen::AlignedBox3d& box) {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    if (node.meshIndex >= 0) {
        const tsn::DoubleVector& p = *asset.meshes[std::size_t(node.meshIndex)]->positions;
        for (std::size_t i = 0; i + 2 < p.size(); i += 3)
            box.extend((world * Eigen::Vector4d(p[i], p[i + 1], p[i + 2], 1)).head<3>());
    }
    for (const Node& child : node.children) worldBox(asset, child, world, box);
}

TEST(FbxToolFixture, AssimpExportsOfTheArmchairImport) {
    Assimp::Importer importer;
    const aiScene* obj = importer.ReadFile(kToolObjData + "/armchair.obj", aiProcess_Triangulate);
    ASSERT_NE(obj, nullptr) << importer.GetErrorString();
    std::size_t triangles = 0;
    Eigen::AlignedBox3d objBox;
    for (unsigned m = 0; m < obj->mNumMeshes; ++m) {
        triangles += obj->mMeshes[m]->mNumFaces;
        for (unsigned v = 0; v < obj->mMeshes[m]->mNumVertices; ++v) {
            const aiVector3D& p = obj->mMeshes[m]->mVertices[v];
            objBox.extend(Eigen::Vector3d(p.x, p.y, p.z) * 0.01);
        }
    }
    ScratchDirectory folder("fbx_assimp");
    for (const char* image : {"chair_basecolor.png", "chair_normal.jpg", "chair_metalrough.png", "chair_shininess.png"})
        std::filesystem::copy_file(kToolObjData + "/" + image, folder.file(image));
    for (const char* format : {"fbx", "fbxa"}) {
        SCOPED_TRACE(format);
        const std::string path = folder.file(std::string("armchair_") + format + ".fbx");
        Assimp::Exporter exporter;
        ASSERT_EQ(exporter.Export(obj, format, path), AI_SUCCESS) << exporter.GetErrorString();
        Asset asset;
        CapturedLog log;
        ASSERT_TRUE(importFBX(path, asset)) << log.text();
        EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();
        std::size_t imported = 0;
        for (const auto& mesh : asset.meshes) imported += mesh->triangleCount();
        EXPECT_EQ(asset.meshes.size(), std::size_t(obj->mNumMeshes));
        EXPECT_EQ(imported, triangles);
        Eigen::AlignedBox3d box;
        worldBox(asset, asset.root, Eigen::Matrix4d::Identity(), box);
        EXPECT_NEAR((box.min() - objBox.min()).norm(), 0, 1e-6);
        EXPECT_NEAR((box.max() - objBox.max()).norm(), 0, 1e-6);
        // The textured material keeps its base colour and normal maps on UV set 0.
        bool textured = false;
        for (const auto& material : asset.materials) {
            if (!material->getTexture(BaseColor)) continue;
            textured = true;
            EXPECT_EQ(material->getTextureInstance(BaseColor)->texCoordSet(), 0);
            EXPECT_NE(material->getTexture(TSNormal), nullptr);
        }
        EXPECT_TRUE(textured);
    }
}

} // namespace
} // namespace tsnx::test
