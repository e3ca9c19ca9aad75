// Materials, textures, samplers and images of a glTF export.
#include "gltf/ExportMetadata.h"
#include "gltf/GltfExport.h"
#include "material/ExportTextures.h"
#include "settings/Logging.h"
#include "texture/Ktx2Encoding.h"
#include "texture/TextureEncoding.h"
#include "texture/TextureWriting.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <iterator>

namespace tsnx {
namespace {

// The export kinds a material's glTF textures come from.
std::vector<std::int32_t> materialKinds(const Material& m) {
    std::vector<std::int32_t> kinds{ExportBaseColor, ExportEmissive, ExportNormal};
    if (m.packedLayout == Material::OcclusionRoughnessMetallic) {
        kinds.push_back(ExportOcclusionRoughnessMetallic);
    } else {
        kinds.push_back(ExportMetallicRoughness);
        kinds.push_back(ExportOcclusion);
    }
    return kinds;
}

bool sameSampler(const TextureSampler& a, const TextureSampler& b) { return a == b && a.name == b.name; }

std::string extensionWord(const std::string& fileName) {
    std::string ext = boost::filesystem::path(fileName).extension().string();
    return ext.empty() ? ext : ext.substr(1);
}

picojson::object textureReference(std::int32_t texture, const TextureInstance& instance) {
    picojson::object ref;
    ref["index"] = picojson::value(double(texture));
    if (instance.ownTexCoordSet() > 0) ref["texCoord"] = picojson::value(double(instance.ownTexCoordSet()));
    if (instance.hasTransform()) {
        const TextureTransform& t = instance.transform;
        picojson::object transform;
        if (t.offset[0] != 0 || t.offset[1] != 0) transform["offset"] = jsonArray(t.offset, 2, "texture transform");
        if (t.rotation != 0) transform["rotation"] = jsonNumber(t.rotation, "texture transform");
        if (t.scale[0] != 1 || t.scale[1] != 1) transform["scale"] = jsonArray(t.scale, 2, "texture transform");
        if (t.texCoord >= 0) transform["texCoord"] = picojson::value(double(t.texCoord));
        picojson::object ext;
        ext["KHR_texture_transform"] = picojson::value(transform);
        ref["extensions"] = picojson::value(ext);
    }
    return ref;
}

// The encoded bytes of an image for a GLB: its own source bytes or file
// when they hold the wanted format, else a new encoding.
bool encodedImage(const GltfImageEntry& entry, std::vector<std::uint8_t>& bytes, std::string& mimeType) {
    TextureImage& image = *entry.image;
    const std::string wanted = extensionWord(entry.fileName);
    const TextureImage::ImageSource& source = image.source;
    if (!entry.ktx && source.coversChannels(TextureImage::formatMask(image.pixelFormat()))) {
        const std::string word = TextureIO::normalizeFormatWord(source.format);
        if (source.kind == TextureImage::ImageSource::Memory && source.data && !source.data->empty() &&
            (word == "png" || word == "jpg") && TextureIO::normalizeFormatWord(wanted) == word) {
            bytes = *source.data;
            mimeType = textureMimeType(word);
            return true;
        }
        if (source.kind == TextureImage::ImageSource::File && !source.path.empty()) {
            const std::string fileWord = TextureIO::normalizeFormatWord(extensionWord(source.path));
            if ((fileWord == "png" || fileWord == "jpg") && TextureIO::normalizeFormatWord(wanted) == fileWord) {
                std::ifstream in(source.path, std::ios::binary);
                if (in) {
                    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                    if (!bytes.empty()) {
                        mimeType = textureMimeType(fileWord);
                        return true;
                    }
                }
                logWarning(1) << "Could not read file '" << source.path << ". Using version from memory instead." << std::endl;
            }
        }
    }
    if (!image.load()) return false;
    if (entry.ktx) {
        mimeType = "image/ktx2";
        return TextureIO::encodeKtx2ToBuffer(bytes, image.image(), entry.kind, isKtxBasisUastcFormat(entry.kind), false);
    }
    if (TextureIO::normalizeFormatWord(wanted) == "jpg") {
        mimeType = "image/jpeg";
        return TextureIO::encodeJpegToBuffer(bytes, image.image(), entry.kind, -1, true);
    }
    mimeType = "image/png";
    return TextureIO::encodePngToBuffer(bytes, image.image(), entry.kind, true);
}

} // namespace

void collectGltfTextures(Asset& asset, const std::vector<std::int32_t>& materials, GltfTextureTable& table) {
    std::map<const TextureImage*, std::int32_t> imageIndex;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> textureIndex;
    for (std::int32_t m : materials) {
        const Material& material = *asset.materials[std::size_t(m)];
        for (std::int32_t kind : materialKinds(material)) {
            const auto instance = material.getExportTextureInstance(kind);
            if (!instance || !instance->texture || !instance->texture->image) continue;
            if (instance->hasTransform()) table.anyTransform = true;
            const auto& image = instance->texture->image;
            auto found = imageIndex.find(image.get());
            if (found == imageIndex.end()) {
                GltfImageEntry entry;
                entry.image = image;
                entry.kind = kind;
                entry.ktx = isKtxTextureFormat(getExportFormat(kind));
                entry.fileName = Material::getTextureFileName(Material::makeIndexPrefix(std::uint64_t(m)), instance->texture, kind);
                table.images.push_back(entry);
                found = imageIndex.emplace(image.get(), std::int32_t(table.images.size() - 1)).first;
            }
            std::int32_t sampler = -1;
            const TextureSampler& s = instance->texture->sampler;
            if (s.magFilter != -1 || s.minFilter != -1 || s.wrapS != 10497 || s.wrapT != 10497 || !s.name.empty()) {
                for (std::size_t i = 0; i < table.samplers.size(); ++i)
                    if (sameSampler(table.samplers[i], s)) sampler = std::int32_t(i);
                if (sampler < 0) {
                    table.samplers.push_back(s);
                    sampler = std::int32_t(table.samplers.size() - 1);
                }
            }
            const auto key = std::make_pair(sampler, found->second);
            auto texture = textureIndex.find(key);
            if (texture == textureIndex.end()) {
                table.textures.push_back(key);
                texture = textureIndex.emplace(key, std::int32_t(table.textures.size() - 1)).first;
            }
            table.textureLookup[m][kind] = texture->second;
            table.instanceLookup[m][kind] = instance;
        }
    }
}

void writeGltfTextureEntries(const GltfTextureTable& table, GltfExportState& state) {
    picojson::array& samplers = state.array("samplers");
    for (const TextureSampler& s : table.samplers) {
        picojson::object out;
        if (s.magFilter != -1) out["magFilter"] = picojson::value(double(s.magFilter));
        if (s.minFilter != -1) out["minFilter"] = picojson::value(double(s.minFilter));
        if (s.wrapS != -1 && s.wrapS != 10497) out["wrapS"] = picojson::value(double(s.wrapS));
        if (s.wrapT != -1 && s.wrapT != 10497) out["wrapT"] = picojson::value(double(s.wrapT));
        if (!s.name.empty()) out["name"] = picojson::value(s.name);
        samplers.push_back(picojson::value(out));
    }
    picojson::array& textures = state.array("textures");
    for (const auto& [sampler, image] : table.textures) {
        picojson::object out;
        if (sampler >= 0) out["sampler"] = picojson::value(double(sampler));
        if (table.images[std::size_t(image)].ktx) {
            picojson::object basisu;
            basisu["source"] = picojson::value(double(image));
            picojson::object ext;
            ext["KHR_texture_basisu"] = picojson::value(basisu);
            out["extensions"] = picojson::value(ext);
        } else {
            out["source"] = picojson::value(double(image));
        }
        textures.push_back(picojson::value(out));
    }
}

void writeGltfMaterial(const Material& material, std::int32_t index, const GltfTextureTable& table, bool unlit,
                       GltfExportState& state) {
    const auto lookup = table.textureLookup.find(index);
    const auto instances = table.instanceLookup.find(index);
    const auto reference = [&](std::int32_t kind, picojson::object& into, const char* member) -> picojson::object* {
        if (lookup == table.textureLookup.end()) return nullptr;
        const auto texture = lookup->second.find(kind);
        if (texture == lookup->second.end()) return nullptr;
        into[member] = picojson::value(textureReference(texture->second, *instances->second.at(kind)));
        return &into[member].get<picojson::object>();
    };
    const auto value = [&](AttributeSlot slot) {
        const Material::Value* v = material.findValue(slot);
        return v ? *v : Material::defaultValue(slot);
    };
    picojson::object out;
    if (!material.name.empty()) out["name"] = picojson::value(material.name);
    picojson::object pbr;
    const Material::Value base = value(BaseColor);
    if (!(base == Material::Value{1, 1, 1, 1})) pbr["baseColorFactor"] = jsonArray(base.data(), 4, "material colour");
    const double metallic = value(Metallic)[0], roughness = value(Roughness)[0];
    if (metallic != 1) pbr["metallicFactor"] = jsonNumber(metallic, "material factor");
    if (roughness != 1) pbr["roughnessFactor"] = jsonNumber(roughness, "material factor");
    reference(ExportBaseColor, pbr, "baseColorTexture");
    if (!reference(ExportOcclusionRoughnessMetallic, pbr, "metallicRoughnessTexture")) reference(ExportMetallicRoughness, pbr, "metallicRoughnessTexture");
    if (!pbr.empty()) out["pbrMetallicRoughness"] = picojson::value(pbr);
    if (picojson::object* normal = reference(ExportNormal, out, "normalTexture")) {
        const Material::Value* scale = material.findValue(TSNormal);
        if (scale && (*scale)[3] != 1) (*normal)["scale"] = jsonNumber((*scale)[3], "normal scale");
    }
    if (!reference(ExportOcclusion, out, "occlusionTexture") && material.packedLayout == Material::OcclusionRoughnessMetallic)
        reference(ExportOcclusionRoughnessMetallic, out, "occlusionTexture");
    reference(ExportEmissive, out, "emissiveTexture");
    const Material::Value emissive = value(Emissive);
    if (emissive[0] != 0 || emissive[1] != 0 || emissive[2] != 0) out["emissiveFactor"] = jsonArray(emissive.data(), 3, "material colour");
    if (material.alphaMode == Material::Mask) {
        out["alphaMode"] = picojson::value(std::string("MASK"));
        out["alphaCutoff"] = jsonNumber(material.alphaCutoff, "alpha cutoff");
    } else if (material.alphaMode == Material::Blend) {
        out["alphaMode"] = picojson::value(std::string("BLEND"));
    }
    if (material.doubleSided) out["doubleSided"] = picojson::value(true);
    if (unlit || material.unlit) {
        picojson::object ext;
        ext["KHR_materials_unlit"] = picojson::value(picojson::object());
        out["extensions"] = picojson::value(ext);
    }
    state.array("materials").push_back(picojson::value(out));
}

bool writeGltfImages(const GltfTextureTable& table, bool binary, const std::string& directory, GltfExportState& state,
                     ExportMetadata* metadata) {
    picojson::array& images = state.array("images");
    for (const GltfImageEntry& entry : table.images) {
        picojson::object out;
        ExportImageInfo info;
        info.path = entry.fileName;
        info.kind = entry.kind;
        info.width = std::uint32_t(entry.image->width());
        info.height = std::uint32_t(entry.image->height());
        info.channels = entry.image->numChannels();
        if (binary) {
            std::vector<std::uint8_t> bytes;
            std::string mimeType;
            if (!encodedImage(entry, bytes, mimeType) || bytes.empty()) {
                logError(1) << "Cannot write GLB: texture image \"" << entry.fileName << "\" could not be encoded." << std::endl;
                return false;
            }
            out["bufferView"] = picojson::value(double(state.addBufferView(bytes.data(), bytes.size(), 0)));
            out["mimeType"] = picojson::value(mimeType);
            info.mimeType = mimeType;
            info.compressedByteSize = bytes.size();
        } else {
            TextureIO::WrittenImageInfo written;
            if (!TextureIO::exportTextureImage(directory, entry.fileName, entry.image, entry.kind, &written, true, !entry.ktx))
                logWarning(1) << "Texture file \"" << entry.fileName << "\" could not be written." << std::endl;
            out["uri"] = picojson::value(encodeUri(entry.fileName));
            info.mimeType = textureMimeType(extensionWord(entry.fileName));
            info.compressedByteSize = written.storedSize;
        }
        if (metadata) metadata->images.push_back(info);
        images.push_back(picojson::value(out));
    }
    return true;
}

} // namespace tsnx
