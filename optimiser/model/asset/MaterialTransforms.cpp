// Rewrites of the materials as a whole: making them opaque and swapping the
// textures or texture images they bind.
#include "asset/Asset.h"

#include <algorithm>
#include <set>

namespace tsnx {

// Goes by the mesh list and not by the nodes, so a mesh that no node shows counts too. Indices
// that are negative or past the end, judged by the list's size on entry, are replaced by the
// default material's. The result is ascending and free of duplicates.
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

// Mode and base colour alpha are reset on all materials, but textures are looked at only for those
// that meshes use. Each transparent base colour texture is converted once, then exchanged through
// replaceTextures, which also swaps it in any other slot that binds it. Where withoutAlpha gives
// null, the texture stays.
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

// The instances (and, for images, the textures) that a swap changes are
// replaced by changed copies instead of being changed in place: a deep copy
// of an asset shares them with its source, which must keep its own textures.
// Copies are made once per shared object, so what was shared stays shared.
void Asset::replaceTextures(const std::map<std::shared_ptr<Texture>, std::shared_ptr<Texture>>& replacements) {
    if (replacements.empty()) return;
    std::map<Material::InstancePtr, Material::InstancePtr> changed;
    for (std::int32_t m : usedMaterialIndicesWithDefault()) {
        for (auto& [slot, instance] : materials[std::size_t(m)]->textures) {
            if (!instance) continue;
            const auto found = replacements.find(instance->texture);
            if (found == replacements.end()) continue;
            // The lookup inserts a null entry the first time an instance is met, which is then
            // filled; two materials sharing that instance later receive the same copy.
            Material::InstancePtr& copy = changed[instance];
            if (!copy) {
                copy = std::make_shared<TextureInstance>(*instance);
                copy->texture = found->second;
            }
            instance = copy;
        }
    }
}

// Works in two steps: each affected texture gets one copy that binds the new image, then
// replaceTextures exchanges the textures. The texture objects bound before are not changed.
void Asset::replaceTextureImages(
    const std::map<std::shared_ptr<TextureImage>, std::shared_ptr<TextureImage>>& replacements) {
    if (replacements.empty()) return;
    std::map<std::shared_ptr<Texture>, std::shared_ptr<Texture>> textures;
    for (std::int32_t m : usedMaterialIndicesWithDefault()) {
        for (auto& [slot, instance] : materials[std::size_t(m)]->textures) {
            if (!instance || !instance->texture) continue;
            const auto found = replacements.find(instance->texture->image);
            if (found == replacements.end()) continue;
            // The entry is created only after a replacement image was found, so the map handed to
            // replaceTextures holds no null copies.
            std::shared_ptr<Texture>& copy = textures[instance->texture];
            if (!copy) {
                copy = std::make_shared<Texture>(*instance->texture);
                copy->image = found->second;
            }
        }
    }
    replaceTextures(textures);
}

// Turns a cutoff test into pixels whose alpha is either full or zero, after which the material can
// be blended. Materials whose base colour image has no transparency, no pixel data or a format not
// handled below keep their mask mode.
void Asset::bakeAlphaMasks() {
    std::map<std::pair<std::shared_ptr<TextureImage>, double>, std::shared_ptr<TextureImage>> cache;
    for (const MaterialPtr& material : materials) {
        if (material->alphaMode != Material::Mask) continue;
        const auto texture = material->getTexture(BaseColor);
        if (!texture || !texture->image || !texture->image->hasTransparency(false)) continue;
        const TextureImage::Image& source = texture->image->imageNoLoad();
        if (source.width == 0 || source.height == 0 || !source.data) continue;
        const auto value = material->values.find(BaseColor);
        // Only a factor below 1 is applied; a missing or larger one counts as 1.
        const double factor = value != material->values.end() && value->second[3] < 1 ? value->second[3] : 1.0;
        const auto key = std::make_pair(texture->image, factor);
        const auto cached = cache.find(key);
        if (cached != cache.end()) {
            texture->image = cached->second;
        } else {
            auto masked = std::make_shared<TextureImage>(source.width, source.height, source.format,
                                                         TextureImage::kFormatMask);
            TextureImage::Image& target = masked->imageNoLoad();
            if (!target.data) continue;
            // The loops copy pixels in storage order, so the row setting has to go along with
            // them.
            target.directRows = source.directRows;
            const std::size_t pixels = std::size_t(source.width * source.height);
            const double cutoff = material->alphaCutoff;
            if (source.format == TextureImage::RGBA32F) {
                const auto* from = static_cast<const float*>(source.data);
                auto* to = static_cast<float*>(target.data);
                for (std::size_t p = 0; p < pixels; ++p) {
                    std::copy(from + 4 * p, from + 4 * p + 3, to + 4 * p);
                    // With cutoff 0.5 and factor 0.8, an alpha of 0.7 gives 0.56 and becomes 1,
                    // while 0.6 gives 0.48 and becomes 0. An alpha equal to the cutoff is kept.
                    to[4 * p + 3] = cutoff <= double(from[4 * p + 3]) * factor ? 1.0f : 0.0f;
                }
            } else if (source.format == TextureImage::RGBA8) {
                const auto* from = static_cast<const std::uint8_t*>(source.data);
                auto* to = static_cast<std::uint8_t*>(target.data);
                for (std::size_t p = 0; p < pixels; ++p) {
                    std::copy(from + 4 * p, from + 4 * p + 3, to + 4 * p);
                    // Bytes are brought to the range 0 to 1 before the test: with cutoff 0.5 and
                    // factor 1, 128 gives about 0.502 and becomes 255, while 127 gives about 0.498
                    // and becomes 0.
                    to[4 * p + 3] = cutoff <= double(from[4 * p + 3]) / 255.0 * factor ? 255 : 0;
                }
            } else {
                continue;
            }
            cache.emplace(key, masked);
            texture->image = masked;
        }
        material->alphaMode = Material::Blend;
        // The factor already took part in the cutoff test; left at 0.8, it would make the kept
        // pixels partly transparent under blending.
        if (value != material->values.end()) value->second[3] = 1.0;
    }
}

// Discards what the list held. Entry k is a new object made from materials[k], so setting a plain
// field such as alphaMode on it does not reach this asset.
void Asset::copyMaterialsTo(std::vector<MaterialPtr>& list) const {
    list.clear();
    list.reserve(materials.size());
    for (const MaterialPtr& material : materials) list.push_back(std::make_shared<Material>(*material));
}

// Points each entry at another object instead of emptying the material in place, so other holders
// of the old pointer keep theirs. Null entries stay, which keeps the indices aligned.
void Asset::stripMaterialTextures(std::vector<MaterialPtr>& list) {
    for (MaterialPtr& material : list) {
        if (material) material = material->copyValuesOnly();
    }
}

} // namespace tsnx
