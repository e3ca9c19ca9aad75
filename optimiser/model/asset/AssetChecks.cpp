// Checks and repairs that keep an asset consistent after a reader filled it
// and make it fit for a writer, and small queries about mesh materials.
#include "asset/Asset.h"
#include "mesh/MeshValidation.h"
#include "settings/Logging.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

#include <algorithm>
#include <sstream>
#include <unordered_set>

namespace tsnx {
namespace {

std::vector<std::int32_t> materialsOf(const Mesh& mesh) {
    std::vector<std::int32_t> used;
    mesh.collectMaterialIndices(used);
    return used;
}

bool readsUVSet(const Material& material, std::int32_t u) {
    for (const auto& [slot, instance] : material.textures) {
        if (instance && instance->texCoordSet() == u) return true;
    }
    return false;
}

} // namespace

void Asset::assignDefaultMaterial() {
    for (const MeshPtr& mesh : meshes) {
        // The default index is asked for only when a mesh needs it, so an asset whose meshes all
        // have materials gets no extra entry. Later meshes receive the same index as the first.
        if (mesh && mesh->materialIndex == -1 && mesh->faceMaterials.empty()) mesh->setMaterial(getDefaultMaterialIndex());
    }
}

void Asset::detectTransparentMaterials() {
    std::unordered_set<std::int32_t> instanced;
    root.meshIndexSet(instanced);
    std::vector<std::int32_t> used;
    collectUsedMaterialIndices(used);
    // instanced is a set of mesh indices, so one mesh shown by many nodes still counts as one.
    // used covers the whole mesh list, shown or not.
    if (instanced.size() == 1 && used.size() <= 1) {
        // One mesh with one material: only a base colour with alpha below 1
        // makes it transparent.
        if (used.empty()) return;
        const Material::Value* base = materials[std::size_t(used[0])]->findValue(BaseColor);
        // An alpha of 1 returns here and 0.5 goes on. The negated comparison also makes a NaN
        // alpha return, as if it were opaque.
        if (!base || !((*base)[3] < 1)) return;
    }
    // Reaches the whole material list, including materials no mesh uses.
    for (const MaterialPtr& material : materials) {
        if (material) material->updateAlphaMode();
    }
}

bool Asset::checkAttributeSizes(bool skipValues, bool quiet) const {
    bool passed = true;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (!meshes[i]) continue;
        const tsn::Status status = validateAttributeSizes(*meshes[i], skipValues);
        if (status.code() == 0) continue;
        passed = false;
        // quiet silences only the message. The result is already false, and the loop goes on so
        // that each failing mesh gets its own line.
        if (quiet) continue;
        std::ostringstream line;
        line << "Mesh #" << i;
        if (!meshes[i]->name.empty()) line << " ('" << meshes[i]->name << "')";
        line << ": " << status.message() << "\n";
        logError(1) << line.str() << std::flush;
    }
    return passed;
}

bool Asset::validateMeshes(bool excludeTangents) {
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const Mesh& mesh = *meshes[i];
        if (mesh.indices.size() < 3) continue;
        const bool hasUV = mesh.numUVSets() > 0;
        // The normal map test comes last because it looks materials up through getMaterial, which
        // may append the default material. Meshes without UV sets, or a call that excludes
        // tangents, never get that far.
        const bool wantTangents = hasUV && !excludeTangents && meshHasNormalMap(mesh);
        if (!mesh.checkConsistency(i, true, hasUV, wantTangents)) return false;
    }
    return true;
}

