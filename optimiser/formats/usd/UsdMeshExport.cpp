// One mesh of the exported asset as a UsdGeomMesh of triangles, with its
// normals, UV set 0 and skinning primvars.
#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "usd/UsdExportRecords.h"

#include <algorithm>
#include <cmath>

namespace tsnx {

using namespace usdkit;

UsdGeomMesh writeUsdMesh(Asset& asset, std::int32_t meshIndex, const UsdStageRefPtr& stage, const std::string& parentPath,
                         const std::string& rootPath, std::string& meshPath) {
    Mesh& mesh = *asset.meshes[static_cast<std::size_t>(meshIndex)];
    VtArray<GfVec3f> points;
    points.reserve(mesh.positions->size() / 3);
    for (std::size_t i = 0; i + 2 < mesh.positions->size(); i += 3)
        points.emplace_back((*mesh.positions)[i], (*mesh.positions)[i + 1], (*mesh.positions)[i + 2]);
    // Every whole triangle; each is one face of three corners.
    const std::size_t triangles = mesh.indices.size() / 3;
    VtArray<int> counts(triangles, 3);
    VtArray<int> indices(mesh.indices.begin(), mesh.indices.begin() + static_cast<std::ptrdiff_t>(3 * triangles));
    VtArray<GfVec2f> uvs;
    VtArray<int> uvIndices;
    if (mesh.numUVSets() > 0) {
        const tsn::DoubleVector& values = *mesh.getUVSet(0);
        uvs.reserve(values.size() / 2);
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) uvs.emplace_back(values[i], values[i + 1]);
        const auto& corners = *mesh.getUVIndices(0);
        uvIndices.assign(corners.begin(), corners.end());
    }
    mesh.ensureNormals();
    VtArray<GfVec3f> normals;
    normals.reserve(mesh.normals.size() / 3);
    for (std::size_t i = 0; i + 2 < mesh.normals.size(); i += 3) {
        float c[3];
        for (int k = 0; k < 3; ++k) {
            float v = static_cast<float>(mesh.normals[i + static_cast<std::size_t>(k)]);
            c[k] = std::isfinite(v) ? v : 0.0f;
        }
        float s = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        double sd = s;
        if (sd < 1e-6) c[0] = 1;
        else if (sd > 1.000001 || sd < 0.999999) {
            float f = 1.0f / std::sqrt(s);
            for (float& v : c) v *= f;
        }
        normals.emplace_back(c[0], c[1], c[2]);
    }
    const bool forceDoubleSided = getBoolSetting(BoolSettingId::ExportForceDoubleSidedMaterials)->value;
    meshPath = parentPath + "/mesh_" + std::to_string(meshIndex);
    UsdGeomMesh schema = UsdGeomMesh::Define(stage, SdfPath(meshPath));
    // The default prim must be a root prim, or readers that open or reference the layer
    // by it find nothing: it names the asset root node's prim, the top of the node tree.
    // A skinned mesh may lie outside it (under a skeleton root at the top level when the
    // skin names no skeleton node); when the root node has no prim, the mesh's own
    // top-level ancestor is named instead.
    UsdPrim rootPrim = rootPath.empty() ? UsdPrim() : stage->GetPrimAtPath(SdfPath(rootPath));
    if (!rootPrim.IsValid()) {
        SdfPath top(meshPath);
        while (!top.GetParentPath().IsEmpty() && !top.GetParentPath().IsAbsoluteRootPath()) top = top.GetParentPath();
        rootPrim = stage->GetPrimAtPath(top);
    }
    stage->SetDefaultPrim(rootPrim);
    UsdGeomSetStageMetersPerUnit(stage.get(), 1.0);
    schema.CreatePointsAttr().Set(points);
    schema.CreateFaceVertexCountsAttr().Set(counts);
    schema.CreateFaceVertexIndicesAttr().Set(indices);
    // Normals indexed apart from the positions (an OBJ's per-face normals) cannot be
    // written per point: they go out as a face-varying "normals" primvar with its
    // indices, which readers take ahead of the attribute.
    const std::size_t corners = indices.size();
    const bool ownNormalIndices =
        mesh.normalIndices.size() >= corners &&
        !std::equal(indices.begin(), indices.end(), mesh.normalIndices.begin(),
                    [](int a, std::uint32_t b) { return static_cast<std::uint32_t>(a) == b; });
    if (ownNormalIndices) {
        UsdGeomPrimvar primvar = UsdGeomImageable(schema).CreatePrimvar(TfToken("normals"), SdfValueTypeNames->Normal3fArray,
                                                                       TfToken("faceVarying"));
        primvar.Set(normals);
        primvar.CreateIndicesAttr().Set(VtArray<int>(mesh.normalIndices.begin(),
                                                     mesh.normalIndices.begin() + static_cast<std::ptrdiff_t>(corners)));
    } else {
        schema.CreateNormalsAttr().Set(normals);
    }
    schema.CreateSubdivisionSchemeAttr().Set(TfToken("none"));
    if (mesh.materialIndex >= 0) {
        bool materialDoubleSided = static_cast<std::size_t>(mesh.materialIndex) < asset.materials.size() &&
                                   asset.materials[static_cast<std::size_t>(mesh.materialIndex)]->doubleSided;
        if (forceDoubleSided || materialDoubleSided) schema.CreateDoubleSidedAttr().Set(true);
    }
    if (!uvs.empty()) {
        UsdGeomPrimvar primvar = UsdGeomImageable(schema).CreatePrimvar(TfToken("Texture_uv"), SdfValueTypeNames->Float2Array,
                                                                       TfToken("faceVarying"));
        primvar.Set(uvs);
        if (!uvIndices.empty()) primvar.CreateIndicesAttr().Set(uvIndices);
    }
    UsdSkelBindingAPI skin(schema.GetPrim());
    if (!mesh.jointIndices.empty()) {
        VtArray<int> joints;
        joints.reserve(mesh.jointIndices.size());
        for (auto j : mesh.jointIndices) joints.push_back(static_cast<int>(j));
        skin.CreateJointIndicesPrimvar(false, 4).Set(joints);
    }
    if (!mesh.jointWeights.empty()) {
        VtArray<float> weights;
        weights.reserve(mesh.jointWeights.size());
        for (auto w : mesh.jointWeights) weights.push_back(static_cast<float>(w));
        skin.CreateJointWeightsPrimvar(false, 4).Set(weights);
    }
    return schema;
}

} // namespace tsnx
