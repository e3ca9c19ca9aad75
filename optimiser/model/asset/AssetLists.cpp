// Material and mesh list maintenance of the asset: dropping what nothing
// references and renumbering every reference, and the queries over material
// use that many operations share.
#include "asset/Asset.h"
#include "settings/Logging.h"

#include <algorithm>

namespace tsnx {

void Asset::removeUnreferencedMaterials(bool quiet) {
    const std::int32_t n = std::int32_t(materials.size());
    std::vector<MaterialPtr> kept;
    // New index per old index, -1 while not kept: a table, since per-face
    // ids look it up once per face.
    std::vector<std::int32_t> renumbered(std::size_t(n), -1);
    auto keep = [&](std::int32_t m) {
        std::int32_t& slot = renumbered[std::size_t(m)];
        if (slot < 0) {
            slot = std::int32_t(kept.size());
            kept.push_back(materials[std::size_t(m)]);
        }
    };
    for (const MeshPtr& mesh : meshes) {
        if (mesh->materialIndex < 0 || mesh->materialIndex >= n) {
            mesh->materialIndex = -1;
        } else {
            keep(mesh->materialIndex);
        }
        // A per-face id beyond the list stands for the default material,
        // like an out-of-range material index.
        for (std::uint32_t f : mesh->faceMaterials) {
            if (f < std::uint32_t(n)) keep(std::int32_t(f));
        }
    }
    // A default material that no mesh references is dropped; a fresh one is
    // appended when next asked for. Pointing the index at another kept
    // material would give meshes without a material that one's look.
    if (defaultMaterialIndex >= 0 && defaultMaterialIndex < n) {
        defaultMaterialIndex = renumbered[std::size_t(defaultMaterialIndex)];
    }
    const std::size_t keptCount = kept.size();
    materials = std::move(kept);
    if (materials.empty()) materials.push_back(std::make_shared<Material>());

    for (const MeshPtr& mesh : meshes) {
        if (mesh->faceMaterials.empty()) {
            mesh->materialIndex = mesh->materialIndex < 0 ? getDefaultMaterialIndex() : renumbered[std::size_t(mesh->materialIndex)];
            continue;
        }
        for (std::uint32_t& f : mesh->faceMaterials) {
            f = f < std::uint32_t(n) ? std::uint32_t(renumbered[f])
                                     : std::uint32_t(getDefaultMaterialIndex());
        }
    }
    const std::size_t removed = std::size_t(n) - keptCount;
    if (removed > 0 && !quiet) logInfo(3) << "Removed " << removed << " unreferenced materials." << std::endl;
}

void Asset::removeEmptyMeshes() {
    if (meshes.empty()) return;
    std::vector<std::int32_t> table(meshes.size(), -1);
    std::vector<MeshPtr> kept;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (meshes[i]->triangleCount() < 1) continue;
        table[i] = std::int32_t(kept.size());
        kept.push_back(meshes[i]);
    }
    root.remapMeshIndices(table);
    meshes = std::move(kept);
    removeUnreferencedMaterials(true);
}

void Asset::collectUsedMaterialIndices(std::vector<std::int32_t>& out) const {
    for (const MeshPtr& mesh : meshes) mesh->collectMaterialIndices(out);
    const std::int32_t n = std::int32_t(materials.size());
    out.erase(std::remove_if(out.begin(), out.end(), [n](std::int32_t m) { return m < 0 || m >= n; }), out.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void Asset::meshesUsingMaterial(std::int32_t material, std::set<std::size_t>& out) const {
    std::vector<std::int32_t> used;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        used.clear();
        meshes[i]->collectMaterialIndices(used);
        if (std::find(used.begin(), used.end(), material) != used.end()) out.insert(i);
    }
}

bool Asset::isMeshOpaque(const Mesh& mesh) {
    std::vector<std::int32_t> used;
    mesh.collectMaterialIndices(used);
    for (std::int32_t m : used) {
        if (!getMaterial(m).isOpaque()) return false;
    }
    return true;
}

void Asset::checkMissingUVs() const {
    std::vector<std::int32_t> used;
    for (const MeshPtr& mesh : meshes) {
        if (mesh->numUVSets() != 0) continue;
        used.clear();
        mesh->collectMaterialIndices(used);
        for (std::int32_t m : used) {
            if (m < 0 || std::size_t(m) >= materials.size() || !materials[std::size_t(m)]->hasTextures()) continue;
            logWarning(2) << "Detected mesh(es) missing UVs but using materials with textures." << std::endl;
            return;
        }
    }
}

void Asset::dropTangents() {
    for (const MeshPtr& mesh : meshes) {
        mesh->tangentIndices.clear();
        mesh->tangents.clear();
        mesh->bitangents.clear();
    }
}

void Asset::removeSkinsAndAnimations() {
    animations.clear();
    skins.clear();
    root.clearSkinIndices();
    for (const MeshPtr& mesh : meshes) {
        mesh->jointIndices.clear();
        mesh->jointIndexValues.clear();
        mesh->jointWeights.clear();
    }
    hasSkinnedAnimations = false;
    hasMorphTargets = false;
}

} // namespace tsnx