void Asset::checkMaterialUVSets(bool quiet, bool repair) {
    // Fixed before the loop, because repairs append copies to the list. Those copies have already
    // lost the textures that could not be served and need no visit of their own.
    const std::size_t n = materials.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!materials[i]) continue;
        const std::set<std::int32_t> wanted = usedTexCoordSets(materials[i]->textures);
        std::set<std::size_t> users;
        meshesUsingMaterial(std::int32_t(i), users);
        // Meshes that provide the same wanted sets share one copy. If a material wants sets 0 and
        // 2, a mesh with one set and a mesh with two sets both give mask 1, and set 2 is dropped
        // for both.
        std::map<std::uint64_t, std::int32_t> copies; // provided sets (bit mask) -> repaired copy
        for (std::size_t m : users) {
            if (!meshes[m]) continue;
            Mesh& mesh = *meshes[m];
            const std::int32_t k = std::int32_t(mesh.numUVSets());
            std::uint64_t provided = 0;
            bool complete = true;
            for (std::int32_t u : wanted) {
                // A negative set number (from a damaged file) names no set.
                if (u >= 0 && u < k) {
                    // Shifting a 64-bit value by 64 or more is undefined, so higher set numbers
                    // leave no bit in the mask.
                    if (u < 64) provided |= std::uint64_t(1) << u;
                    continue;
                }
                complete = false;
                if (!quiet) {
                    logWarning(2) << "Mesh '" << mesh.name << "' (" << m << ") has material '" << materials[i]->name
                                  << "' (" << i << ") assigned that requires a UV channel (" << u
                                  << ") that the mesh does not provide." << std::endl;
                }
            }
            if (complete || !repair) continue;
            auto found = copies.find(provided);
            if (found == copies.end()) {
                auto copy = std::make_shared<Material>(*materials[i]);
                for (auto it = copy->textures.begin(); it != copy->textures.end();) {
                    if (it->second && (it->second->texCoordSet() < 0 || it->second->texCoordSet() >= k)) {
                        // erase returns the entry after the removed one, so the iterator is
                        // advanced by hand only in the other branch.
                        it = copy->textures.erase(it);
                    } else {
                        ++it;
                    }
                }
                // The index is taken before the append and so names the copy: with 5 materials it
                // is 5. Swapping the two statements would make it one too high.
                found = copies.emplace(provided, std::int32_t(materials.size())).first;
                materials.push_back(copy);
            }
            // Only this mesh moves to the copy. Meshes that provide all the wanted sets keep the
            // original material with its textures.
            mesh.replaceMaterialIndex(std::int32_t(i), found->second);
            logWarning(2) << "Ignoring textures for unavailable UV sets." << std::endl;
        }
    }
}

bool Asset::meshUsesUVSet(const Mesh& mesh, std::int32_t u) const {
    for (std::int32_t m : materialsOf(mesh)) {
        // An index outside the list is skipped instead of resolved to the default material, since
        // this const method cannot append one.
        if (m < 0 || std::size_t(m) >= materials.size() || !materials[std::size_t(m)]) continue;
        if (readsUVSet(*materials[std::size_t(m)], u)) return true;
    }
    return false;
}

void Asset::discardUnusedUVSets() {
    std::vector<std::pair<std::size_t, std::int32_t>> unused;
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        if (!meshes[m]) continue;
        // Recorded from the highest set down, because removal shifts the sets above it. With sets
        // 1 and 3 unused, 3 goes first and 1 still names the same set; the other way round, the
        // old set 3 would by then be set 2.
        for (std::int32_t u = std::int32_t(meshes[m]->numUVSets()) - 1; u >= 0; --u) {
            if (!meshUsesUVSet(*meshes[m], u)) unused.emplace_back(m, u);
        }
    }
    for (const auto& [m, u] : unused) {
        // A material shared with a mesh of several materials keeps its sets:
        // renumbering its textures would break that mesh's other materials.
        bool allowed = true;
        for (std::int32_t material : materialsOf(*meshes[m])) {
            std::set<std::size_t> users;
            meshesUsingMaterial(material, users);
            for (std::size_t other : users) {
                if (other != m && meshes[other] && materialsOf(*meshes[other]).size() > 1) allowed = false;
            }
        }
        if (allowed) removeUVSet(m, u);
    }
}

void Asset::removeUVSet(std::size_t m, std::int32_t u) {
    if (m >= meshes.size() || !meshes[m]) return;
    const std::vector<std::int32_t> used = materialsOf(*meshes[m]);
    if (u >= 0) meshes[m]->removeUVSet(std::size_t(u));
    for (std::int32_t index : used) {
        if (index < 0 || std::size_t(index) >= materials.size() || !materials[std::size_t(index)]) continue;
        Material& material = *materials[std::size_t(index)];
        // The ascending order matters. After removing set 1, sets 2 and 3 become 1 and 2 by moving
        // 2 first; moving 3 first would put both on 2, and the next step would take both to 1.
        for (std::int32_t d : usedTexCoordSets(material.textures)) {
            if (d > u) remapTexCoordSet(material.textures, d, d - 1);
        }
    }
}

