// Materials of a glTF export: the metallic-roughness core, emissive, normal
// and occlusion maps, alpha, and the KHR material extensions, with texture
// references to what the texture collection registered.
#include "gltf/GltfExport.h"
#include "material/ExportTextures.h"
#include "settings/Colors.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"

namespace tsnx {
namespace {

using Instance = Material::InstancePtr;

// Builds a glTF texture reference: the index always, everything else only where it differs from
// what glTF assumes. A null instance gives a bare index, which means UV set 0 and no transform.
picojson::object textureReference(std::int32_t texture, const TextureInstance* instance) {
    picojson::object ref;
    ref["index"] = picojson::value(double(texture));
    if (!instance) return ref;
    // Set 0 is glTF's default, so only a higher set is named; an own set of 1 gives "texCoord": 1.
    if (instance->ownTexCoordSet() > 0) ref["texCoord"] = picojson::value(double(instance->ownTexCoordSet()));
    if (instance->hasTransform()) {
        const TextureTransform& t = instance->transform;
        picojson::object transform;
        // Each part is left out at its identity value. An offset of (0, 0), a rotation of 0 and a
        // scale of (2, 2) leave "scale" as the only one of the three.
        if (t.offset[0] != 0 || t.offset[1] != 0) transform["offset"] = jsonArray(t.offset, 2, "texture transform");
        if (t.rotation != 0) transform["rotation"] = jsonNumber(t.rotation, "texture transform");
        if (t.scale[0] != 1 || t.scale[1] != 1) transform["scale"] = jsonArray(t.scale, 2, "texture transform");
        // A negative texCoord means the transform names no UV set, and the one on the reference
        // itself applies. Zero is written here, because it can override a higher set named above.
        if (t.texCoord >= 0) transform["texCoord"] = picojson::value(double(t.texCoord));
        picojson::object ext;
        ext["KHR_texture_transform"] = picojson::value(std::move(transform));
        ref["extensions"] = picojson::value(std::move(ext));
    }
    return ref;
}

// Adds one extension beside those already in out, creating the "extensions" object on first use. A
// second call with the same name replaces the earlier entry.
void addExtension(picojson::object& out, const char* name, const picojson::object& extension) {
    if (!out.count("extensions") || !out["extensions"].is<picojson::object>()) out["extensions"] = picojson::value(picojson::object());
    out["extensions"].get<picojson::object>()[name] = picojson::value(extension);
}

// Reads one material's slots and the textures registered for it.
class MaterialWriter {
public:
    // Keeps references to the material and the table, so both must outlive the writer.
    MaterialWriter(const Material& material, std::int32_t index, const GltfTextureTable& table)
        : material_(material), index_(index), table_(table) {}

    // Null when the slot has no stored value; callers tell "not set" from a stored default this
    // way.
    const Material::Value* value(AttributeSlot slot) const { return material_.findValue(slot); }
    Instance instance(AttributeSlot slot) const { return material_.getTextureInstance(slot); }
    // An instance can exist without a texture, so both are checked.
    bool hasTexture(AttributeSlot slot) const {
        const Instance i = instance(slot);
        return i && i->texture;
    }
    bool present(AttributeSlot slot) const { return value(slot) || hasTexture(slot); }

    // "member" in out when the kind (or, failing it, the fallback kind) has a
    // texture; UV set and transform from the first slot with a texture.
    picojson::object* reference(picojson::object& out, const char* member, std::int32_t kind, AttributeSlot first,
                                AttributeSlot second, std::int32_t fallbackKind = -1) const {
        // A negative result means no texture is registered for this material and kind. The
        // fallback kind is tried only then, and if that fails too, out stays untouched and the
        // caller gets null.
        std::int32_t texture = table_.lookup(index_, kind);
        if (texture < 0 && fallbackKind >= 0) texture = table_.lookup(index_, fallbackKind);
        if (texture < 0) return nullptr;
        // When the first slot has no texture the second one is used unchecked; its instance may be
        // null, which textureReference accepts.
        const Instance from = hasTexture(first) ? instance(first) : instance(second);
        out[member] = picojson::value(textureReference(texture, from.get()));
        // Points into out, so the caller can add members such as "scale" to the reference in
        // place. It holds only as long as that member is neither replaced nor removed.
        return &out[member].get<picojson::object>();
    }
    picojson::object* reference(picojson::object& out, const char* member, std::int32_t kind, AttributeSlot slot) const {
        return reference(out, member, kind, slot, slot);
    }
    // One reference shared by the members of a slot pair, under each member
    // whose own slot has a texture.
    void sharedReference(picojson::object& out, std::int32_t kind, AttributeSlot first, const char* firstMember,
                         AttributeSlot second, const char* secondMember) const {
        // The reference is built once in a scratch object and then copied, so both members get the
        // same index, UV set and transform. Those come from the first slot if it has a texture,
        // even for the second member.
        picojson::object holder;
        if (!reference(holder, "ref", kind, first, second)) return;
        if (hasTexture(first)) out[firstMember] = holder["ref"];
        if (hasTexture(second)) out[secondMember] = holder["ref"];
    }

