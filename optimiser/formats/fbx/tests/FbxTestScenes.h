#pragma once
// Scenes of the FBX import tests, written by the FBX test writer, and the
// import of written bytes with the captured log.
#include "fbx/FbxFormat.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/FbxTestWriter.h"
#include "testsupport/ScratchDirectory.h"

#include <Eigen/Core>

#include <string>

namespace tsnx::test {

struct FbxImportResult {
    bool ok = false;
    Asset asset;
    std::string log;
};

inline FbxImportResult importFbxBytes(const std::string& bytes, const std::string& fileName = "scene.fbx") {
    ScratchDirectory folder("fbx_import");
    const std::string path = folder.write(fileName, bytes);
    FbxImportResult result;
    CapturedLog log;
    result.ok = importFBX(path, result.asset);
    result.log = log.text();
    return result;
}

// A quad and a triangle under node "box" (id 100): normals by polygon vertex
// (direct), UV set "UVMap" by polygon vertex (indexed), materials by polygon
// (a Lambert "red" and a Phong "blue"), the node translated by (1, 2, 3).
inline FbxSceneOut boxScene() {
    FbxSceneOut s;
    FbxOutRecord& model = s.model(100, "box");
    FbxSceneOut::p3(model, "Lcl Translation", "Lcl Translation", 1, 2, 3);
    FbxOutRecord& mesh = s.mesh(200, "boxMesh", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1},
                                {0, 1, 2, -4, 0, 3, -5});
    FbxOutRecord& normals = FbxSceneOut::element(mesh, "LayerElementNormal", "", "ByPolygonVertex", "Direct");
    normals.add("Normals", {FbxOut::Ad({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, -1, 0, 0, -1, 0, 0, -1, 0, 0})});
    FbxOutRecord& uv = FbxSceneOut::element(mesh, "LayerElementUV", "UVMap", "ByPolygonVertex", "IndexToDirect");
    uv.add("UV", {FbxOut::Ad({0, 0, 1, 0, 1, 1, 0, 1})});
    uv.add("UVIndex", {FbxOut::Ai({0, 1, 2, 3, 0, 3, 1})});
    FbxOutRecord& materials = FbxSceneOut::element(mesh, "LayerElementMaterial", "", "ByPolygon", "IndexToDirect");
    materials.add("Materials", {FbxOut::Ai({0, 1})});
    FbxOutRecord& red = s.material(300, "red", "lambert");
    FbxSceneOut::p3(red, "DiffuseColor", "Color", 1, 0, 0);
    FbxOutRecord& blue = s.material(301, "blue", "phong");
    FbxSceneOut::p3(blue, "DiffuseColor", "Color", 0, 0, 1);
    FbxSceneOut::p1(blue, "TransparencyFactor", "Number", 0.25);
    s.oo(100, 0);
    s.oo(200, 100);
    s.oo(300, 100);
    s.oo(301, 100);
    return s;
}

// World matrix of the node with that id (root first).
inline bool findWorld(const Node& node, std::int32_t id, const Eigen::Matrix4d& parent, Eigen::Matrix4d& out) {
    const Eigen::Matrix4d world = parent * node.getLocalTransform();
    if (node.id == id) {
        out = world;
        return true;
    }
    for (const Node& child : node.children)
        if (findWorld(child, id, world, out)) return true;
    return false;
}

inline const Node* findByName(const Node& node, const std::string& name) {
    if (node.name == name) return &node;
    for (const Node& child : node.children)
        if (const Node* found = findByName(child, name)) return found;
    return nullptr;
}

// Position v of the first mesh shown by the named node, in world space.
inline Eigen::Vector3d worldPosition(const Asset& asset, const std::string& nodeName, std::size_t v) {
    const Node* node = findByName(asset.root, nodeName);
    if (!node || node->meshIndex < 0) return Eigen::Vector3d::Constant(1e300);
    Eigen::Matrix4d world;
    findWorld(asset.root, node->id, Eigen::Matrix4d::Identity(), world);
    const tsn::DoubleVector& p = *asset.meshes[std::size_t(node->meshIndex)]->positions;
    const Eigen::Vector4d h = world * Eigen::Vector4d(p[3 * v], p[3 * v + 1], p[3 * v + 2], 1);
    return h.head<3>();
}

} // namespace tsnx::test