tsn::Status Asset::convertSpecGlossMaterials(bool removeSpecGloss) {
    tsn::Status result;
    for (const MaterialPtr& material : materials) {
        const tsn::Status status = material->convertSpecGlossToMetalRough(removeSpecGloss);
        // A later success does not overwrite an earlier failure, and a failure does not stop the
        // remaining conversions.
        if (status.code() != 0) result = status;
    }
    return result;
}

void Asset::optimizeVertexCache() {
    for (const MeshPtr& mesh : meshes) mesh->optimizeVertexCache();
}

// Changes the asset when scaling is asked for: the factor goes into the root itself, so two calls
// with a factor of 0.5 scale by 0.25.
Eigen::Matrix4d Asset::scaledRootTransform(bool applyScaling) {
    if (applyScaling) {
        const double factor = getDoubleSetting(DoubleSettingId::ExportScaling)->value;
        if (factor != 1) scale(factor);
    }
    return root.getLocalTransform();
}

void Asset::bakeRootTransform(bool applyScaling) {
    const Eigen::Matrix4d rootMatrix = scaledRootTransform(applyScaling);
    // A root this close to identity is left as it is, and the children keep their own transform
    // form.
    if (isIdentityMatrix(rootMatrix, 1e-12)) return;
    for (Node& child : root.children) {
        // The root's matrix stands on the left because it applies after the child's own, which
        // keeps the child's world matrix unchanged. The local transform is read before the mode
        // changes, while it still describes the child's old form.
        child.matrix = rootMatrix * child.getLocalTransform();
        child.transformMode = Instance::MatrixForm;
    }
    // The children now carry the root's transform, so leaving it on the root would apply it twice.
    root.transformMode = Instance::MatrixForm;
    root.matrix = Eigen::Matrix4d::Identity();
}

void Asset::ensureNormals() {
    for (const MeshPtr& mesh : meshes) mesh->ensureNormals();
}

void Asset::ensureTangents() {
    for (const MeshPtr& mesh : meshes) mesh->ensureTangents(0);
}

void Asset::computeFaceNormals(bool storeAreas) {
    for (const MeshPtr& mesh : meshes) mesh->computeFaceNormals(storeAreas);
}

bool Asset::meshHasTexturedMaterial(const Mesh& mesh) {
    for (std::int32_t m : materialsOf(mesh)) {
        // getMaterial answers an index outside the list with the default material and may append
        // it, which is why this query is not const.
        if (getMaterial(m).hasTextures()) return true;
    }
    return false;
}

bool Asset::meshHasNormalMap(const Mesh& mesh) {
    for (std::int32_t m : materialsOf(mesh)) {
        if (getMaterial(m).getNormalTextureInstance()) return true;
    }
    return false;
}

bool Asset::meshNeedsTangents(const Mesh& mesh) {
    // A mesh with several materials or with a UV extent above 1 is turned down before its material
    // is looked at.
    if (!mesh.hasSingleMaterial() || mesh.anyUVExtentExceeds(1.0)) return false;
    const std::vector<std::int32_t> used = materialsOf(mesh);
    // A mesh that names no material passes -1, which getMaterial resolves to the default material.
    return getMaterial(used.empty() ? -1 : used[0]).getNormalTextureInstance() != nullptr;
}

void Asset::texturedMaterialIndices(std::vector<std::int32_t>& out) const {
    std::vector<std::int32_t> used;
    collectUsedMaterialIndices(used);
    for (std::int32_t m : used) {
        // Indexing needs no range check because collectUsedMaterialIndices yields only indices
        // inside the list. Results are added to out, which is not cleared first.
        if (materials[std::size_t(m)]->hasTextures()) out.push_back(m);
    }
}

void Asset::meshesWithMaterial(std::int32_t index, std::vector<std::uint64_t>& out) const {
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        // A mesh with several materials is not listed even when index is one of them;
        // multiMaterialMeshes reports those meshes.
        if (meshes[i]->hasSingleMaterial() && meshes[i]->materialIndex == index) {
            out.push_back(i);
        }
    }
}

void Asset::multiMaterialMeshes(std::vector<std::uint64_t>& out) const {
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (!meshes[i]->hasSingleMaterial()) out.push_back(i);
    }
}

bool Asset::anyMaterialUsesSlot(AttributeSlot slot) const {
    for (const MaterialPtr& material : materials) {
        // A plain value in the slot counts as much as a texture, and materials no mesh uses are
        // included.
        if (material && (material->getTextureInstance(slot) || material->findValue(slot))) return true;
    }
    return false;
}

} // namespace tsnx
