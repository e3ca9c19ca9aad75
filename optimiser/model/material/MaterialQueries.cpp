// Queries and fix-ups of materials: UV sets of the slot textures, grey normal
// maps, opacity by content and values-only copies.
#include "material/Material.h"

#include "texture/ImageOps.h"

namespace tsnx {

std::set<std::int32_t> usedTexCoordSets(const std::map<AttributeSlot, Material::InstancePtr>& textures) {
    std::set<std::int32_t> sets;
    for (const auto& [slot, instance] : textures) {
        if (instance) sets.insert(instance->texCoordSet());
    }
    return sets;
}

void remapTexCoordSet(std::map<AttributeSlot, Material::InstancePtr>& textures, std::int32_t from, std::int32_t to) {
    for (auto& [slot, instance] : textures) {
        if (!instance || instance->texCoordSet() != from) continue;
        // Material copies share their instances, so they see the new number too. When several sets
        // are renumbered the order counts: 0 to 1 followed by 1 to 2 moves set 0 to 2 as well.
        instance->setTexCoordSet(to);
        // The transform carries a UV set of its own, which has to follow.
        if (instance->hasTransform()) instance->setTransformTexCoord(to);
    }
}

bool anyTextureTransform(const std::map<AttributeSlot, Material::InstancePtr>& textures) {
    for (const auto& [slot, instance] : textures) {
        if (instance && instance->hasTransform()) return true;
    }
    return false;
}

bool Material::removeGreyscaleNormalMaps() {
    bool removed = false;
    for (AttributeSlot slot : {TSNormal, OSNormal}) {
        const TexturePtr texture = getTexture(slot);
        // Images not yet loaded keep their slot; none is decoded for this test.
        if (!texture || !texture->image || texture->image->state != TextureImage::Loaded) continue;
        if (ImageOps::isGrayscale(texture->image->imageNoLoad())) {
            removeTexture(slot);
            removed = true;
        }
    }
    return removed;
}

// BaseColor goes first: after its alpha, its texture settles the question, and a stored BaseColor
// without a texture counts as opaque with no look at Diffuse. An alpha of 0.9995 passes as opaque,
// and so does a material with none of these entries.
bool Material::isOpaqueByContent() const {
    const Value* base = findValue(BaseColor);
    if (base && (*base)[3] < 0.999) return false;
    if (const TexturePtr texture = getTexture(BaseColor)) {
        return !(texture->image && texture->image->hasTransparency(false));
    }
    if (base) return true;
    const Value* diffuse = findValue(Diffuse);
    if (diffuse && (*diffuse)[3] < 0.999) return false;
    const TexturePtr diffuseTexture = getTexture(Diffuse);
    return !(diffuseTexture && diffuseTexture->image && diffuseTexture->image->hasTransparency(false));
}

void Material::updateAlphaMode() {
    // Raises Opaque to Blend and never goes back; Mask and Blend stay as they are.
    if (alphaMode == Opaque && !isOpaqueByContent()) alphaMode = Blend;
}

std::shared_ptr<Material> Material::copyValuesOnly() const {
    // The other fields keep their defaults, so the copy of a Blend material is Opaque.
    auto copy = std::make_shared<Material>();
    copy->values = values;
    return copy;
}

} // namespace tsnx