    // Writes the first component of the stored value. Without one, withTexture is written if the
    // slot has a texture; the default of -1 turns that off and leaves the member out.
    void number(picojson::object& out, const char* member, AttributeSlot slot, double withTexture = -1) const {
        if (const Material::Value* v = value(slot)) out[member] = jsonNumber((*v)[0], "material factor");
        else if (withTexture >= 0 && hasTexture(slot)) out[member] = picojson::value(withTexture);
    }
    void color(picojson::object& out, const char* member, AttributeSlot slot, bool whiteWithTexture) const {
        if (const Material::Value* v = value(slot)) {
            out[member] = jsonArray(v->data(), 3, "material colour");
        } else if (whiteWithTexture && hasTexture(slot)) {
            // Factors multiply the texture, and glTF's default for colours such as emissiveFactor
            // is black. Without an explicit white the texture would have no effect.
            const double white[3] = {1, 1, 1};
            out[member] = jsonArray(white, 3, "material colour");
        }
    }

private:
    const Material& material_;
    std::int32_t index_;
    const GltfTextureTable& table_;
};

// "metallicFactor" or "roughnessFactor": the stored value, else the setting
// unless a texture supplies it; 1 is glTF's default and left out.
void factor(const MaterialWriter& w, picojson::object& pbr, const char* member, AttributeSlot slot, int defaultSetting) {
    double v;
    // A stored value counts even beside a texture: 0.5 is written and scales it. With a texture
    // alone nothing is written, so glTF's default of 1 leaves the texture unscaled. The setting is
    // reached only when the slot has neither.
    if (const Material::Value* stored = w.value(slot)) v = (*stored)[0];
    else if (w.hasTexture(slot)) return;
    else v = getDoubleSetting(defaultSetting)->value;
    if (v != 1) pbr[member] = jsonNumber(v, "material factor");
}

// A colour slot and a factor slot whose textures share one packed texture:
// "<name>Factor" and "<name>Texture" members for each.
struct PairSlot {
    // The name is a stem: "sheenColor" becomes "sheenColorFactor" and "sheenColorTexture".
    AttributeSlot slot;
    std::string name;
};

bool colorAndFactorExtension(const MaterialWriter& w, picojson::object& out, const char* extension, std::int32_t kind,
                             const PairSlot& color, const PairSlot& factor) {
    // With neither slot present out is left alone, and false tells the caller that the extension
    // is not used by this material.
    if (!w.present(color.slot) && !w.present(factor.slot)) return false;
    picojson::object e;
    w.color(e, (color.name + "Factor").c_str(), color.slot, true);
    // A texture without a stored factor gets 1, since a default of 0, as sheenRoughnessFactor has,
    // would cancel it.
    w.number(e, (factor.name + "Factor").c_str(), factor.slot, 1);
    w.sharedReference(e, kind, color.slot, (color.name + "Texture").c_str(), factor.slot, (factor.name + "Texture").c_str());
    addExtension(out, extension, e);
    return true;
}

// Each block writes one extension if its slots hold anything and sets the matching flag. Flags are
// only ever raised, so one object can gather the extensions used over several materials.
void writeExtensions(const MaterialWriter& w, picojson::object& out, GltfMaterialExtensions& flags) {
    if (w.present(Diffuse) || w.present(Specular) || w.present(Glossiness)) {
        picojson::object e;
        if (const Material::Value* v = w.value(Diffuse)) e["diffuseFactor"] = jsonArray(v->data(), 4, "material colour");
        if (const Material::Value* v = w.value(Specular)) e["specularFactor"] = jsonArray(v->data(), 3, "material colour");
        w.number(e, "glossinessFactor", Glossiness);
        w.reference(e, "diffuseTexture", ExportDiffuse, Diffuse);
        // Specular colour and glossiness share one texture; its UV set and transform come from the
        // Specular slot, or from Glossiness when Specular has no texture.
        w.reference(e, "specularGlossinessTexture", ExportSpecularGlossiness, Specular, Glossiness);
        addExtension(out, "KHR_materials_pbrSpecularGlossiness", e);
        flags.pbrSpecularGlossiness = true;
    }
    if (w.value(Clearcoat) || w.value(ClearcoatRoughness) || w.hasTexture(Clearcoat) || w.hasTexture(ClearcoatRoughness) ||
        w.hasTexture(ClearcoatNormal)) {
        picojson::object e;
        // The factor also becomes 1 when only the roughness has a texture: clearcoatFactor
        // defaults to 0, which would switch the coat off and make its roughness meaningless.
        if (const Material::Value* v = w.value(Clearcoat)) e["clearcoatFactor"] = jsonNumber((*v)[0], "material factor");
        else if (w.hasTexture(Clearcoat) || w.hasTexture(ClearcoatRoughness)) e["clearcoatFactor"] = picojson::value(1.0);
        w.number(e, "clearcoatRoughnessFactor", ClearcoatRoughness, 1);
        w.sharedReference(e, ExportClearcoatPacked, Clearcoat, "clearcoatTexture", ClearcoatRoughness, "clearcoatRoughnessTexture");
        // The scale of a normal map is the fourth component of its slot's value. It can only be
        // written onto an existing reference, so a stored scale without a registered texture is
        // dropped.
        if (picojson::object* normal = w.reference(e, "clearcoatNormalTexture", ExportClearcoatNormal, ClearcoatNormal))
            if (const Material::Value* v = w.value(ClearcoatNormal)) (*normal)["scale"] = jsonNumber((*v)[3], "normal scale");
        addExtension(out, "KHR_materials_clearcoat", e);
        flags.clearcoat = true;
    }
    if (w.present(Transmission)) {
        picojson::object e;
        w.number(e, "transmissionFactor", Transmission, 1);
        w.reference(e, "transmissionTexture", ExportTransmission, Transmission);
        addExtension(out, "KHR_materials_transmission", e);
        flags.transmission = true;
    }
    // The call has to stand left of the ||. The other way round, a flag raised by an earlier
    // material would short-circuit it and this material's extension would not be written.
    flags.sheen = colorAndFactorExtension(w, out, "KHR_materials_sheen", ExportSheenColorRoughness, {SheenColor, "sheenColor"},
                                          {SheenRoughness, "sheenRoughness"}) || flags.sheen;
    flags.specular = colorAndFactorExtension(w, out, "KHR_materials_specular", ExportSpecularColorValue,
                                             {SpecularColor, "specularColor"}, {SpecularValue, "specular"}) || flags.specular;
    // The attenuation slots count by stored value only, as glTF has no textures for them. A stored
    // distance alone is enough to write the volume extension.
    if (w.present(Thickness) || w.value(AttenuationDistance) || w.value(AttenuationColor)) {
        picojson::object e;
        w.number(e, "thicknessFactor", Thickness, 1);
        w.reference(e, "thicknessTexture", ExportThickness, Thickness);
        w.number(e, "attenuationDistance", AttenuationDistance);
        w.color(e, "attenuationColor", AttenuationColor, false);
        addExtension(out, "KHR_materials_volume", e);
        flags.volume = true;
    }
    if (w.value(Ior)) {
        picojson::object e;
        w.number(e, "ior", Ior);
        addExtension(out, "KHR_materials_ior", e);
        flags.ior = true;
    }
}

// No metallic-roughness data: no texture in slots 0 to 2, a base colour of
// ones and metallic and roughness values of 1 where stored.
bool hasMetallicRoughnessData(const MaterialWriter& w) {
    if (w.hasTexture(BaseColor) || w.hasTexture(Metallic) || w.hasTexture(Roughness)) return true;
    // Every component is compared, alpha included, so (1, 1, 1, 0.5) counts as data.
    if (const Material::Value* v = w.value(BaseColor))
        for (double c : *v)
            if (c != 1) return true;
    for (AttributeSlot slot : {Metallic, Roughness})
        if (const Material::Value* v = w.value(slot); v && (*v)[0] != 1) return true;
    return false;
}

} // namespace

// Appends one material to the "materials" array. The index serves here only to look up textures,
// while mesh primitives refer to materials by position, so calls must follow the numbering the
// meshes use.
void writeGltfMaterial(const Material& material, std::int32_t index, const GltfTextureTable& table, bool unlitAll,
                       GltfMaterialExtensions& extensions, GltfExportState& state) {
    const MaterialWriter w(material, index, table);
    const bool unlit = unlitAll || material.unlit;
    // Decides only whether the default base colour may step in. A material with a metallic of 0.3
    // and no base colour is not plain: it gets no baseColorFactor, which glTF reads as white.
    const bool plainMaterial = !material.isSpecularGlossiness() && !hasMetallicRoughnessData(w);
    picojson::object out;
    picojson::object pbr;
    // An unlit material gets fixed factors and neither a metallic-roughness texture nor the lit
    // extensions; its base colour, emissive, normal and occlusion entries are still written below.
    if (unlit) {
        pbr["metallicFactor"] = picojson::value(0.0);
        pbr["roughnessFactor"] = picojson::value(1.0);
    } else {
        factor(w, pbr, "metallicFactor", Metallic, DoubleSettingId::MaterialDefaultMetallic);
        factor(w, pbr, "roughnessFactor", Roughness, DoubleSettingId::MaterialDefaultRoughness);
        // The packed texture with occlusion is preferred; the one holding just metallic and
        // roughness is the fallback.
        w.reference(pbr, "metallicRoughnessTexture", ExportOcclusionRoughnessMetallic, Metallic, Roughness, ExportMetallicRoughness);
        writeExtensions(w, out, extensions);
    }
    if (const Material::Value* base = w.value(BaseColor)) {
        pbr["baseColorFactor"] = jsonArray(base->data(), 4, "material colour");
    } else if (plainMaterial) {
        Color4 color;
        getDefaultBaseColor(color, StringSettingId::MaterialDefaultBaseColor);
        pbr["baseColorFactor"] = jsonArray(color.data(), 4, "material colour");
    }
    w.reference(pbr, "baseColorTexture", ExportBaseColor, BaseColor);
    // Moves pbr away, so everything that belongs in it must be set before this point.
    out["pbrMetallicRoughness"] = picojson::value(std::move(pbr));

    w.color(out, "emissiveFactor", Emissive, true);
    w.reference(out, "emissiveTexture", ExportEmissive, Emissive);

    const bool objectSpace = w.hasTexture(OSNormal);
    // An object-space map takes precedence as the source of the UV set and transform. glTF defines
    // normalTexture as tangent space, so the extras entry marks the difference for readers that
    // know it.
    if (picojson::object* normal = w.reference(out, "normalTexture", ExportNormal, objectSpace ? OSNormal : TSNormal)) {
        if (objectSpace) {
            picojson::object extras;
            extras["objectSpaceNormals"] = picojson::value(true);
            (*normal)["extras"] = picojson::value(std::move(extras));
        }
        // The tangent-space slot's value wins whichever map is used: with 1 stored there and 0.5
        // in OSNormal, no scale is written.
        const Material::Value* scale = w.value(TSNormal) ? w.value(TSNormal) : w.value(OSNormal);
        if (scale && (*scale)[3] != 1) (*normal)["scale"] = jsonNumber((*scale)[3], "normal scale");
    }
    // The check is needed because the packed texture may be registered for metallic or roughness
    // alone; without it the material would gain an occlusion map it does not have.
    if (w.hasTexture(Occlusion))
        w.reference(out, "occlusionTexture", ExportOcclusionRoughnessMetallic, Occlusion, Occlusion, ExportOcclusion);

    // Replaces "extensions" as a whole. Nothing is lost, since writeExtensions runs only for lit
    // materials.
    if (unlit) {
        picojson::object ext;
        ext["KHR_materials_unlit"] = picojson::value(picojson::object());
        out["extensions"] = picojson::value(std::move(ext));
    }
    if (material.doubleSided) out["doubleSided"] = picojson::value(true);
    // Any other mode is left out and read as OPAQUE, glTF's default.
    if (material.alphaMode == Material::Mask) out["alphaMode"] = picojson::value(std::string("MASK"));
    else if (material.alphaMode == Material::Blend) out["alphaMode"] = picojson::value(std::string("BLEND"));
    if (material.alphaCutoff != 0.5) out["alphaCutoff"] = jsonNumber(material.alphaCutoff, "alpha cutoff");
    if (!material.name.empty()) out["name"] = picojson::value(material.name);
    state.array("materials").push_back(picojson::value(std::move(out)));
}

} // namespace tsnx
