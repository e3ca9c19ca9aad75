// The texture files of the USD materials, written beside the layer, and the
// texture shaders (UsdUVTexture, optionally behind UsdTransform2d) that feed
// one input of a material's surface shader.
#include "material/ExportTextures.h"
#include "material/Material.h"
#include "settings/FileHelpers.h"
#include "settings/SettingIds.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/TextureWriting.h"
#include "usd/UsdExportRecords.h"

#include <cmath>

namespace tsnx {

using namespace usdkit;

namespace {

using TexturePtr = std::shared_ptr<Texture>;

// Turns a material's textures into image files and into shader nodes that refer to them. The file
// writers share one UsdTextureFiles record, which remembers packed, rescaled and written textures,
// so a texture met again through another material reuses its earlier file. They report through
// kindFiles, which maps an export kind to a file name, and the packed writer also fills letters
// with the channel that holds each map. writeUsdTextureInput touches neither record: it takes a
// file name and a channel as plain strings and builds the shader chain from the material's own
// transform, sampler and factors.
bool sameTransform(const TextureInstance& a, const TextureInstance& b) {
    const TextureTransform& x = a.transform;
    const TextureTransform& y = b.transform;
    return x.offset[0] == y.offset[0] && x.offset[1] == y.offset[1] && x.rotation == y.rotation &&
           x.scale[0] == y.scale[0] && x.scale[1] == y.scale[1] && x.texCoord == y.texCoord;
}

// Null sources are passed over, which lets the two-map layout hand in nullptr for occlusion. Two
// sources that lead to different packed textures give nullptr, and the caller then packs afresh.
TexturePtr findPackedTexture(const TexturePtr& metallic, const TexturePtr& roughness, const TexturePtr& occlusion,
                             const UsdTextureFiles& files) {
    TexturePtr candidate;
    for (const auto& source : {metallic, roughness, occlusion}) {
        if (!source) continue;
        auto it = files.packedTextures.find(source);
        if (it == files.packedTextures.end()) continue;
        if (!candidate) candidate = it->second;
        else if (candidate != it->second) return nullptr;
    }
    return candidate;
}

// Used for the metadata alone. A format that is not listed counts as four channels.
std::int32_t channelsOf(std::int32_t format) {
    switch (TextureImage::formatMask(format)) {
    case TextureImage::R8:
    case TextureImage::R32F: return 1;
    case TextureImage::RGB8:
    case TextureImage::RGB32F: return 3;
    default: return 4;
    }
}

// Any code but these two becomes repeat, so the shader gets a valid token whatever the sampler
// holds.
const char* wrapToken(std::int32_t code) {
    if (code == 33648) return "mirror";
    if (code == 33071) return "clamp";
    return "repeat";
}

} // namespace

// Returns true if the texture has a file after the call, whether written now or earlier. On false,
// kindFiles is left as it was, so callers can look there for the outcome.
bool writeUsdTextureFile(const TexturePtr& texture, std::int32_t kind, const std::string& folder, const std::string& prefix,
                         std::map<std::int32_t, std::string>& kindFiles, UsdTextureFiles& files, ExportMetadata* metadata) {
    if (!texture || !texture->image) return false;
    // The lookup goes by texture pointer and ignores kind and prefix: the first use settles the
    // file name and the size limit, and later uses under another kind get that same file. They add
    // no second metadata entry either.
    auto written = files.writtenTextures.find(texture);
    if (written != files.writtenTextures.end()) {
        kindFiles[kind] = written->second;
        return true;
    }
    const std::string fileName = Material::getTextureFileName(prefix, texture, kind);
    const std::int32_t maximum = getMaxExportResolution(kind);
    // Must come before the cast below, which would turn a limit of -1 into 18446744073709551615,
    // in effect no limit at all.
    if (maximum <= 0) return false;
    TexturePtr scaled = ImageOps::limitTextureSide(texture, static_cast<std::uint64_t>(maximum));
    if (!scaled || !scaled->image) return false;
    TextureIO::WrittenImageInfo info;
    if (!TextureIO::exportTextureImage(folder, fileName, scaled->image, kind, &info, false, true)) return false;
    // Recorded under the source texture, not the scaled copy, because the source is what the next
    // call looks up. It happens only after a successful export, so a failed texture is tried again
    // next time.
    files.writtenTextures[texture] = fileName;
    kindFiles[kind] = fileName;
    if (metadata) {
        ExportImageInfo image;
        image.path = fileName;
        image.mimeType = textureMimeType(tsnio::utils::getExtension(fileName));
        image.kind = kind;
        // Size and channels come from the scaled image, so the metadata describes the file on disk
        // and not the source.
        image.width = static_cast<std::uint32_t>(scaled->image->width());
        image.height = static_cast<std::uint32_t>(scaled->image->height());
        image.channels = channelsOf(scaled->image->image().format);
        image.compressedByteSize = info.storedSize;
        metadata->images.push_back(image);
    }
    return true;
}

void writeUsdNormalMapFile(const Material& material, const std::string& folder, const std::string& prefix,
                           std::map<std::int32_t, std::string>& kindFiles, UsdTextureFiles& files, ExportMetadata* metadata) {
    auto instance = material.getExportTextureInstance(ExportNormal);
    if (!instance || !instance->texture) return;
    TexturePtr texture = instance->texture;
    // The normal strength sits in the fourth component; the OSNormal value is consulted only if
    // there is no TSNormal value. A strength of exactly 1, or no value, leaves the map untouched.
    const Material::Value* value = material.findValue(TSNormal);
    if (!value) value = material.findValue(OSNormal);
    if (value && !((*value)[3] == 1.0)) {
        const double scale = (*value)[3];
        // A rescaled map is a new texture with its own pointer, so writeUsdTextureFile could not
        // recognise a second copy. Keeping it by image and strength means two materials using one
        // image at 0.5 share one file, while a third at 0.8 gets its own.
        auto key = std::make_pair(texture->image, scale);
        auto found = files.scaledNormalMaps.find(key);
        if (found != files.scaledNormalMaps.end() && found->second) {
            texture = found->second;
        } else {
            TexturePtr rescaled = ImageOps::scaleNormalMap(texture, scale);
            if (rescaled) files.scaledNormalMaps[key] = rescaled;
            // May be null after a failed rescale; writeUsdTextureFile then returns false and no
            // normal map is recorded.
            texture = rescaled;
        }
    }
    writeUsdTextureFile(texture, ExportNormal, folder, prefix, kindFiles, files, metadata);
}

// Tries three maps in one file, then two in one file, then a file per map. A letter left at 0
// means that no channel was assigned to that map.
void writeUsdPackedMapFiles(const Material& material, const std::string& folder, const std::string& prefix,
                            std::map<std::int32_t, std::string>& kindFiles, UsdTextureFiles& files, char letters[3],
                            ExportMetadata* metadata) {
    letters[0] = letters[1] = letters[2] = 0; // occlusion, roughness, metallic
    auto occlusion = material.getTextureInstance(Occlusion);
    auto roughness = material.getTextureInstance(Roughness);
    auto metallic = material.getTextureInstance(Metallic);
    const bool separateOcclusion = getBoolSetting(BoolSettingId::ExportForceSeparateOcclusionMap)->value;
    // One packed image is sampled with one UV set and one transform, so maps that differ in either
    // cannot share it. The lambda dereferences both arguments, so the null checks in the
    // conditions must stand before it.
    auto alike = [](const auto& a, const auto& b) { return a->texCoordSet() == b->texCoordSet() && sameTransform(*a, *b); };
    if (!separateOcclusion && material.packedLayout == 1 && occlusion && roughness && metallic && alike(occlusion, roughness) &&
        alike(roughness, metallic)) {
        TexturePtr packed = findPackedTexture(metallic->texture, roughness->texture, occlusion->texture, files);
        if (!packed) {
            packed = material.packMetallicRoughness(1, true);
            // Stored under each source so that the next material with these maps gets the same
            // pointer, which writeUsdTextureFile then finds among the written textures.
            if (packed)
                for (const auto& s : {metallic->texture, roughness->texture, occlusion->texture}) files.packedTextures[s] = packed;
        }
        writeUsdTextureFile(packed, ExportOcclusionRoughnessMetallic, folder, prefix, kindFiles, files, metadata);
        auto file = kindFiles.find(ExportOcclusionRoughnessMetallic);
        if (file != kindFiles.end()) {
            // The single kinds point at the packed file too, so a lookup by kind works the same
            // for packed and separate maps.
            for (std::int32_t k : {ExportOcclusion, ExportRoughness, ExportMetallic}) kindFiles[k] = file->second;
            letters[0] = 'r';
            letters[1] = 'g';
            letters[2] = 'b';
        }
        return;
    }
    // This layout has no place for occlusion: a material that has it falls through to separate
    // files. letters[0] stays 0 here.
    if (material.packedLayout == 0 && roughness && metallic && !occlusion && alike(roughness, metallic)) {
        TexturePtr packed = findPackedTexture(metallic->texture, roughness->texture, nullptr, files);
        if (!packed) {
            packed = material.packMetallicRoughness(0, true);
            if (packed)
                for (const auto& s : {metallic->texture, roughness->texture}) files.packedTextures[s] = packed;
        }
        writeUsdTextureFile(packed, ExportMetallicRoughness, folder, prefix, kindFiles, files, metadata);
        auto file = kindFiles.find(ExportMetallicRoughness);
        if (file != kindFiles.end()) {
            kindFiles[ExportRoughness] = kindFiles[ExportMetallic] = file->second;
            letters[1] = 'g';
            letters[2] = 'b';
        }
        return;
    }
    // The order must match letters: index 0 occlusion, 1 roughness, 2 metallic.
    const std::pair<AttributeSlot, std::int32_t> separate[] = {
        {Occlusion, ExportOcclusion}, {Roughness, ExportRoughness}, {Metallic, ExportMetallic}};
    for (std::size_t i = 0; i < 3; ++i) {
        TexturePtr texture = material.getTexture(separate[i].first);
        if (texture && writeUsdTextureFile(texture, separate[i].second, folder, prefix, kindFiles, files, metadata))
            letters[i] = 'r';
    }
}

// Prims are named after the input: for "diffuseColor" the texture is materialPath/diffuseColor_map
// and its transform diffuseColor_map_trafo. Input names must therefore differ within a material,
// or two calls would define the same prim.
UsdShadeShader writeUsdTextureInput(const Material& material, std::int32_t slot, const UsdStageRefPtr& stage,
                                    const UsdShadeShader& surface, const UsdShadeShader& primvarReader,
                                    const SdfValueTypeName& type, const std::string& materialPath, const std::string& input,
                                    const std::string& fileName, const std::string& channel) {
    auto instance = material.getTextureInstance(static_cast<AttributeSlot>(slot));
    const TextureTransform* transform = instance && instance->hasTransform() ? &instance->transform : nullptr;
    // Slots not handled below keep a scale of 1. Normal strength is among them, since
    // writeUsdNormalMapFile already works it into the pixels.
    double scale[4] = {1, 1, 1, 1};
    if (const Material::Value* v = material.findValue(static_cast<AttributeSlot>(slot))) {
        if (slot == BaseColor || slot == Specular) for (int k = 0; k < 4; ++k) scale[k] = (*v)[static_cast<std::size_t>(k)];
        else if (slot == Metallic || slot == Roughness) scale[0] = (*v)[0];
        else if (slot == Emissive) for (int k = 0; k < 3; ++k) scale[k] = (*v)[static_cast<std::size_t>(k)];
    }
    const std::string name = input + "_map";
    // The transform shader, if there is one, goes between the primvar reader and the texture. Both
    // offer an output called "result", so the "st" connection is the same either way.
    UsdShadeShader reader = primvarReader;
    if (transform) {
        UsdShadeShader trafo = UsdShadeShader::Define(stage, SdfPath(materialPath + "/" + name + "_trafo"));
        trafo.CreateIdAttr(VtValue::makeText(VtValue::Kind::String, "UsdTransform2d"));
        trafo.CreateInput(TfToken("in"), SdfValueTypeNames->Float2).ConnectToSource(primvarReader, TfToken("result"));
        // The stored angle is in radians and UsdTransform2d takes degrees: 1.5708 becomes about
        // 90.
        trafo.CreateInput(TfToken("rotation"), SdfValueTypeNames->Float)
            .Set(static_cast<float>(transform->rotation * 180.0 / 3.141592653589793));
        trafo.CreateInput(TfToken("scale"), SdfValueTypeNames->Float2).Set(GfVec2f(transform->scale[0], transform->scale[1]));
        trafo.CreateInput(TfToken("translation"), SdfValueTypeNames->Float2)
            .Set(GfVec2f(transform->offset[0], transform->offset[1]));
        reader = trafo;
    }
    UsdShadeShader texture = UsdShadeShader::Define(stage, SdfPath(materialPath + "/" + name));
    texture.CreateIdAttr(VtValue::makeText(VtValue::Kind::String, "UsdUVTexture"));
    texture.CreateInput(TfToken("st"), SdfValueTypeNames->Float2).ConnectToSource(reader, TfToken("result"));
    // Wrap modes come from the slot's own texture, even if fileName names a packed file. Without a
    // texture the default sampler applies.
    const TextureSampler sampler = instance && instance->texture ? instance->texture->sampler : TextureSampler();
    texture.CreateInput(TfToken("wrapS"), SdfValueTypeNames->Token).Set(TfToken(wrapToken(sampler.wrapS)));
    texture.CreateInput(TfToken("wrapT"), SdfValueTypeNames->Token).Set(TfToken(wrapToken(sampler.wrapT)));
    // Left out when all four are 1, which is the shader's default.
    if (!(scale[0] == 1 && scale[1] == 1 && scale[2] == 1 && scale[3] == 1))
        texture.CreateInput(TfToken("scale"), SdfValueTypeNames->Float4).Set(GfVec4f(scale[0], scale[1], scale[2], scale[3]));
    texture.CreateInput(TfToken("file"), SdfValueTypeNames->Asset).Set(SdfAssetPath(fileName));
    // The output comes into being with the connecting input's type.
    texture.CreateOutput(TfToken(channel), type);
    surface.CreateInput(TfToken(input), type).ConnectToSource(texture, TfToken(channel));
    return texture;
}

} // namespace tsnx
