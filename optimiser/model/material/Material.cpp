/*
 * Binds texture instances to slots or free names, stores four-number values per slot, and answers
 * questions about the material from those maps. A null texture or instance passed to a setter is
 * ignored, so binding cannot clear an entry; removal has its own calls. Lookups return null for a
 * missing entry rather than a default, and the workflow and transmission tests build on that
 * difference. The smoothness tests first compare the stored factor with the threshold, then
 * measure a texture, using just the pixels already in memory.
 */
#include "material/Material.h"

#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"

#include <algorithm>

namespace tsnx {

Material::InstancePtr Material::getTextureInstance(AttributeSlot slot) const {
    auto it = textures.find(slot);
    return it == textures.end() ? nullptr : it->second;
}

Material::TexturePtr Material::getTexture(AttributeSlot slot) const {
    const InstancePtr instance = getTextureInstance(slot);
    return instance ? instance->texture : nullptr;
}

void Material::setTexture(AttributeSlot slot, const TexturePtr& texture, std::int32_t uvSet,
                          const TextureTransform& transform) {
    if (!texture) return;
    // A fresh instance replaces the slot's pointer, so material copies that share the old instance
    // keep their binding.
    setTextureInstance(slot, std::make_shared<TextureInstance>(texture, transform, uvSet));
}

void Material::setTextureInstance(AttributeSlot slot, const InstancePtr& instance) {
    if (instance) textures[slot] = instance;
}

void Material::removeTexture(AttributeSlot slot) { textures.erase(slot); }

void Material::clearTextures() {
    textures.clear();
    namedTextures.clear();
}

bool Material::hasTextures() const { return !textures.empty() || !namedTextures.empty(); }

Material::InstancePtr Material::getNormalTextureInstance() const {
    if (InstancePtr tangentSpace = getTextureInstance(TSNormal)) return tangentSpace;
    return getTextureInstance(OSNormal);
}

Material::TexturePtr Material::getNormalMapTexture() const {
    // A tangent-space instance ends the search even if its texture is null; the object-space slot
    // is then not tried.
    if (InstancePtr tangentSpace = getTextureInstance(TSNormal)) return tangentSpace->texture;
    if (InstancePtr objectSpace = getTextureInstance(OSNormal)) return objectSpace->texture;
    return nullptr;
}

void Material::setNamedTexture(const std::string& textureName, const TexturePtr& texture, std::int32_t uvSet) {
    if (!texture) return;
    namedTextures[textureName] = std::make_shared<TextureInstance>(texture, TextureTransform{}, uvSet);
}

void Material::setNamedTextureInstance(const std::string& textureName, const InstancePtr& instance) {
    if (instance) namedTextures[textureName] = instance;
}

Material::InstancePtr Material::getNamedTextureInstance(const std::string& textureName) const {
    auto it = namedTextures.find(textureName);
    return it == namedTextures.end() ? nullptr : it->second;
}

Material::TexturePtr Material::getNamedTexture(const std::string& textureName) const {
    const InstancePtr instance = getNamedTextureInstance(textureName);
    return instance ? instance->texture : nullptr;
}

void Material::setValue(AttributeSlot slot, const Value& value) { values[slot] = value; }

// The pointer leads into the map: it stays good while other slots are added, but not once this
// entry is erased.
const Material::Value* Material::findValue(AttributeSlot slot) const {
    auto it = values.find(slot);
    return it == values.end() ? nullptr : &it->second;
}

Material::Value Material::defaultValue(AttributeSlot slot) {
    switch (slot) {
    case BaseColor:
    case Metallic:
    case Roughness:
    case TSNormal:
    case OSNormal:
    case Occlusion:
    case Diffuse:
    case Specular:
    case Glossiness:
    case ClearcoatNormal:
    case SpecularValue:
    case SpecularColor: return {1, 1, 1, 1};
    // Negative, so storing this default does not make hasTransmission true, which needs a value
    // above 0.
    case Transmission: return {-1, 0, 0, 0};
    case Ior: return {1.5, 0, 0, 0};
    default: return {0, 0, 0, 0};
    }
}

bool Material::isDefaultValue(AttributeSlot slot) const {
    const Value* v = findValue(slot);
    // Slots after Glossiness count as default even with a stored value, so the answer tells
    // nothing about Clearcoat or Ior.
    if (!v || slot > Glossiness) return true;
    const Value& x = *v;
    switch (slot) {
    case BaseColor:
    case Diffuse: return x[0] == 1 && x[1] == 1 && x[2] == 1 && x[3] == 1;
    case Emissive: return x[0] == 0 && x[1] == 0 && x[2] == 0;
    case TSNormal:
    case OSNormal:
    case Specular: return x[0] == 1 && x[1] == 1 && x[2] == 1;
    case Displacement: return x[0] == 0;
    default: return x[0] == 1; // metallic, roughness, occlusion, glossiness
    }
}

bool Material::hasTransmission() const {
    if (getTextureInstance(Transmission)) return true;
    const Value* v = findValue(Transmission);
    return v && (*v)[0] > 0;
}

bool Material::hasThickness() const {
    if (getTextureInstance(Thickness)) return true;
    const Value* v = findValue(Thickness);
    return v && (*v)[0] > 0;
}

// A stored value is enough here, even a default one: Diffuse {1, 1, 1, 1} gives true, while the
// same value in BaseColor leaves hasMetallicRoughness false.
bool Material::isSpecularGlossiness() const {
    for (AttributeSlot slot : {Diffuse, Specular, Glossiness}) {
        if (getTextureInstance(slot) || findValue(slot)) return true;
    }
    return false;
}

bool Material::hasMetallicRoughness() const {
    for (AttributeSlot slot : {BaseColor, Metallic, Roughness}) {
        if (getTextureInstance(slot) || !isDefaultValue(slot)) return true;
    }
    return false;
}

void Material::getWorkflows(bool& metallicRoughness, bool& specularGlossiness) const {
    metallicRoughness = hasMetallicRoughness();
    specularGlossiness = isSpecularGlossiness();
}

namespace {

// A result of 0 turns the smoothness tests off, and a missing setting has the same effect. The
// setting is clamped to its own limits; an explicit threshold is not.
double resolvedThreshold(double t) {
    if (t >= 0) return t;
    const DoubleSetting* setting = getDoubleSetting(DoubleSettingId::BakingSkipNormalsRoughnessThreshold);
    if (!setting) return 0;
    return std::clamp(setting->value, setting->minValue, setting->maxValue);
}

// The share of texels above t in the image's current state; no decoding. A
// texture without pixels in memory gives no answer (nullopt-like: -1).
double fractionInMemory(const Material::TexturePtr& texture, double t) {
    if (!texture || !texture->image) return -1;
    const TextureImage::Image& record = texture->image->imageNoLoad();
    if (!record.data || record.width == 0 || record.height == 0) return -1;
    return ImageOps::fractionAbove(record, t, 0, 0, 0);
}

} // namespace

bool Material::hasSmoothRoughness(double threshold) const {
    const double t = resolvedThreshold(threshold);
    if (t == 0) return false;
    double a = 1;
    if (const Value* roughness = findValue(Roughness)) {
        a = (*roughness)[0];
    } else if (const Value* glossiness = findValue(Glossiness)) {
        a = 1 - (*glossiness)[0];
    }
    // Texels up to 1 can only lower the factor, so a factor below the threshold settles the matter
    // without pixels.
    if (t > a) return true;
    if (TexturePtr roughness = getTexture(Roughness)) {
        // Factor times texel is below t when the texel is below t / a: with t 0.3 and a 0.6 the
        // limit is 0.5, and more than a tenth of the texels must not exceed it. Without pixels f
        // is -1, which gives false.
        const double f = fractionInMemory(roughness, t / a);
        return f >= 0 && 1 - f > 0.1;
    }
    if (TexturePtr glossiness = getTexture(Glossiness)) {
        const double f = fractionInMemory(glossiness, 1 - t / a);
        return f >= 0 && f > 0.1;
    }
    return false;
}

// Works like hasSmoothRoughness on the ClearcoatRoughness slot, with no second slot to fall back
// on.
bool Material::hasSmoothClearcoat(double threshold) const {
    const double t = resolvedThreshold(threshold);
    if (t == 0) return false;
    const Value* stored = findValue(ClearcoatRoughness);
    const double a = stored ? (*stored)[0] : 1;
    if (t > a) return true;
    if (TexturePtr texture = getTexture(ClearcoatRoughness)) {
        const double f = fractionInMemory(texture, t / a);
        return f >= 0 && 1 - f > 0.1;
    }
    return false;
}

} // namespace tsnx
