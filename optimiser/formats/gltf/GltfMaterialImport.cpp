// The textures and materials of a glTF document into the asset: one texture
// per glTF texture, one material per glTF material (glTF material k becomes
// asset material k).
#include "gltf/GltfImport.h"
#include "gltf/GltfTextures.h"
#include "settings/Logging.h"

#include <cmath>
#include <functional>

namespace tsnx {
namespace {

using Value = tinygltf::Value;

// The second test is written as a negation so that a value failing both comparisons ends at 1;
// -0.2 gives 0, 0.4 stays 0.4 and 1.7 gives 1.
double clamp01(double v) {
    if (v < 0) return 0;
    if (!(v < 1)) return 1; // NaN too
    return v;
}

// Finds the slot's four numbers or creates them as zeros, and returns a reference so that callers
// change single components in place. A mere call therefore leaves an entry behind, even if nothing
// is written to it.
Material::Value& valueEntry(Material& m, AttributeSlot slot) {
    auto found = m.values.find(slot);
    if (found == m.values.end()) found = m.values.emplace(slot, Material::Value{0, 0, 0, 0}).first;
    return found->second;
}

// Writes component 0 only; the other three keep what the slot already held, or 0 in a new entry.
void setFactor(Material& m, AttributeSlot slot, double v) { valueEntry(m, slot)[0] = v; }

// Copies up to four numbers and ignores the rest. A shorter list leaves the remaining components
// as they were: three numbers written to a new entry give a fourth component of 0.
void setColor(Material& m, AttributeSlot slot, const std::vector<double>& numbers, bool clamp) {
    Material::Value& entry = valueEntry(m, slot);
    for (std::size_t i = 0; i < numbers.size() && i < 4; ++i) entry[i] = clamp ? clamp01(numbers[i]) : numbers[i];
}

// Turns a JSON list into numbers for the overload above. An element that is not a number becomes 0
// instead of being dropped, so later elements keep their position: [0.5, "x", 1] is read as 0.5,
// 0, 1. A value that is no array sets no component.
void setColor(Material& m, AttributeSlot slot, const Value& list, bool clamp) {
    std::vector<double> numbers;
    if (list.IsArray())
        for (std::size_t i = 0; i < list.ArrayLen(); ++i) numbers.push_back(list.Get(int(i)).IsNumber() ? list.Get(int(i)).GetNumberAsDouble() : 0);
    setColor(m, slot, numbers, clamp);
}

// A value of another JSON type reads as 0. Callers test with Has first where an absent member must
// leave the slot untouched.
double number(const Value& v) { return v.IsNumber() ? v.GetNumberAsDouble() : 0; }

// Null for an index nothing was registered under, such as that of a texture importTextures
// skipped. Callers take null as "no texture" and go on with the factors.
std::shared_ptr<Texture> registered(const ImportContext& context, int index) {
    const auto found = context.texturesByIndex.find(index);
    return found == context.texturesByIndex.end() ? nullptr : found->second;
}

// A texture use that is noted now and bound later. The index is kept beside the pointer because
// the choice between a shared and a separate binding compares indices; the texture may be null
// although the index is set.
struct Reference {
    std::shared_ptr<Texture> texture;
    int index = -1;
    int texCoord = 0;
    TextureTransform transform;
};

// Only gathers the data and changes no material, so the caller can look at two textures before it
// decides how to bind them.
Reference remember(const ImportContext& context, int index, int texCoord, const tinygltf::ExtensionMap& extensions) {
    return {registered(context, index), index, texCoord, readTextureTransform(extensions)};
}

// Binds the texture with its UV set and transform in one call. The slot is left alone when the
// index has no registered texture.
void bindWhole(Material& m, AttributeSlot slot, const ImportContext& context, const tinygltf::TextureInfo& info) {
    if (auto texture = registered(context, info.index)) m.setTexture(slot, texture, info.texCoord, readTextureTransform(info.extensions));
}

// Sets the UV set and transform on a texture the slot already has, so it must run after the call
// that binds one. A slot without a texture instance is skipped.
void applyInstance(Material& m, AttributeSlot slot, const Reference& ref) {
    if (auto instance = m.getTextureInstance(slot)) instance->setTransform(ref.texCoord, ref.transform);
}

// Goes through the keys that are present, so an absent member writes no value and an unknown key
// is ignored. The colours are stored without clamping, unlike the base colour in importMaterial.
void readSpecularGlossiness(const Value& ext, Material& m, ImportContext& context) {
    for (const std::string& key : ext.Keys()) {
        const Value& v = ext.Get(key);
        if (key == "diffuseFactor") setColor(m, Diffuse, v, false);
        else if (key == "diffuseTexture") bindExtensionTexture(v, m, Diffuse, context);
        else if (key == "specularFactor") setColor(m, Specular, v, false);
        else if (key == "glossinessFactor") setFactor(m, Glossiness, number(v));
        else if (key == "specularGlossinessTexture") {
            const tinygltf::TextureInfo info = parseTextureInfo(v);
            auto texture = info.index >= 0 ? registered(context, info.index) : nullptr;
            if (!texture) continue;
            m.setSpecularGlossinessTexture(texture, &context);
            // One texture feeds both slots, so both get the same UV set and transform.
            const Reference ref{texture, info.index, info.texCoord, readTextureTransform(info.extensions)};
            applyInstance(m, Specular, ref);
            applyInstance(m, Glossiness, ref);
        }
    }
}

// The two textures of a material extension that may share one image
// (clearcoat, sheen, specular). first binds the first slot; the second slot
// takes the channel secondChannel gives for its image (-1: none); pair binds
// both from one shared texture.
struct TexturePair {
    AttributeSlot firstSlot, secondSlot;
    std::function<void(Material&, const std::shared_ptr<Texture>&, ImportContext&)> first;
    std::function<std::int32_t(const std::shared_ptr<Texture>&)> secondChannel;
    std::function<void(Material&, const std::shared_ptr<Texture>&, ImportContext&)> pair;
};

// Chooses by glTF texture index, not by image. Indices 3 and 3 go through the pair operation once;
// 3 and 4 are bound one by one, even if both textures name the same image.
void bindPair(const Value& ext, const char* firstMember, const char* secondMember, const TexturePair& p, Material& m,
              ImportContext& context) {
    // An absent member yields a default TextureInfo, whose index is -1; the tests on the index
    // below then treat it as no texture.
    const tinygltf::TextureInfo a = ext.Has(firstMember) ? parseTextureInfo(ext.Get(firstMember)) : tinygltf::TextureInfo();
    const tinygltf::TextureInfo b = ext.Has(secondMember) ? parseTextureInfo(ext.Get(secondMember)) : tinygltf::TextureInfo();
    const Reference first{a.index >= 0 ? registered(context, a.index) : nullptr, a.index, a.texCoord, readTextureTransform(a.extensions)};
    const Reference second{b.index >= 0 ? registered(context, b.index) : nullptr, b.index, b.texCoord, readTextureTransform(b.extensions)};
    // The test for a non-negative index matters: with both members absent the two indices are -1
    // and equal, which must not count as sharing.
    if (a.index >= 0 && a.index == b.index) {
        if (!first.texture) return;
        p.pair(m, first.texture, context);
        applyInstance(m, p.firstSlot, first);
        // The shared image does not imply shared coordinates: each slot keeps the UV set and
        // transform of its own member.
        applyInstance(m, p.secondSlot, second);
        return;
    }
    if (first.texture) {
        p.first(m, first.texture, context);
        applyInstance(m, p.firstSlot, first);
    }
    if (second.texture) {
        const std::int32_t channel = p.secondChannel(second.texture);
        // No usable channel in this image: the second slot gets no texture from here, while the
        // first slot's binding above stays.
        if (channel < 0) return;
        m.setChannelTexture(second.texture, channel, p.secondSlot, false, &context);
        applyInstance(m, p.secondSlot, second);
    }
}

// The texture itself must not be null, but it may lack an image, for which the result is -1.
std::int32_t pixelFormatOf(const std::shared_ptr<Texture>& texture) {
    return texture->image ? texture->image->pixelFormat() : -1;
}

// Alpha of an 8-bit RGBA image, red of a single-channel one, else nothing.
std::int32_t alphaOrRed(const std::shared_ptr<Texture>& texture) {
    const std::int32_t format = pixelFormatOf(texture);
    // The result is a channel index for bindPair: 3 is alpha in RGBA order and 0 is red. An RGB
    // image has no alpha to read, so it gives -1 and the second slot stays unbound.
    return format == TextureImage::RGBA8 ? 3 : format == TextureImage::R8 ? 0 : -1;
}

void readLayerExtensions(const tinygltf::ExtensionMap& extensions, Material& m, ImportContext& context) {
    // Folds "absent" and "not an object" into null, so each reader below needs a single test. The
    // pointer refers into the extension map and is valid only as long as that map is unchanged.
    const auto find = [&](const char* name) -> const Value* {
        const auto ext = extensions.find(name);
        return ext != extensions.end() && ext->second.IsObject() ? &ext->second : nullptr;
    };
    if (const Value* e = find("KHR_materials_clearcoat")) {
        // Without the Has test an absent factor would be stored as 0, which could not be told from
        // a factor the document sets to 0.
        if (e->Has("clearcoatFactor")) setFactor(m, Clearcoat, number(e->Get("clearcoatFactor")));
        if (e->Has("clearcoatRoughnessFactor")) setFactor(m, ClearcoatRoughness, number(e->Get("clearcoatRoughnessFactor")));
        if (e->Has("clearcoatNormalTexture")) {
            const Value& normal = e->Get("clearcoatNormalTexture");
            bindExtensionTexture(normal, m, ClearcoatNormal, context);
            // The scale goes into the fourth component with the first three at 1: a scale of 0.5
            // is stored as {1, 1, 1, 0.5}. A scale of 1 changes nothing and is not stored.
            if (normal.IsObject() && normal.Has("scale") && normal.Get("scale").IsNumber() &&
                !(normal.Get("scale").GetNumberAsDouble() == 1))
                m.setValue(ClearcoatNormal, {1, 1, 1, normal.Get("scale").GetNumberAsDouble()});
        }
        // Clearcoat is read from channel 0 and its roughness from channel 1 (green). A roughness
        // texture with a single-channel image has no green, so channel 0 is taken there.
        bindPair(*e, "clearcoatTexture", "clearcoatRoughnessTexture",
                 {Clearcoat, ClearcoatRoughness,
                  [](Material& mat, const std::shared_ptr<Texture>& t, ImportContext& c) { mat.setChannelTexture(t, 0, Clearcoat, false, &c); },
                  [](const std::shared_ptr<Texture>& t) { return pixelFormatOf(t) == TextureImage::R8 ? 0 : 1; },
                  [](Material& mat, const std::shared_ptr<Texture>& t, ImportContext& c) { mat.setClearcoatTexture(t, &c); }},
                 m, context);
    }
    using PairOperation = void (Material::*)(const std::shared_ptr<Texture>&, ImportContext*);
    // Sheen and specular: a colour with its texture, a factor whose texture is
    // the colour image's alpha (or a single-channel image).
    const auto colorLayer = [&](const char* name, const char* colorFactor, const char* valueFactor, const char* colorTexture,
                                const char* valueTexture, AttributeSlot colorSlot, AttributeSlot valueSlot,
                                PairOperation pairOperation) {
        const Value* e = find(name);
        if (!e) return;
        if (e->Has(colorFactor)) setColor(m, colorSlot, e->Get(colorFactor), false);
        if (e->Has(valueFactor)) setFactor(m, valueSlot, number(e->Get(valueFactor)));
        bindPair(*e, colorTexture, valueTexture,
                 {colorSlot, valueSlot,
                  [colorSlot](Material& mat, const std::shared_ptr<Texture>& t, ImportContext& c) { mat.setColorTexture(t, colorSlot, &c); },
                  alphaOrRed,
                  [pairOperation](Material& mat, const std::shared_ptr<Texture>& t, ImportContext& c) { (mat.*pairOperation)(t, &c); }},
                 m, context);
    };
    // The two calls differ only in member names, slots and the Material method that binds a shared
    // texture; the method is passed as a member pointer and called when both textures have the
    // same index.
    colorLayer("KHR_materials_sheen", "sheenColorFactor", "sheenRoughnessFactor", "sheenColorTexture", "sheenRoughnessTexture",
               SheenColor, SheenRoughness, &Material::setSheenTexture);
    // These slots are not the Specular slot readSpecularGlossiness fills, so the values of the two
    // extensions do not overwrite each other.
    colorLayer("KHR_materials_specular", "specularColorFactor", "specularFactor", "specularColorTexture", "specularTexture",
               SpecularColor, SpecularValue, &Material::setSpecularTexture);
}

// One channel of an extension's texture, replacing the slot's texture; its
// UV set and transform are not applied (set 0, identity).
void bindChannel(const Value& ext, const char* member, std::int32_t channel, AttributeSlot slot, Material& m,
                 ImportContext& context) {
    // An absent texture member leaves the slot with the factor alone.
    if (!ext.Has(member)) return;
    const tinygltf::TextureInfo info = parseTextureInfo(ext.Get(member));
    if (auto texture = info.index >= 0 ? registered(context, info.index) : nullptr)
        m.setChannelTexture(texture, channel, slot, true, &context);
}

// Each extension here is independent of the others and is skipped when it is not an object.
// Factors are written only when present.
void readFactorExtensions(const tinygltf::ExtensionMap& extensions, Material& m, ImportContext& context) {
    if (const auto ext = extensions.find("KHR_materials_transmission"); ext != extensions.end() && ext->second.IsObject()) {
        const Value& e = ext->second;
        if (e.Has("transmissionFactor")) setFactor(m, Transmission, number(e.Get("transmissionFactor")));
        // Transmission is taken from the red channel and thickness, below, from the green one, so
        // one image can serve both.
        bindChannel(e, "transmissionTexture", 0, Transmission, m, context);
    }
    if (const auto ext = extensions.find("KHR_materials_volume"); ext != extensions.end() && ext->second.IsObject()) {
        const Value& e = ext->second;
        if (e.Has("thicknessFactor")) setFactor(m, Thickness, number(e.Get("thicknessFactor")));
        bindChannel(e, "thicknessTexture", 1, Thickness, m, context);
        // The extension's default distance is infinite, so an absent member must not be stored as
        // 0.
        if (e.Has("attenuationDistance")) setFactor(m, AttenuationDistance, number(e.Get("attenuationDistance")));
        if (e.Has("attenuationColor")) setColor(m, AttenuationColor, e.Get("attenuationColor"), false);
    }
    if (const auto ext = extensions.find("KHR_materials_ior"); ext != extensions.end() && ext->second.IsObject()) {
        if (ext->second.Has("ior")) setFactor(m, Ior, number(ext->second.Get("ior")));
    }
}

// Needs context.imagesByIndex filled beforehand. A texture that cannot be used is skipped and does
// not fail the import; looking up its index later gives null.
bool importTextures(const tinygltf::Model& model, ImportContext& context) {
    for (std::size_t i = 0; i < model.textures.size(); ++i) {
        const tinygltf::Texture& texture = model.textures[i];
        int source = texture.source;
        // The KHR_texture_basisu image is consulted only when the texture has no ordinary source,
        // so the ordinary image wins when both are given.
        if (source == -1) {
            const auto basisu = texture.extensions.find("KHR_texture_basisu");
            if (basisu != texture.extensions.end() && basisu->second.IsObject() && basisu->second.Has("source") &&
                basisu->second.Get("source").IsInt())
                source = basisu->second.Get("source").Get<int>();
            // glTF 2.0 leaves a texture without an image to extensions;
            // with none this reader knows, the materials that use it are
            // read without it.
            if (source == -1) {
                logWarning(1) << "Texture " << i << " names no image; the materials that use it are read without it."
                              << std::endl;
                continue;
            }
        }
        const auto image = context.imagesByIndex.find(source);
        if (image == context.imagesByIndex.end() || !image->second) continue;
        // Stays at its defaults when the texture names no sampler or one outside the model's list.
        TextureSampler sampler;
        if (texture.sampler >= 0 && std::size_t(texture.sampler) < model.samplers.size()) {
            const tinygltf::Sampler& s = model.samplers[std::size_t(texture.sampler)];
            sampler.magFilter = s.magFilter;
            sampler.minFilter = s.minFilter;
            sampler.wrapS = s.wrapS;
            sampler.wrapT = s.wrapT;
            sampler.name = s.name;
        }
        // Registered under the glTF index and not a running count: if texture 1 of three is
        // skipped, the others are still found under 0 and 2, as the materials refer to them.
        context.registerTexture(makeTexture(image->second, sampler), std::int32_t(i));
    }
    return true;
}

// Factors and independent textures are set as they are read. The metallic-roughness and occlusion
// textures are only remembered, because how they are bound depends on both and is settled at the
// end.
void importMaterial(const tinygltf::Material& source, Material& m, ImportContext& context) {
    m.name = source.name;
    setFactor(m, Metallic, 1);
    setFactor(m, Roughness, 1);
    const tinygltf::PbrMetallicRoughness& pbr = source.pbrMetallicRoughness;
    setColor(m, BaseColor, pbr.baseColorFactor, true);
    setFactor(m, Metallic, clamp01(pbr.metallicFactor));
    setFactor(m, Roughness, clamp01(pbr.roughnessFactor));
    bindWhole(m, BaseColor, context, pbr.baseColorTexture);
    const Reference metallicRoughness = remember(context, pbr.metallicRoughnessTexture.index,
                                                 pbr.metallicRoughnessTexture.texCoord, pbr.metallicRoughnessTexture.extensions);

    if (const auto ext = source.extensions.find("KHR_materials_pbrSpecularGlossiness");
        ext != source.extensions.end() && ext->second.IsObject())
        readSpecularGlossiness(ext->second, m, context);
    // The presence of the extension is enough; its content is not read.
    if (source.extensions.count("KHR_materials_unlit")) m.unlit = true;
    readLayerExtensions(source.extensions, m, context);
    readFactorExtensions(source.extensions, m, context);

    const tinygltf::NormalTextureInfo& normal = source.normalTexture;
    if (auto texture = registered(context, normal.index))
        m.setTexture(TSNormal, texture, normal.texCoord, readTextureTransform(normal.extensions));
    // Stored in the fourth component, as for the clearcoat normal. The condition looks at the
    // index, so the scale is kept even when that texture was not registered.
    if (normal.index >= 0 && !(normal.scale == 1)) m.setValue(TSNormal, {1, 1, 1, normal.scale});
    const Reference occlusion = remember(context, source.occlusionTexture.index, source.occlusionTexture.texCoord,
                                         source.occlusionTexture.extensions);
    bindWhole(m, Emissive, context, source.emissiveTexture);
    setColor(m, Emissive, source.emissiveFactor, true);

    // An alphaMode other than these three leaves the material's mode as it was.
    if (source.alphaMode == "OPAQUE") m.alphaMode = Material::Opaque;
    else if (source.alphaMode == "MASK") m.alphaMode = Material::Mask;
    else if (source.alphaMode == "BLEND") m.alphaMode = Material::Blend;
    m.alphaCutoff = clamp01(source.alphaCutoff);
    m.doubleSided = source.doubleSided;

    // Metallic, roughness and occlusion: one packed image when both name the same texture.
    if (metallicRoughness.texture && occlusion.texture && metallicRoughness.index == occlusion.index) {
        // With metallic-roughness and occlusion both at index 2 the image is bound once for three
        // slots; with 2 and 3 the code below binds them separately. The return keeps those
        // separate bindings from replacing the packed one.
        m.setPackedTexture(Material::OcclusionRoughnessMetallic, metallicRoughness.texture, &context);
        for (AttributeSlot slot : {Metallic, Roughness, Occlusion}) applyInstance(m, slot, metallicRoughness);
        return;
    }
    if (metallicRoughness.texture) {
        m.setPackedTexture(Material::MetallicRoughness, metallicRoughness.texture, &context);
        applyInstance(m, Metallic, metallicRoughness);
        applyInstance(m, Roughness, metallicRoughness);
    }
    // Reached when the indices differ or only one of the two textures is available; each is bound
    // without regard to the other.
    if (occlusion.texture) {
        m.setOcclusionTexture(occlusion.texture, &context);
        applyInstance(m, Occlusion, occlusion);
    }
}

} // namespace

bool importGltfMaterials(const tinygltf::Model& model, Asset& asset, ImportContext& context) {
    // Textures come first because materials look them up by index in the context.
    if (!importTextures(model, context)) return false;
    for (std::size_t k = 0; k < model.materials.size(); ++k) {
        // The asset may arrive with one material already, which glTF material 0 then fills instead
        // of a new one. With at most one on entry the list has k + 1 entries after this line,
        // which keeps glTF material k at asset index k.
        if (k > 0 || asset.materials.empty()) asset.materials.push_back(std::make_shared<Material>());
        importMaterial(model.materials[k], *asset.materials[k], context);
    }
    return true;
}

} // namespace tsnx
