// The textures of the used materials that become glTF textures, images and
// samplers, with the packed textures glTF and its material extensions read
// several properties from.
#include "gltf/GltfExport.h"
#include "material/ExportTextures.h"
#include "texture/ImageOps.h"
#include "texture/TextureEncoding.h"

namespace tsnx {
namespace {

using TexturePtr = std::shared_ptr<Texture>;

// Source texture -> the packed texture last built from it.
using PackCache = std::map<const Texture*, TexturePtr>;

// The packed texture every present source maps to, or empty.
TexturePtr findPackedTexture(const PackCache& cache, std::initializer_list<TexturePtr> sources) {
    TexturePtr packed;
    for (const TexturePtr& source : sources) {
        if (!source) continue;
        const auto found = cache.find(source.get());
        if (found == cache.end() || (packed && packed != found->second)) return nullptr;
        packed = found->second;
    }
    return packed;
}

template <typename Build>
TexturePtr packedTexture(PackCache& cache, std::initializer_list<TexturePtr> sources, Build build) {
    TexturePtr packed = findPackedTexture(cache, sources);
    if (packed) return packed;
    packed = build();
    if (packed)
        for (const TexturePtr& source : sources)
            if (source) cache[source.get()] = packed;
    return packed;
}

bool isDefaultSampler(const TextureSampler& s) {
    return s.magFilter == -1 && s.minFilter == -1 && s.wrapS == 10497 && s.wrapT == 10497;
}

bool occlusionSharesUVSet(const Material& material) {
    Material::InstancePtr metal = material.getTextureInstance(Metallic);
    if (!metal) metal = material.getTextureInstance(Roughness);
    const Material::InstancePtr occlusion = material.getTextureInstance(Occlusion);
    return metal && occlusion && metal->texCoordSet() == occlusion->texCoordSet();
}

// The image entry the writer makes for a texture under a file name.
GltfImageEntry imageEntry(const TexturePtr& t, const std::string& fileName, std::int32_t kind) {
    GltfImageEntry entry;
    entry.image = t->image;
    entry.kind = kind;
    entry.fileName = fileName;
    // KTX2 by the name's extension: the kind's export format, or the
    // source's own format when the settings keep it.
    const std::size_t dot = fileName.rfind('.');
    entry.ktx = dot != std::string::npos && isKtxTextureFormat(fileName.substr(dot + 1));
    return entry;
}

// Registers texture t of material m under kind k.
void addGltfTexture(GltfTextureTable& table, const TexturePtr& t, std::int32_t m, std::int32_t kind,
                    std::map<const TextureImage*, std::int32_t>& imageIndex) {
    if (!t) return;
    const std::int32_t maxSide = getMaxExportResolution(kind);
    if (maxSide == 0) return;
    std::int32_t index = -1;
    for (std::size_t i = 0; i < table.textures.size(); ++i)
        if (table.textures[i].texture == t) index = std::int32_t(i);
    if (index < 0) {
        if (!t->image) return;
        GltfTextureEntry entry;
        entry.texture = t;
        const auto found = imageIndex.find(t->image.get());
        if (found != imageIndex.end()) {
            entry.image = found->second;
        } else {
            GltfImageEntry image =
                imageEntry(t, Material::getTextureFileName(Material::makeIndexPrefix(std::uint64_t(m)), t, kind), kind);
            if (maxSide > 0) image.image = ImageOps::limitImageSide(t->image, std::uint64_t(maxSide));
            table.images.push_back(image);
            entry.image = std::int32_t(table.images.size() - 1);
            // A shrunk copy is this kind's own; only unchanged images are shared.
            if (image.image == t->image) imageIndex.emplace(t->image.get(), entry.image);
        }
        if (!isDefaultSampler(t->sampler)) {
            for (std::size_t i = 0; i < table.samplers.size() && entry.sampler < 0; ++i)
                if (table.samplers[i] == t->sampler && table.samplers[i].name == t->sampler.name) entry.sampler = std::int32_t(i);
            if (entry.sampler < 0) {
                table.samplers.push_back(t->sampler);
                entry.sampler = std::int32_t(table.samplers.size() - 1);
            }
        }
        table.textures.push_back(entry);
        index = std::int32_t(table.textures.size() - 1);
    }
    table.textureLookup[m][kind] = index;
}

// Whether the writer stores the image at its own size: no side limit for
// the kind, or a limit the image is within.
bool withinExportSide(TextureImage& image, std::int32_t kind) {
    const std::int32_t maxSide = getMaxExportResolution(kind);
    return maxSide < 0 || (maxSide > 0 && image.width() <= std::uint64_t(maxSide) && image.height() <= std::uint64_t(maxSide));
}

} // namespace

std::int32_t GltfTextureTable::lookup(std::int32_t material, std::int32_t kind) const {
    const auto forMaterial = textureLookup.find(material);
    if (forMaterial == textureLookup.end()) return -1;
    const auto found = forMaterial->second.find(kind);
    return found == forMaterial->second.end() ? -1 : found->second;
}

void collectGltfTextures(Asset& asset, const std::vector<std::int32_t>& materials, GltfTextureTable& table) {
    std::map<const TextureImage*, std::int32_t> imageIndex;
    PackCache metallicCache, specGlossCache, clearcoatCache, sheenSpecularCache;
    for (std::int32_t m : materials) {
        const Material& material = *asset.materials[std::size_t(m)];
        if (anyTextureTransform(material.textures)) table.anyTransform = true;
        const auto add = [&](const TexturePtr& t, std::int32_t kind) { addGltfTexture(table, t, m, kind, imageIndex); };
        const auto slot = [&](AttributeSlot s) { return material.getTexture(s); };

        add(slot(BaseColor), ExportBaseColor);
        add(material.getNormalMapTexture(), ExportNormal);
        add(slot(Emissive), ExportEmissive);
        add(slot(Diffuse), ExportDiffuse);

        const TexturePtr tm = slot(Metallic), tr = slot(Roughness), to = slot(Occlusion);
        if (material.packedLayout == Material::OcclusionRoughnessMetallic && tm && tr && to && occlusionSharesUVSet(material)) {
            add(packedTexture(metallicCache, {tm, tr, to},
                              [&] { return material.packMetallicRoughness(Material::OcclusionRoughnessMetallic, true); }),
                ExportOcclusionRoughnessMetallic);
        } else {
            if (tm || tr)
                add(packedTexture(metallicCache, {tm, tr},
                                  [&] { return material.packMetallicRoughness(Material::MetallicRoughness, true); }),
                    ExportMetallicRoughness);
            add(to, ExportOcclusion);
        }

        if (slot(Specular) || slot(Glossiness))
            add(packedTexture(specGlossCache, {slot(Specular), slot(Glossiness)},
                              [&] { return material.packSpecularGlossiness(true); }),
                ExportSpecularGlossiness);
        if (slot(Clearcoat) || slot(ClearcoatRoughness))
            add(packedTexture(clearcoatCache, {slot(Clearcoat), slot(ClearcoatRoughness)},
                              [&] { return material.packClearcoat(true); }),
                ExportClearcoatPacked);
        add(slot(ClearcoatNormal), ExportClearcoatNormal);
        add(slot(Transmission), ExportTransmission);
        // Sheen and specular pack only when both of their textures are present.
        const auto pair = [&](AttributeSlot a, AttributeSlot b, std::int32_t kind, auto build) {
            const TexturePtr ta = slot(a), tb = slot(b);
            if (ta && tb) add(packedTexture(sheenSpecularCache, {ta, tb}, build), kind);
            else add(ta ? ta : tb, kind);
        };
        pair(SheenColor, SheenRoughness, ExportSheenColorRoughness, [&] { return material.packSheen(true); });
        pair(SpecularColor, SpecularValue, ExportSpecularColorValue, [&] { return material.packSpecular(true); });
        add(slot(Thickness), ExportThickness);
    }
}

std::uint64_t estimateTextureExportSizes(const Asset& asset, TextureSizeMap& sizes) {
    std::vector<std::int32_t> used;
    asset.collectUsedMaterialIndices(used);
    for (std::int32_t m : used) {
        if (!asset.materials[std::size_t(m)]) continue;
        const Material& material = *asset.materials[std::size_t(m)];
        for (std::int32_t s = 0; s < kAttributeSlotCount; ++s) {
            const TexturePtr t = material.getTexture(AttributeSlot(s));
            if (!t || sizes.count(t)) continue;
            const std::int32_t kind = getExportTextureKind(s);
            // The name first: it must not depend on the decode below.
            const std::string fileName = Material::getTextureFileName(Material::makeIndexPrefix(std::uint64_t(m)), t, kind);
            if (!t->image) {
                sizes[t] = 0;
                continue;
            }
            // Source bytes the writer stores as they are count as they are:
            // a new encoding of the decoded pixels differs (a JPEG encoded
            // again from its own decoded pixels comes out smaller).
            const std::uint64_t reused = withinExportSide(*t->image, kind) ? reusedSourceSize(imageEntry(t, fileName, kind)) : 0;
            sizes[t] = reused > 0 ? reused : TextureIO::estimateEncodedSize(fileName, t->image->image(), kind);
        }
    }
    std::uint64_t total = 0;
    for (const auto& [texture, size] : sizes) total += size;
    return total;
}

std::uint64_t estimateTextureExportSize(const Asset& asset) {
    TextureSizeMap sizes;
    return estimateTextureExportSizes(asset, sizes);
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
        samplers.push_back(picojson::value(std::move(out)));
    }
    picojson::array& textures = state.array("textures");
    for (const GltfTextureEntry& entry : table.textures) {
        picojson::object out;
        if (entry.sampler >= 0) out["sampler"] = picojson::value(double(entry.sampler));
        if (table.images[std::size_t(entry.image)].ktx) {
            picojson::object basisu;
            basisu["source"] = picojson::value(double(entry.image));
            picojson::object ext;
            ext["KHR_texture_basisu"] = picojson::value(std::move(basisu));
            out["extensions"] = picojson::value(std::move(ext));
        } else {
            out["source"] = picojson::value(double(entry.image));
        }
        textures.push_back(picojson::value(std::move(out)));
    }
}

} // namespace tsnx
