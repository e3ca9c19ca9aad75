/*
 * Finds the textured meshes whose UVs a decimation would drop and words the warning about them.
 * The list has to be made before the decimation, while the meshes still have their UV sets.
 */
#include "operations/DecimationTextureLoss.h"

#include "asset/Asset.h"
#include "material/Material.h"
#include "mesh/Mesh.h"

namespace tsnx {

std::vector<std::string> meshesLosingTextureCoordinates(const Asset& asset) {
    std::vector<bool> kept;
    // The same marking, with the same arguments, as decimateAssetMeshes uses, so both agree on
    // which meshes keep their UVs.
    asset.markTiledUVMeshes(kept, true);
    kept.resize(asset.meshes.size(), false);
    std::vector<std::string> names;
    std::vector<std::int32_t> used;
    for (std::size_t i = 0; i < asset.meshes.size(); ++i) {
        const auto& mesh = asset.meshes[i];
        if (!mesh || kept[i] || mesh->numUVSets() == 0 || mesh->indices.empty()) continue;
        // The vector is shared by all rounds and emptied so that one mesh's materials do not count
        // for the next.
        used.clear();
        mesh->collectMaterialIndices(used);
        bool textured = false;
        for (std::int32_t m : used)
            if (m >= 0 && std::size_t(m) < asset.materials.size() && asset.materials[std::size_t(m)] &&
                asset.materials[std::size_t(m)]->hasTextures())
                textured = true;
        if (textured) names.push_back(mesh->name.empty() ? "mesh " + std::to_string(i) : mesh->name);
    }
    return names;
}

std::string textureCoordinateLossMessage(const std::vector<std::string>& meshes) {
    std::string list;
    for (const std::string& name : meshes) list += (list.empty() ? "'" : ", '") + name + "'";
    return "Decimation dropped the texture coordinates of the textured mesh" + std::string(meshes.size() == 1 ? "" : "es") +
           " " + list + ", so their textures are no longer shown; set decimation:preserveUVs to true " +
           "(-s decimation:preserveUVs true) to keep them.";
}

} // namespace tsnx
