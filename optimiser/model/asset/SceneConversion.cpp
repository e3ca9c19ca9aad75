// The asset in the shapes the geometry core takes: core scenes of mesh views
// and instances, merged meshes, ray scenes and render material tables.
#include "asset/Asset.h"

#include <algorithm>
#include <utility>

namespace tsnx {
namespace {

// Turns the convention "empty means everything" into explicit indices, so callers can loop over
// the result. For three meshes an empty selection becomes {0, 1, 2}.
std::set<std::int32_t> selectionOrAll(const std::set<std::int32_t>& selection, std::size_t meshCount) {
    if (!selection.empty()) return selection;
    std::set<std::int32_t> all;
    for (std::size_t i = 0; i < meshCount; ++i) all.insert(std::int32_t(i));
    return all;
}

// A slot counts as filled by a texture or by a stored value; either one is enough to make the
// table worth building.
bool hasSlotContent(const Material& material, AttributeSlot slot) {
    return material.textures.count(slot) || material.findValue(slot);
}

} // namespace

void Node::collectCoreInstances(const Eigen::Matrix4d& parent, const std::set<std::int32_t>& selection,
                                tsn::InstanceRecordList& instances) const {
    const Eigen::Matrix4d world = parent * getLocalTransform();
    if (meshIndex != -1 && (selection.empty() || selection.count(meshIndex))) {
        tsn::InstanceRecord record;
        record.meshIndex = meshIndex;
        // Eigen stores this matrix column by column, so the translation lands in elements 12 to
        // 14.
        for (int i = 0; i < 16; ++i) record.transform[i] = world.data()[i];
        instances.append(record);
    }
    for (const Node& child : children) child.collectCoreInstances(world, selection, instances);
}

// Works in two passes: mesh records are appended and their positions noted, then instances are
// gathered with asset mesh indices and translated to those positions. With an empty coreMeshes and
// selection {2, 5}, mesh 2 becomes 0 and mesh 5 becomes 1.
void Asset::toCoreScene(tsn::MeshRecordList& coreMeshes, tsn::InstanceRecordList& instances,
                        const std::set<std::int32_t>& selection, std::int32_t uvSet) {
    const std::set<std::int32_t> selected = selectionOrAll(selection, meshes.size());
    std::map<std::int32_t, std::int32_t> coreIndex;
    for (std::int32_t i : selected) {
        // A selection may name meshes the asset does not have; these get no record.
        if (i < 0 || std::size_t(i) >= meshes.size()) continue;
        tsn::MeshRecord record;
        if (uvSet < 0) {
            meshes[std::size_t(i)]->fillAttributeView(record);
        } else {
            std::as_const(*meshes[std::size_t(i)]).fillAttributeView(record, std::size_t(uvSet));
        }
        // Must be read before the append, when the size is still the index of the new record.
        coreIndex[i] = std::int32_t(coreMeshes.size());
        coreMeshes.append(record);
    }
    root.collectCoreInstances(Eigen::Matrix4d::Identity(), selected, instances);
    // The loop rewrites the whole list, not just the new entries, so instances has to be empty on
    // entry: entries from an earlier call would be translated a second time.
    for (std::size_t k = 0; k < instances.size(); ++k) {
        tsn::InstanceRecord& instance = instances.at(k);
        const auto found = coreIndex.find(instance.meshIndex);
        // An instance whose mesh has no record keeps its place in the list with index -1.
        instance.meshIndex = found != coreIndex.end() ? found->second : -1;
    }
}

// Finds out first whether the selected meshes use more than one material, because the answer
// decides how the instances are fed to the builder and whether the merged mesh gets a single
// material index.
std::unique_ptr<Mesh> Asset::mergeMeshes(const std::set<std::int32_t>& selection, const MeshAppendOptions& options,
                                         TriangleSources* sources) {
    auto merged = std::make_unique<Mesh>();
    // The UV sets are created before the builder gets the mesh.
    for (std::uint64_t j = 0; j < options.uvSetCount; ++j) merged->addUVSet();
    const std::set<std::int32_t> selected = selectionOrAll(selection, meshes.size());
    std::set<std::int32_t> used;
    for (std::int32_t i : selected) {
        if (i < 0 || std::size_t(i) >= meshes.size()) continue;
        std::vector<std::int32_t> indices;
        meshes[std::size_t(i)]->collectMaterialIndices(indices);
        used.insert(indices.begin(), indices.end());
        // Two different materials already settle the question, so the remaining meshes need no
        // look. After this exit used may be incomplete, which is harmless since its content is
        // read only when it holds at most one index.
        if (used.size() > 1) break;
    }
    const bool multiMaterial = used.size() > 1;
    TSNMeshBuilder builder(merged.get());
    feedMeshInstances(root, Eigen::Matrix4d::Identity(), meshes, builder, selected, -1, multiMaterial, nullptr,
                      sources, options);
    // With no material index found at all, the merged mesh falls back to material 0.
    if (!multiMaterial) merged->materialIndex = used.empty() ? 0 : *used.begin();
    return merged;
}

std::unique_ptr<Mesh> Asset::mergeMeshesOf(const std::set<std::int32_t>& selection, TriangleSources* sources) {
    MeshAppendOptions options;
    options.withNormals = true;
    return mergeMeshes(selection, options, sources);
}

// Feeds the same instance walk as mergeMeshes, but into a ray-scene builder and with default
// options; no material distinction is requested.
std::int32_t Asset::buildRayScene(const std::set<std::int32_t>& selection, TriangleSources* sources) {
    tsn::FloatVector vertices;
    tsn::UIntVector triangles;
    RTMeshBuilder builder(&vertices, &triangles);
    feedMeshInstances(root, Eigen::Matrix4d::Identity(), meshes, builder, selectionOrAll(selection, meshes.size()), -1,
                      false, nullptr, sources, MeshAppendOptions{});
    return builder.sceneHandle;
}

// Appends one binding per material in material order, so the row number equals the material index.
// If no material fills the slot the table stays empty, except for BaseColor, which always gets its
// rows.
void Asset::fillTextureBindings(AttributeSlot slot, tsn::TextureBindingArray& bindings) {
    bool content = false;
    for (const MaterialPtr& material : materials) content = content || hasSlotContent(*material, slot);
    if (!content && slot != BaseColor) return;
    const bool alphaOverride = slot == BaseColor;
    for (const MaterialPtr& material : materials) {
        tsn::TextureBinding binding;
        const auto instance = material->getTextureInstance(slot);
        // Any missing link in the chain from instance to image leaves the binding's texture fields
        // at their defaults, and the value below still applies.
        if (instance && instance->texture && instance->texture->image) {
            binding.view = instance->texture->image->image();
            instance->transformMatrix(binding.view);
            instance->toShaderSampler(binding.view);
            // A negative set number is raised to 0 before the unsigned cast, which would otherwise
            // turn it into a huge index.
            binding.uvSet = std::uint64_t(std::max(0, instance->texCoordSet()));
        }
        const Material::Value* stored = material->findValue(slot);
        const Material::Value value = stored ? *stored : Material::defaultValue(slot);
        for (int i = 0; i < 4; ++i) binding.value[i] = value[std::size_t(i)];
        // For an opaque material the alpha value is replaced by -1, outside the normal range 0 to
        // 1, whatever alpha was stored.
        if (alphaOverride && material->alphaMode == Material::Opaque) binding.value[3] = -1;
        // For the normal slots the fourth component of a stored value carries the normal scale. It
        // is copied only when it differs from 1; a default value never sets it.
        if ((slot == TSNormal || slot == OSNormal || slot == ClearcoatNormal) && stored && (*stored)[3] != 1) {
            binding.normalScale = (*stored)[3];
        }
        bindings.append(binding);
    }
}

// Pairs follow the order of materials, matching the rows of the binding tables.
void Asset::materialFlagPairs(tsn::MaterialFlagsArray& flags) const {
    for (const MaterialPtr& material : materials) {
        flags.append({std::uint8_t(material->doubleSided), std::uint8_t(material->renderFlag)});
    }
}

void Asset::toRenderMaterials(tsn::RenderMaterialSet& tables) {
    fillTextureBindings(BaseColor, tables.baseColor);
    fillTextureBindings(TSNormal, tables.normal);
    tables.normalFallback = 0;
    // Relies on fillTextureBindings leaving the table empty when no material fills TSNormal, and
    // on the table being empty on entry. The flag then becomes 1 even if OSNormal has no content
    // either.
    if (tables.normal.empty()) {
        fillTextureBindings(OSNormal, tables.normal);
        tables.normalFallback = 1;
    }
    fillTextureBindings(Emissive, tables.emissive);
    fillTextureBindings(Metallic, tables.metallic);
    fillTextureBindings(Roughness, tables.roughness);
    fillTextureBindings(Occlusion, tables.occlusion);
    fillTextureBindings(Clearcoat, tables.clearcoat);
    fillTextureBindings(ClearcoatRoughness, tables.clearcoatRoughness);
    fillTextureBindings(ClearcoatNormal, tables.clearcoatNormal);
    fillTextureBindings(Transmission, tables.transmission);
    fillTextureBindings(Thickness, tables.thickness);
    fillTextureBindings(AttenuationDistance, tables.attenuationDistance);
    fillTextureBindings(AttenuationColor, tables.attenuationColor);
    fillTextureBindings(SheenColor, tables.sheenColor);
    fillTextureBindings(SheenRoughness, tables.sheenRoughness);
    fillTextureBindings(SpecularValue, tables.specular);
    fillTextureBindings(SpecularColor, tables.specularColor);
    fillTextureBindings(Ior, tables.ior);
    materialFlagPairs(tables.flags);
    tables.vertexColorSet = 0;
}

} // namespace tsnx
