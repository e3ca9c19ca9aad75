// Material bindings of imported meshes, recorded by material path, and the
// double-sided twins that carry the geometry's flag onto materials.
#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "usd/UsdImportRecords.h"
#include "usdkit/ShadeSchemas.h"

namespace tsnx {

using namespace usdkit;

namespace {

UsdShadeMaterial boundMaterial(const UsdPrim& prim) {
    return UsdShadeMaterialBindingAPI(prim).ComputeBoundMaterial(UsdShadeTokens->allPurpose);
}

// Whether the prim binds a material itself (the all-purpose relationship
// with a target), rather than inheriting one from an ancestor.
bool bindsDirectly(const UsdPrim& prim) {
    UsdRelationship rel = prim.GetRelationship("material:binding");
    std::vector<SdfPath> targets;
    return rel.IsValid() && rel.GetTargets(&targets) && !targets.empty();
}

} // namespace

void readUsdMeshBinding(UsdImportContext& context, const UsdGeomMesh& schema, const Asset& asset, const Mesh& mesh,
                        const UsdFaceInfo& faces, bool doubleSided) {
    const auto key = static_cast<std::int32_t>(asset.meshes.size());
    UsdShadeMaterial bound = boundMaterial(schema.GetPrim());
    std::vector<UsdGeomSubset> subsets;
    if (bound) {
        // A material inherited from an ancestor is weaker than the mesh's
        // own subsets: a subset that binds another material keeps it for
        // its faces (as the subset's own resolution says), and the other
        // faces take the inherited one. A material bound on the mesh itself
        // covers the whole mesh.
        bool subsetsDiffer = false;
        if (!bindsDirectly(schema.GetPrim())) {
            subsets = UsdGeomSubset::GetAllGeomSubsets(UsdGeomImageable(schema));
            for (const auto& subset : subsets) {
                UsdShadeMaterial own = boundMaterial(subset.GetPrim());
                if (own && own.GetPath() != bound.GetPath()) subsetsDiffer = true;
            }
        }
        if (!subsetsDiffer) {
            UsdMeshBinding record;
            record.materialPath = bound.GetPath().GetString();
            record.doubleSided = doubleSided;
            context.meshBindings[key] = std::move(record);
            return;
        }
    } else {
        subsets = UsdGeomSubset::GetAllGeomSubsets(UsdGeomImageable(schema));
    }
    if (subsets.empty()) return;
    const std::size_t triangles = mesh.indices.size() / 3;
    UsdMeshBinding record;
    record.triangleSubsets.assign(triangles, 0);
    record.doubleSided = doubleSided;
    // Slot 0 is what the triangles outside every subset show: the inherited
    // material when there is one.
    if (bound) record.subsetMaterialPaths.push_back(bound.GetPath().GetString());
    const auto& first = faces.firstTriangle;
    // Triangles only and none dropped: face f is triangle f.
    const bool faceIsTriangle = faces.quadCount == 0 && faces.otherCount == 0 && faces.triangleCount == first.size() &&
                                first.size() == triangles;
    for (const auto& subset : subsets) {
        UsdShadeMaterial material = boundMaterial(subset.GetPrim());
        if (!material) continue;
        const auto slot = static_cast<std::int32_t>(record.subsetMaterialPaths.size());
        record.subsetMaterialPaths.push_back(material.GetPath().GetString());
        VtArray<int> indices;
        if (!subset.GetIndicesAttr().Get(&indices) || indices.empty()) continue;
        if (faceIsTriangle) {
            for (int f : indices)
                if (f >= 0 && static_cast<std::size_t>(f) < triangles) record.triangleSubsets[static_cast<std::size_t>(f)] = slot;
            continue;
        }
        for (int f : indices) {
            if (f < 0 || static_cast<std::size_t>(f) >= first.size()) continue;
            std::uint64_t begin = first[static_cast<std::size_t>(f)];
            std::uint64_t end = static_cast<std::size_t>(f) + 1 < first.size() ? first[static_cast<std::size_t>(f) + 1] : triangles;
            for (std::uint64_t t = begin; t < end && t < triangles; ++t) record.triangleSubsets[t] = slot;
        }
    }
    context.meshBindings[key] = std::move(record);
}

std::int32_t getDoubleSidedTwin(UsdImportContext& context, Asset& asset, bool doubleSided, std::int32_t index) {
    const auto& material = asset.materials[static_cast<std::size_t>(index)];
    if (material->doubleSided == doubleSided) return index;
    auto twin = context.doubleSidedTwins.find(index);
    if (twin != context.doubleSidedTwins.end()) return twin->second;
    const auto n = static_cast<std::int32_t>(asset.materials.size());
    context.doubleSidedTwins[n] = index;
    context.doubleSidedTwins[index] = n;
    auto copy = std::make_shared<Material>(*material);
    copy->doubleSided = doubleSided;
    asset.materials.push_back(copy);
    return n;
}

} // namespace tsnx
