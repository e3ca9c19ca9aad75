/*
 * Building blocks for compacting an asset: splitting and flattening its meshes, swapping uniform
 * textures for plain material values, cleaning meshes, dropping small features, and decimating
 * with timing. They edit the given asset in place and take their modes and thresholds from the
 * global settings store. Because of that, a guard object that switches preservation settings off
 * also changes what steps run during its lifetime will read. Flat-texture results are shared
 * between materials through a cache keyed by image, which lives for one pass over the asset.
 */
#include "operations/CompactionSteps.h"

#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "operations/SettingGuards.h"
#include "operations/SmallFeatureRemoval.h"
#include "settings/Logging.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/TextureImage.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <set>

namespace tsnx {
namespace {

// Constructor and destructor of PreservationSettingsOff pair entry i with saved_[i], so the array
// length, the loop bounds and saved_ must change together.
constexpr int kPreservationIds[4] = {BoolSettingId::DecimationPreserveTiledUVs, BoolSettingId::DecimationPreserveUVs,
                                     BoolSettingId::DecimationPreserveMaterialBorders,
                                     BoolSettingId::DecimationPreserveTopology};

std::string asciiLower(std::string text) {
    // The unsigned char cast is needed because std::tolower is undefined for negative values other
    // than EOF, which a signed char holding a non-ASCII byte would produce.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The threshold setting of a slot and whether its colour channels are
// gamma-decoded; -1 for slots without one.
int flatThresholdSetting(int slot, bool& gamma) {
    // Set first, so that the flag is defined for slots that return -1 too.
    gamma = false;
    switch (slot) {
    case BaseColor:
    case Diffuse: gamma = true; return IntSettingId::CompactBaseColorFlatTexThreshold;
    case Metallic: return IntSettingId::CompactMetallicFlatTexThreshold;
    case Roughness:
    case Glossiness: return IntSettingId::CompactRoughnessFlatTexThreshold;
    case Emissive: gamma = true; return IntSettingId::CompactEmissiveFlatTexThreshold;
    case Occlusion: return IntSettingId::CompactOcclusionFlatTexThreshold;
    case Displacement: return IntSettingId::CompactDisplacementFlatTexThreshold;
    case Specular: gamma = true; return IntSettingId::CompactSpecularFlatTexThreshold;
    default: return -1;
    }
}

std::int32_t clampedThreshold(int id) {
    // A slot without a setting gets 0, which callers treat as "do not test". The cap is the
    // largest 8-bit channel value. Negative settings pass through, so callers must check the sign
    // before converting to unsigned.
    return id < 0 ? 0 : std::min<std::int32_t>(getIntSetting(id)->value, 255);
}

} // namespace

// All four values are saved before the first one is switched off. The settings are global, so
// other code reading them sees false too while this object lives.
PreservationSettingsOff::PreservationSettingsOff() {
    for (int i = 0; i < 4; ++i) saved_[i] = getBoolSetting(kPreservationIds[i])->value;
    for (int id : kPreservationIds) setBoolSetting(id, false);
}

// Running in the destructor restores the saved values on early returns and during exception
// unwinding as well. Changes made to these four settings in between are overwritten.
PreservationSettingsOff::~PreservationSettingsOff() {
    for (int i = 0; i < 4; ++i) setBoolSetting(kPreservationIds[i], saved_[i]);
}

// The mode is matched without regard to case. Text that matches no mode leaves split at 0, so the
// meshes are not split but still flattened. "auto" reads DecimationPreserveUVs at this moment:
// while PreservationSettingsOff holds it at false, "auto" means a split by opacity.
tsn::Status applySplitMode(Asset& asset) {
    const std::string mode = asciiLower(getStringSetting(StringSettingId::CompactSplitMode)->value);
    std::int32_t split = 0;
    if (mode == "byopacity")
        split = 1;
    else if (mode == "bymaterial")
        split = 2;
    else if (mode == "auto")
        split = getBoolSetting(BoolSettingId::DecimationPreserveUVs)->value ? 2 : 1;
    if (split != 0) asset.splitMeshesByMaterialGroups(split);
    FlattenOptions options;
    options.force = false;
    options.tiledUVs = true;
    return flattenAsset(asset, "auto", options);
}

void replaceFlatTexture(Material& material, const TextureImage& image, int slot, FlatColorCache& cache) {
    bool gamma = false;
    const std::int32_t threshold = clampedThreshold(flatThresholdSetting(slot, gamma));
    Material::Value color{};
    const auto cached = cache.find(&image);
    if (cached != cache.end()) {
        color = cached->second;
    } else {
        // A threshold of 0 or less turns detection off, and returning here also keeps a negative
        // number out of the unsigned cast below.
        if (threshold <= 0)
            return;
        std::uint64_t channels = 0;
        std::uint8_t r = 0, g = 0, b = 0, a = 0;
        if (!ImageOps::isFlatColor(image.imageNoLoad(), std::uint32_t(threshold), channels, r, g, b, a))
            return;
        if (channels == 4)
            color = {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
        else if (channels == 3)
            color = {r / 255.0, g / 255.0, b / 255.0, 1.0};
        else if (channels == 1)
            color = {r / 255.0, 0.0, 0.0, 1.0};
        // Colour channels are decoded with a 2.2 power, while alpha stays linear. A byte of 128
        // gives 128/255 = 0.502, then about 0.22.
        if (gamma)
            for (int c = 0; c < 3; ++c) color[c] = std::pow(color[c], 2.2);
        // Stored before the material's own value is multiplied in, so that another material
        // sharing the image can apply its own factor to the same colour.
        cache[&image] = color;
    }
    material.removeTexture(AttributeSlot(slot));
    // An existing value acts as a factor on the texture, so the product keeps the combined result:
    // a decoded 0.22 with a factor of 0.5 is stored as 0.11. Without an existing value the texture
    // colour is stored as it is.
    if (const Material::Value* own = material.findValue(AttributeSlot(slot)))
        for (int c = 0; c < 4; ++c) color[c] *= (*own)[c];
    material.setValue(AttributeSlot(slot), color);
}

void removeFlatTextures(Asset& asset) {
    logInfo(3) << "Removing flat textures." << std::endl;
    std::vector<std::int32_t> textured;
    asset.texturedMaterialIndices(textured);
    FlatColorCache cache;
    std::set<const TextureImage*> flatNormals;
    for (std::int32_t index : textured) {
        Material& material = asset.getMaterial(index);
        for (int slot = 0; slot < kAttributeSlotCount; ++slot) {
            const Material::TexturePtr texture = material.getTexture(AttributeSlot(slot));
            if (!texture || !texture->image)
                continue;
            // Pending pixels are made, files are not read: an image that was
            // never decoded is never flat.
            const TextureImage& image = *texture->image;
            // Normal slots only lose their texture. No value is written in its place, so the r, g,
            // b and a filled in below go unused. Images found flat are remembered, which spares
            // materials sharing them a second pixel test.
            if (slot == TSNormal || slot == OSNormal) {
                if (flatNormals.count(&image)) {
                    material.removeTexture(AttributeSlot(slot));
                    continue;
                }
                const std::int32_t threshold = clampedThreshold(IntSettingId::CompactNormalsFlatTexThreshold);
                std::uint64_t channels = 0;
                std::uint8_t r, g, b, a;
                if (threshold >= 1 &&
                    ImageOps::isFlatColor(image.imageNoLoad(), std::uint32_t(threshold), channels, r, g, b, a)) {
                    flatNormals.insert(&image);
                    material.removeTexture(AttributeSlot(slot));
                }
                continue;
            }
            replaceFlatTexture(material, image, slot, cache);
        }
    }
}

std::vector<bool> keptUVMeshes(const Asset& asset) {
    std::vector<bool> bits;
    asset.markTiledUVMeshes(bits, true);
    // Guarantees one entry per mesh, as cleanupMeshesForCompact indexes the result by mesh number.
    // Entries added here are false.
    bits.resize(asset.meshes.size(), false);
    return bits;
}

// The flags are computed for the whole asset before the first mesh is changed, so cleaning one
// mesh cannot affect the decision for another.
void cleanupMeshesForCompact(Asset& asset) {
    const std::vector<bool> kept = keptUVMeshes(asset);
    for (std::size_t m = 0; m < asset.meshes.size(); ++m) asset.meshes[m]->cleanupForCompact(kept[m]);
}

// An empty setting skips the step, and one that cannot be parsed logs a warning and leaves the
// asset untouched. The cleaned flag is only ever set to true, just after the meshes were cleaned,
// so the caller must initialise it and can use it to avoid cleaning twice.
void removeSmallFeaturesBySetting(Asset& asset, bool& cleaned, tsn::Metrics*, ProgressListener*) {
    const std::string text = getStringSetting(StringSettingId::CompactRemoveSmallFeatures)->value;
    if (text.empty())
        return;
    tsn::Status status;
    double threshold = 0.0;
    bool isPercentage = false;
    parseSmallFeatureThreshold(status, text, threshold, isPercentage);
    if (!status.ok()) {
        logWarning(2) << "Small feature removal setting was set, but could not be parsed: " << status.message()
                      << std::endl;
        return;
    }
    cleanupMeshesForCompact(asset);
    cleaned = true;
    tsn::Status removal;
    removeSmallFeatures(removal, asset, isPercentage, threshold);
}

// The elapsed seconds are recorded as "t" whether or not decimation succeeds, and its status is
// returned unchanged. The node is built even when metrics is null; it is then simply not attached.
tsn::Status decimateWithMetrics(Asset& asset, const DecimationTarget& target, DecimationResult& result,
                                tsn::Metrics* metrics, ProgressListener* listener, tsn::DecimationSession* session) {
    const auto start = std::chrono::steady_clock::now();
    tsn::Metrics node;
    tsn::Metrics::create(node);
    tsn::Metrics::setName(node, "decimate");
    const tsn::Status status = decimateAsset(asset, target, result, &node, listener, session);
    tsn::Metrics::setReal(node, "t", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (metrics) tsn::Metrics::addChild(*metrics, node);
    return status;
}

double assetVertexCount(const Asset& asset) {
    double count = 0;
    // Positions are a flat array with three numbers per vertex, so 24 entries count as 8 vertices.
    // Meshes without positions add nothing.
    for (const auto& mesh : asset.meshes)
        if (mesh->positions) count += double(mesh->positions->size() / 3);
    return count;
}

double assetFaceCount(const Asset& asset) {
    double count = 0;
    // Three indices make a triangle, so 36 indices count as 12 faces. The sum runs over stored
    // meshes, not over their placements in a scene.
    for (const auto& mesh : asset.meshes) count += double(mesh->indices.size() / 3);
    return count;
}

} // namespace tsnx
