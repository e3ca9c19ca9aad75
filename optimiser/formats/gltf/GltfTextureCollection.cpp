// The textures of the used materials that become glTF textures, images and
// samplers, with the packed textures glTF and its material extensions read
// several properties from.
#include "gltf/GltfExport.h"
#include "material/ExportTextures.h"
#include "texture/ImageOps.h"
#include "texture/TextureEncoding.h"

#include <algorithm>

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

// Adds the present sources not yet in the list, in their order.
void addSources(std::vector<TexturePtr>& list, std::initializer_list<TexturePtr> sources) {
    for (const TexturePtr& source : sources)
        if (source && std::find(list.begin(), list.end(), source) == list.end()) list.push_back(source);
}

// Registers texture t of material m under kind k; sources are the material's
// slot textures t is made from (t itself when it is not a packing).
void addGltfTexture(GltfTextureTable& table, const TexturePtr& t, std::initializer_list<TexturePtr> sources,
                    std::int32_t m, std::int32_t kind, std::map<const TextureImage*, std::int32_t>& imageIndex) {
    if (!t) return;
    const std::int32_t maxSide = getMaxExportResolution(kind);
    if (maxSide == 0) return;
    std::int32_t index = -1;
    for (std::size_t i = 0; i < table.textures.size(); ++i)
        if (table.textures[i].texture == t) index = std::int32_t(i);
    if (index >= 0) addSources(table.textures[std::size_t(index)].sources, sources);
    if (index < 0) {
        if (!t->image) return;
        GltfTextureEntry entry;
        entry.texture = t;
        addSources(entry.sources, sources);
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

// The textures of the source asset each image of the table is made from,
// in the order the collection met them. The prepared asset shares its
// textures with the source; a texture its preparation made anew (a copy
// without the packed source, a converted material's map) belongs to the
// source material's texture in the same slot, or else to all textures of
// that material. An image nothing in the source accounts for keeps its own
// texture, so that its bytes still count once.
std::vector<std::vector<TexturePtr>> imageOwners(const GltfTextureTable& table, const Asset& prepared, const Asset& source) {
    std::map<const Texture*, std::vector<TexturePtr>> origin;
    for (const auto& material : source.materials) {
        if (!material) continue;
        for (const auto& [slot, instance] : material->textures)
            if (instance && instance->texture) origin[instance->texture.get()] = {instance->texture};
    }
    for (std::size_t m = 0; m < prepared.materials.size() && m < source.materials.size(); ++m) {
        if (!prepared.materials[m] || !source.materials[m]) continue;
        const Material& own = *source.materials[m];
        for (const auto& [slot, instance] : prepared.materials[m]->textures) {
            if (!instance || !instance->texture || origin.count(instance->texture.get())) continue;
            std::vector<TexturePtr>& owners = origin[instance->texture.get()];
            if (const TexturePtr same = own.getTexture(slot)) {
                owners.push_back(same);
                continue;
            }
            for (const auto& [ownSlot, ownInstance] : own.textures)
                if (ownInstance && ownInstance->texture) addSources(owners, {ownInstance->texture});
        }
    }
    std::vector<std::vector<TexturePtr>> owners(table.images.size());
    for (const GltfTextureEntry& entry : table.textures) {
        std::vector<TexturePtr>& list = owners[std::size_t(entry.image)];
        for (const TexturePtr& texture : entry.sources) {
            const auto found = origin.find(texture.get());
            if (found == origin.end()) continue;
            for (const TexturePtr& owner : found->second) addSources(list, {owner});
        }
    }
    for (const GltfTextureEntry& entry : table.textures)
        if (owners[std::size_t(entry.image)].empty()) owners[std::size_t(entry.image)].push_back(entry.texture);
    return owners;
}

// For each image the lowest index of the images it is linked to through
// shared owners.
std::vector<std::size_t> connectedImages(const std::vector<std::vector<TexturePtr>>& owners) {
    std::vector<std::size_t> parent(owners.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = i;
    const auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    std::map<const Texture*, std::size_t> firstImage;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        for (const TexturePtr& owner : owners[i]) {
            const auto [found, added] = firstImage.emplace(owner.get(), i);
            if (added) continue;
            const std::size_t a = root(found->second), b = root(i);
            parent[std::max(a, b)] = std::min(a, b);
        }
    }
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = root(i);
    return parent;
}

// The bytes the writer stores for an image: its source bytes when it keeps
// them (a new encoding of decoded pixels differs: a JPEG encoded again from
// its own pixels comes out smaller), else the encoding of its pixels.
std::uint64_t encodedImageSize(const GltfImageEntry& entry) {
    if (!entry.image) return 0;
    const std::uint64_t reused = reusedSourceSize(entry);
    if (reused > 0) return reused;
    return TextureIO::estimateEncodedSize(entry.fileName, entry.image->image(), entry.kind);
}

// Adds an image's bytes to its owners by their pixel counts (equal parts
// when none has pixels), so that the owners' bytes per pixel are the
// image's. The parts are whole bytes and add up to bytes exactly.
void apportion(std::uint64_t bytes, const std::vector<TexturePtr>& owners, std::map<TexturePtr, std::uint64_t>& sizes) {
    std::vector<unsigned __int128> weights;
    unsigned __int128 sum = 0;
    for (const TexturePtr& owner : owners) {
        const unsigned __int128 pixels =
            owner && owner->image ? static_cast<unsigned __int128>(owner->image->width()) * owner->image->height() : 0;
        weights.push_back(pixels);
        sum += pixels;
    }
    if (sum == 0) {
        for (auto& weight : weights) weight = 1;
        sum = weights.size();
    }
    unsigned __int128 running = 0;
    std::uint64_t given = 0;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        running += weights[i];
        const std::uint64_t upTo = std::uint64_t(running * bytes / sum);
        sizes[owners[i]] += upTo - given;
        given = upTo;
    }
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
        const auto add = [&](const TexturePtr& t, std::int32_t kind) { addGltfTexture(table, t, {t}, m, kind, imageIndex); };
        const auto addPacked = [&](const TexturePtr& t, std::initializer_list<TexturePtr> sources, std::int32_t kind) {
            addGltfTexture(table, t, sources, m, kind, imageIndex);
        };
        const auto slot = [&](AttributeSlot s) { return material.getTexture(s); };

        add(slot(BaseColor), ExportBaseColor);
        add(material.getNormalMapTexture(), ExportNormal);
        add(slot(Emissive), ExportEmissive);
        add(slot(Diffuse), ExportDiffuse);

        const TexturePtr tm = slot(Metallic), tr = slot(Roughness), to = slot(Occlusion);
        if (material.packedLayout == Material::OcclusionRoughnessMetallic && tm && tr && to && occlusionSharesUVSet(material)) {
            addPacked(packedTexture(metallicCache, {tm, tr, to},
                                    [&] { return material.packMetallicRoughness(Material::OcclusionRoughnessMetallic, true); }),
                      {tm, tr, to}, ExportOcclusionRoughnessMetallic);
        } else {
            if (tm || tr)
                addPacked(packedTexture(metallicCache, {tm, tr},
                                        [&] { return material.packMetallicRoughness(Material::MetallicRoughness, true); }),
                          {tm, tr}, ExportMetallicRoughness);
            add(to, ExportOcclusion);
        }

        const TexturePtr ts = slot(Specular), tg = slot(Glossiness);
        if (ts || tg)
            addPacked(packedTexture(specGlossCache, {ts, tg}, [&] { return material.packSpecularGlossiness(true); }),
                      {ts, tg}, ExportSpecularGlossiness);
        const TexturePtr tc = slot(Clearcoat), tcr = slot(ClearcoatRoughness);
        if (tc || tcr)
            addPacked(packedTexture(clearcoatCache, {tc, tcr}, [&] { return material.packClearcoat(true); }), {tc, tcr},
                      ExportClearcoatPacked);
        add(slot(ClearcoatNormal), ExportClearcoatNormal);
        add(slot(Transmission), ExportTransmission);
        // Sheen and specular pack only when both of their textures are present.
        const auto pair = [&](AttributeSlot a, AttributeSlot b, std::int32_t kind, auto build) {
            const TexturePtr ta = slot(a), tb = slot(b);
            if (ta && tb) addPacked(packedTexture(sheenSpecularCache, {ta, tb}, build), {ta, tb}, kind);
            else add(ta ? ta : tb, kind);
        };
        pair(SheenColor, SheenRoughness, ExportSheenColorRoughness, [&] { return material.packSheen(true); });
        pair(SpecularColor, SpecularValue, ExportSpecularColorValue, [&] { return material.packSpecular(true); });
        add(slot(Thickness), ExportThickness);
    }
}

