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

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

namespace tsnx::test {
namespace {

// Takes the armchair OBJ as the reference: Assimp loads it, exports it as binary and as ASCII FBX
// into a scratch folder, and each export is read back with importFBX. worldBox and assetCorners
// walk the imported node tree, multiplying the transforms on the way down, and turn the asset into
// a bounding box and a list of triangle corners. The corners of both sides go through rounded and
// are sorted, so their order does not count in the comparison.
const std::string kToolObjData = TSN_FBX_OBJ_DATA;

// Grows box by the world positions of the node's mesh and of its subtree. The caller passes an
// empty box and, for the root, the identity matrix.
void worldBox(const Asset& asset, const Node& node, const Eigen::Matrix4d& parent, Eigen::AlignedBox3d& box) {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    if (node.meshIndex >= 0) {
        const tsn::DoubleVector& p = *asset.meshes[std::size_t(node.meshIndex)]->positions;
        for (std::size_t i = 0; i + 2 < p.size(); i += 3)
            box.extend((world * Eigen::Vector4d(p[i], p[i + 1], p[i + 2], 1)).head<3>());
    }
    for (const Node& child : node.children) worldBox(asset, child, world, box);
}

// One triangle corner: world position, world normal (unit length) and UV,
// rounded so that float rounding of the files does not split equal corners.
using Corner = std::array<double, 8>;

Corner rounded(const Eigen::Vector3d& p, const Eigen::Vector3d& n, double u, double v) {
    Corner c{p.x(), p.y(), p.z(), n.x(), n.y(), n.z(), u, v};
    // Rounds to five decimals, so 0.123456 becomes 0.12346; adding 0.0 turns -0.0 into 0.0.
    for (double& x : c) x = std::round(x * 1e5) / 1e5 + 0.0;
    return c;
}

void assetCorners(const Asset& asset, const Node& node, const Eigen::Matrix4d& parent, std::vector<Corner>& out) {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    if (node.meshIndex >= 0) {
        const Mesh& mesh = *asset.meshes[std::size_t(node.meshIndex)];
        // The inverse transpose keeps normals at right angles to their faces under uneven scale;
        // scale also changes their length, hence the normalized call.
        const Eigen::Matrix3d normalMatrix = world.topLeftCorner<3, 3>().inverse().transpose();
        const tsn::DoubleVector& p = *mesh.positions;
        const tsn::DoubleVector* uv = mesh.getUVSet(0);
        const tsn::UIntVector* uvIndices = mesh.getUVIndices(0);
        // k numbers triangle corners and is the same in indices, normalIndices and the UV indices.
        // A corner without a normal keeps the zero vector and one without UVs gets -1, so a lost
        // attribute shows up as a difference from the OBJ.
        for (std::size_t k = 0; k < mesh.indices.size(); ++k) {
            const std::size_t v = mesh.indices[k];
            const Eigen::Vector3d position = (world * Eigen::Vector4d(p[3 * v], p[3 * v + 1], p[3 * v + 2], 1)).head<3>();
            Eigen::Vector3d normal = Eigen::Vector3d::Zero();
            if (k < mesh.normalIndices.size()) {
                const std::size_t n = mesh.normalIndices[k];
                normal = (normalMatrix * Eigen::Vector3d(mesh.normals[3 * n], mesh.normals[3 * n + 1],
                                                         mesh.normals[3 * n + 2]))
                             .normalized();
            }
            double u = -1, w = -1;
            if (uv && uvIndices && k < uvIndices->size()) {
                u = (*uv)[2 * (*uvIndices)[k]];
                w = (*uv)[2 * (*uvIndices)[k] + 1];
            }
            out.push_back(rounded(position, normal, u, w));
        }
    }
    for (const Node& child : node.children) assetCorners(asset, child, world, out);
}

TEST(FbxToolFixture, AssimpExportsOfTheArmchairImport) {
    Assimp::Importer importer;
    // The importer owns the scene, so it must outlive each use of obj. Triangulating here makes
    // mNumFaces a count of triangles.
    const aiScene* obj = importer.ReadFile(kToolObjData + "/armchair.obj", aiProcess_Triangulate);
    ASSERT_NE(obj, nullptr) << importer.GetErrorString();
    std::size_t triangles = 0;
    Eigen::AlignedBox3d objBox;
    for (unsigned m = 0; m < obj->mNumMeshes; ++m) {
        triangles += obj->mMeshes[m]->mNumFaces;
        for (unsigned v = 0; v < obj->mMeshes[m]->mNumVertices; ++v) {
            const aiVector3D& p = obj->mMeshes[m]->mVertices[v];
            // The import is expected to take the exports as centimetres, so an OBJ coordinate of
            // 50 must come back as 0.5 metres.
            objBox.extend(Eigen::Vector3d(p.x, p.y, p.z) * 0.01);
        }
    }
    EXPECT_EQ(obj->mNumMeshes, 4u);
    EXPECT_EQ(triangles, 48u);
    // The OBJ's corners in metres, as the FBX files must give them.
    std::vector<Corner> objCorners;
    for (unsigned m = 0; m < obj->mNumMeshes; ++m) {
        const aiMesh& mesh = *obj->mMeshes[m];
        ASSERT_TRUE(mesh.HasNormals() && mesh.HasTextureCoords(0));
        for (unsigned f = 0; f < mesh.mNumFaces; ++f)
            for (unsigned k = 0; k < mesh.mFaces[f].mNumIndices; ++k) {
                const unsigned v = mesh.mFaces[f].mIndices[k];
                const aiVector3D& p = mesh.mVertices[v];
                const aiVector3D& n = mesh.mNormals[v];
                const aiVector3D& t = mesh.mTextureCoords[0][v];
                objCorners.push_back(rounded(Eigen::Vector3d(p.x, p.y, p.z) * 0.01,
                                             Eigen::Vector3d(n.x, n.y, n.z).normalized(), t.x, t.y));
            }
    }
    std::sort(objCorners.begin(), objCorners.end());
    std::vector<std::vector<Corner>> formCorners;
    ScratchDirectory folder("fbx_assimp");
    // The images are put beside the exports before the first import, where relative texture paths
    // can find them.
    for (const char* image : {"chair_basecolor.png", "chair_normal.jpg", "chair_metalrough.png", "chair_shininess.png"})
        std::filesystem::copy_file(kToolObjData + "/" + image, folder.file(image));
    // Assimp's format ids for binary and ASCII; both files end in .fbx, so the extension does not
    // tell them apart.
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
            // Materials without a base colour texture are passed over; the flag makes the test
            // fail if that leaves none.
            if (!material->getTexture(BaseColor)) continue;
            textured = true;
            EXPECT_EQ(material->getTextureInstance(BaseColor)->texCoordSet(), 0);
            EXPECT_NE(material->getTexture(TSNormal), nullptr);
        }
        EXPECT_TRUE(textured);
        // The OBJ's three materials, by name.
        std::vector<std::string> names;
        // Names are taken through the meshes, so a material that no mesh uses is not counted.
        // Several meshes may share a name, and unique drops only neighbours, hence the sort before
        // it.
        for (const auto& mesh : asset.meshes) names.push_back(asset.materials[std::size_t(mesh->materialIndex)]->name);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"fabric", "leather", "wood"}));
        // Every triangle corner of the OBJ, with its position, normal and UV.
        std::vector<Corner> corners;
        assetCorners(asset, asset.root, Eigen::Matrix4d::Identity(), corners);
        std::sort(corners.begin(), corners.end());
        // Exact equality works because both sides are rounded to the same grid. Repeated corners
        // count too, since sorting keeps them.
        EXPECT_EQ(corners, objCorners);
        formCorners.push_back(corners);
    }
    ASSERT_EQ(formCorners.size(), 2u);
    // If both forms differ from the OBJ, this still shows whether binary and ASCII differ from
    // each other.
    EXPECT_EQ(formCorners[0], formCorners[1]);
}

} // namespace
} // namespace tsnx::test
