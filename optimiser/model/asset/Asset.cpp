/*
 * Builds, copies and resets an asset and hands out its materials by index. Assignment shares
 * meshes, skins and materials through their pointers, while deepCopy empties the target and then
 * allocates new meshes and materials. Meshes name materials by position in the list, so the
 * copying and resetting code has to keep both in step. A lookup that misses the list falls back on
 * a default material, which is appended on first need and remembered in defaultMaterialIndex.
 */
#include "asset/Asset.h"

namespace tsnx {

Asset::Asset() {
    materials.push_back(std::make_shared<Material>());
    root.transformMode = Instance::TrsForm;
}

// Written out field by field, so a new field has to be added here by hand.
// compactionGrowthReported is left out, and the target keeps its own value.
Asset& Asset::operator=(const Asset& other) {
    if (this == &other) return *this;
    valid = other.valid;
    defaultMaterialIndex = other.defaultMaterialIndex;
    flattenMode = other.flattenMode;
    meshes = other.meshes;
    skins = other.skins;
    root = other.root;
    animations = other.animations;
    hasSkinnedAnimations = other.hasSkinnedAnimations;
    hasMorphTargets = other.hasMorphTargets;
    animationNames = other.animationNames;
    lights = other.lights;
    materials = other.materials;
    materialModel = other.materialModel;
    displacementReferenceMin = other.displacementReferenceMin;
    displacementReferenceMax = other.displacementReferenceMax;
    megabyteTarget = other.megabyteTarget;
    copyright = other.copyright;
    extensionsUsed = other.extensionsUsed;
    extensionsUnsupported = other.extensionsUnsupported;
    dracoQuantization = other.dracoQuantization;
    fileBytes = other.fileBytes;
    compactedFromBytes = other.compactedFromBytes;
    sourcePackage = other.sourcePackage;
    groupMaterials = other.groupMaterials;
    return *this;
}

void Asset::deepCopy(const Asset& other) {
    // A copy of itself is the asset as it is: clearing first would lose
    // everything that was to be copied.
    if (this == &other) return;
    clear(true, true, true);
    meshes.clear();
    meshes.reserve(other.meshes.size());
    // The pointers are dereferenced unchecked here and for the materials, so other must hold no
    // empty entries.
    for (const MeshPtr& mesh : other.meshes) meshes.push_back(std::make_shared<Mesh>(*mesh));
    // clear left one default material in the list. If it stayed, the copied materials would sit
    // one place higher than the indices in the copied meshes say.
    materials.clear();
    materials.reserve(other.materials.size());
    for (const MaterialPtr& material : other.materials) materials.push_back(std::make_shared<Material>(*material));
    lights = other.lights;
    root = other.root;
    displacementReferenceMin = other.displacementReferenceMin;
    displacementReferenceMax = other.displacementReferenceMax;
    copyright = other.copyright;
    animations = other.animations;
    animationNames = other.animationNames;
    hasSkinnedAnimations = other.hasSkinnedAnimations;
    hasMorphTargets = other.hasMorphTargets;
    skins = other.skins;
    groupMaterials = other.groupMaterials;
    sourcePackage = other.sourcePackage;
    // How the source stored its data, which a writer of the copy keeps.
    dracoQuantization = other.dracoQuantization;
    fileBytes = other.fileBytes;
    compactedFromBytes = other.compactedFromBytes;
}

void Asset::clear(bool positions, bool uvSets, bool clearMaterials) {
    // Works on the mesh objects in place and keeps the list's length, so an asset that shares
    // these meshes sees the change too.
    for (const MeshPtr& mesh : meshes) mesh->clearAttributes(positions, true, uvSets, clearMaterials);
    if (clearMaterials) {
        materials.clear();
        materials.push_back(std::make_shared<Material>());
    }
    displacementReferenceMin = 0;
    displacementReferenceMax = 0;
}

Material& Asset::getMaterial(std::int32_t index) {
    // The reference is to the object behind the shared pointer, so it survives a later growth of
    // the list.
    if (index >= 0 && std::size_t(index) < materials.size()) return *materials[std::size_t(index)];
    return *materials[std::size_t(getDefaultMaterialIndex())];
}

std::int32_t Asset::getDefaultMaterialIndex() {
    if (defaultMaterialIndex != -1) return defaultMaterialIndex;
    // Read before the append, so it is the new entry's index: with 3 materials it becomes 3, and
    // later calls return 3 without appending.
    defaultMaterialIndex = std::int32_t(materials.size());
    materials.push_back(std::make_shared<Material>());
    return defaultMaterialIndex;
}

std::int32_t Asset::addMaterial(const MaterialPtr& material) {
    if (!material) return -1;
    // There is no search for duplicates: a pointer added twice gets two indices.
    materials.push_back(material);
    return std::int32_t(materials.size() - 1);
}

void Asset::resetMaterials() {
    materials.clear();
    materials.push_back(std::make_shared<Material>());
    for (const MeshPtr& mesh : meshes) mesh->setMaterial(0);
}

std::size_t Asset::countNodes() const {
    // Holds addresses, not ids, so nodes that share an id are counted separately.
    std::set<const Node*> nodes;
    root.collectNodes(nodes);
    return nodes.size();
}

bool Asset::hasIdentityTransforms() const { return !root.hasTransformedMesh(false); }

} // namespace tsnx
