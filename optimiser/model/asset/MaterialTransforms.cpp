// Rewrites of the materials as a whole: making them opaque and swapping the
// textures or texture images they bind.
#include "asset/Asset.h"

#include <algorithm>
#include <set>

namespace tsnx {

std::vector<std::int32_t> Asset::usedMaterialIndicesWithDefault() {
    std::set<std::int32_t> used;
    const auto count = std::int32_t(materials.size());
    for (const MeshPtr& mesh : meshes) {
        if (!mesh) continue;
        std::vector<std::int32_t> indices;
        mesh->collectMaterialIndices(indices);
        for (std::int32_t m : indices) used.insert(m >= 0 && m < count ? m : getDefaultMaterialIndex());
    }
    return {used.begin(), used.end()};
}

void Asset::makeMaterialsOpaque() {
    for (const MaterialPtr& material : materials) {
        material->alphaMode = Material::Opaque;
        auto value = material->values.find(BaseColor);
        if (value != material->values.end()) value->second[3] = 1.0;
    }
    std::vector<std::shared_ptr<Texture>> transparent;
    for (std::int32_t m : usedMaterialIndicesWithDefault()) {
        const auto texture = materials[std::size_t(m)]->getTexture(BaseColor);
        if (!texture || !texture->image || !texture->image->hasTransparency(false)) continue;
        if (std::find(transparent.begin(), transparent.end(), texture) == transparent.end()) {
            transparent.push_back(texture);
        }
    }
    std::map<std::shared_ptr<Texture>, std::shared_ptr<Texture>> replacements;
    for (const auto& texture : transparent) {
        if (auto opaque = texture->withoutAlpha()) replacements[texture] = opaque;
    }
    replaceTextures(replacements);
}

void Asset::replaceTextures(const std::map<std::shared_ptr<Texture>, std::shared_ptr<Texture>>& replacements) {
    if (replacements.empty()) return;
    for (std::int32_t m : usedMaterialIndicesWithDefault()) {
        for (auto& [slot, instance] : materials[std::size_t(m)]->textures) {
            if (!instance) continue;
            const auto found = replacements.find(instance->texture);
            if (found != replacements.end()) instance->texture = found->second;
        }
    }
}

void Asset::replaceTextureImages(
    const std::map<std::shared_ptr<TextureImage>, std::shared_ptr<TextureImage>>& replacements) {
    if (replacements.empty()) return;
    for (std::int32_t m : usedMaterialIndicesWithDefault()) {
        for (auto& [slot, instance] : materials[std::size_t(m)]->textures) {
            if (!instance || !instance->texture) continue;
            const auto found = replacements.find(instance->texture->image);
            if (found != replacements.end()) instance->texture->image = found->second;
        }
    }
}

} // namespace tsnx