namespace {

// The estimate on an asset prepared from source by prepareGltfExport.
std::uint64_t estimatePreparedTextureExportSizes(PreparedGltfAsset& prepared, const Asset& source, TextureSizeMap& sizes) {
    // Every slot texture of the source's used materials has an entry; those
    // the writer stores no image for keep 0.
    std::vector<std::int32_t> sourceUsed;
    source.collectUsedMaterialIndices(sourceUsed);
    for (std::int32_t m : sourceUsed) {
        if (!source.materials[std::size_t(m)]) continue;
        for (std::int32_t s = 0; s < kAttributeSlotCount; ++s)
            if (const TexturePtr t = source.materials[std::size_t(m)]->getTexture(AttributeSlot(s))) sizes.emplace(t, 0);
    }

    GltfTextureTable table;
    if (prepared.texturesOk) {
        std::vector<std::int32_t> used;
        prepared.asset.collectUsedMaterialIndices(used);
        collectGltfTextures(prepared.asset, used, table);
    }
    const std::vector<std::vector<TexturePtr>> owners = imageOwners(table, prepared.asset, source);
    const std::vector<std::size_t> component = connectedImages(owners);

    // A group of images whose owners all have a size already keeps those
    // sizes; any other group is measured and its owners' sizes replaced.
    std::vector<bool> measure(owners.size(), false);
    for (std::size_t i = 0; i < owners.size(); ++i) {
        for (const TexturePtr& owner : owners[i]) {
            const auto known = sizes.find(owner);
            if (known == sizes.end() || known->second == 0) measure[component[i]] = true;
        }
    }
    std::map<TexturePtr, std::uint64_t> measured;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        if (!measure[component[i]]) continue;
        for (const TexturePtr& owner : owners[i]) measured.emplace(owner, 0);
        apportion(encodedImageSize(table.images[i]), owners[i], measured);
    }
    for (const auto& [owner, bytes] : measured) sizes[owner] = bytes;

    std::uint64_t total = 0;
    for (const auto& [texture, size] : sizes) total += size;
    return total;
}

} // namespace

std::uint64_t estimateTextureExportSizes(const Asset& asset, TextureSizeMap& sizes) {
    PreparedGltfAsset prepared;
    // An asset the writer cannot prepare gets no file, so no texture bytes.
    // The faces keep their order: which images the writer stores does not
    // depend on it.
    if (!prepareGltfExport(asset, true, prepared, false)) prepared.texturesOk = false;
    return estimatePreparedTextureExportSizes(prepared, asset, sizes);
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
