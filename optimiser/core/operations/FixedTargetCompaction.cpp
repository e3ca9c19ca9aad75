#include "operations/FixedTargetCompaction.h"

#include "asset/Asset.h"
#include "gltf/GltfExport.h"
#include "mesh/Mesh.h"
#include "operations/AtlasBaking.h"
#include "operations/AtlasGrouping.h"
#include "operations/BakedTextureBytes.h"
#include "operations/BakeSettingsOps.h"
#include "operations/CompactionSteps.h"
#include "operations/InvisibleGeometryRemoval.h"
#include "operations/SettingGuards.h"
#include "operations/UnwrapOperation.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/TextureImage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace tsnx {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double rerunIncrement() {
    const double value = getDoubleSetting(DoubleSettingId::CompactDecimationRerunIncrement)->value;
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, std::numeric_limits<double>::lowest(), 200.0);
}

bool meshHasUVs(const Mesh& mesh) {
    const tsn::DoubleVector* set = mesh.getUVSet(0);
    return set && set->size() > 0;
}

// The texel-density step: textures of meshes keeping their UVs shrink to
// what the density needs on their surface.
void applyTexelDensity(Asset& output, const std::vector<AtlasGroup>& groups, const std::vector<bool>& kept,
                       const std::vector<double>& scales, std::int32_t powerOfTwo, double density) {
    for (const AtlasGroup& group : groups) {
        if (group.kind == 2)
            continue;
        for (std::uint64_t m : group.unwrapMeshes)
            if (m < output.meshes.size()) output.meshes[m]->setMaterial(-1);
    }
    TextureAreaMap demand;
    for (std::size_t m = 0; m < output.meshes.size(); ++m) {
        if (m < kept.size() && kept[m])
            output.accumulateTextureAreas(std::int32_t(m), true, demand, m < scales.size() ? scales[m] : 1.0);
    }
    std::map<std::shared_ptr<Texture>, std::shared_ptr<Texture>> replacements;
    for (const auto& [instance, area] : demand) {
        if (!instance || !instance->texture || !instance->texture->image)
            continue;
        const std::shared_ptr<Texture>& texture = instance->texture;
        const double width = double(texture->image->width());
        const double height = double(texture->image->height());
        const double required = area * density * density;
        if (!(required < width * height) || !(required > 0))
            continue;
        const double factor = std::sqrt(required) / std::sqrt(width * height);
        const std::uint64_t w =
            ImageOps::roundToPowerOfTwo(std::max<std::uint64_t>(1, std::llround(width * factor)), powerOfTwo);
        const std::uint64_t h =
            ImageOps::roundToPowerOfTwo(std::max<std::uint64_t>(1, std::llround(height * factor)), powerOfTwo);
        if (auto resized = ImageOps::resizeTexture(texture, w, h)) replacements[texture] = resized;
    }
    if (!replacements.empty()) output.replaceTextures(replacements);
}

// Whether the input holds an appearance that a bake could carry over: a
// texture, vertex colours, or an occlusion bake asked for. Without one the
// materials' factors say everything, and an atlas would only add bytes.
bool hasAppearanceToBake(const Asset& input, bool ambientOcclusion) {
    if (ambientOcclusion) return true;
    for (const auto& material : input.materials)
        if (material && material->hasTextures()) return true;
    for (const auto& mesh : input.meshes)
        if (!mesh->colors.empty()) return true;
    return false;
}

// The largest side of a square atlas whose pixels are no more than area,
// kept a power of two where the textures must be one.
std::int32_t sideWithin(double area, std::int32_t powerOfTwo) {
    std::int64_t side = std::max<std::int64_t>(1, std::int64_t(std::floor(std::sqrt(area))));
    if (powerOfTwo == 0) return std::int32_t(std::min<std::int64_t>(side, kMaxBakeResolution));
    std::int64_t p = 1;
    while (p * 2 <= side) p *= 2;
    return std::int32_t(std::min<std::int64_t>(p, kMaxBakeResolution));
}

// A baked texture takes the place of the source textures of its slot on the
// meshes baked into it, and is made no larger than they are together (in
// pixels): a small texture is not rebaked at the bake's full size. A slot
// without source texture (a normal map generated from the geometry, a
// colour from factors or vertex colours) is bounded by the largest source
// texture of the group, else of the model, if any; a generated normal map
// is left out when
// the geometry was not decimated, since the surface it would record is the
// one the output already has (in the atlases of colours and materials; a
// group of normals and occlusion alone keeps it, bounded). A texel density
// asked for (bounded false) sets the sizes as it says.
void boundBakesBySourceTextures(Asset& input, std::vector<AtlasGroup>& groups, bool decimated,
                                std::int32_t powerOfTwo, bool bounded) {
    const SlotResolutionMap defaults = defaultBakeResolutions();
    const int normalSlot = bakedNormalSlot();
    double modelLargest = 0;
    for (const auto& material : input.materials)
        for (int slot = 0; material && slot < kAttributeSlotCount; ++slot)
            if (const auto texture = material->getTexture(AttributeSlot(slot)); texture && texture->image)
                modelLargest =
                    std::max(modelLargest, double(texture->image->width()) * double(texture->image->height()));
    for (AtlasGroup& group : groups) {
        // Slot to its distinct source images and their pixels.
        std::map<int, std::map<const TextureImage*, double>> sources;
        for (std::uint64_t m : group.bakeMeshes) {
            if (m >= input.meshes.size()) continue;
            std::vector<std::int32_t> used;
            input.meshes[m]->collectMaterialIndices(used);
            for (std::int32_t id : used) {
                if (id < 0 || std::size_t(id) >= input.materials.size() || !input.materials[std::size_t(id)]) continue;
                for (int slot = 0; slot < kAttributeSlotCount; ++slot) {
                    const auto texture = input.materials[std::size_t(id)]->getTexture(AttributeSlot(slot));
                    if (!texture || !texture->image) continue;
                    const double pixels = double(texture->image->width()) * double(texture->image->height());
                    if (pixels > 0)
                        sources[slot == TSNormal || slot == OSNormal ? normalSlot : slot][texture->image.get()] = pixels;
                }
            }
        }
        double largest = 0;
        std::map<int, double> area;
        for (const auto& [slot, images] : sources)
            for (const auto& [image, pixels] : images) {
                area[slot] += pixels;
                largest = std::max(largest, pixels);
            }
        const bool normalFromGeometry = !area.count(normalSlot);
        std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> resolutions;
        for (const auto& [slot, size] : defaults) {
            if (size.first <= 0) continue;
            auto given = group.resolutions.find(slot);
            if (!group.resolutions.empty() && given == group.resolutions.end()) continue;
            std::pair<std::int32_t, std::int32_t> resolution = given == group.resolutions.end() ? size : given->second;
            // A normal and occlusion group bakes its normals whatever its
            // slots say; there the size is bounded only.
            if (slot == normalSlot && normalFromGeometry && !decimated && group.kind != 2) continue;
            const double limit = area.count(slot) ? area[slot] : largest > 0 ? largest : modelLargest;
            if (bounded && limit > 0) {
                const std::int32_t side = sideWithin(limit, powerOfTwo);
                resolution = {std::min(resolution.first, side), std::min(resolution.second, side)};
            }
            resolutions[slot] = resolution;
        }
        group.resolutions = resolutions;
    }
}

// An atlas of colours and materials for meshes whose geometry the
// compaction left as it was, with one material among them and no vertex
// colours, would hold the material's own textures again, resampled, on new
// UVs with more seams: it is dropped, and those meshes are the input's
// again, cleaned with their UVs and normals kept. (An atlas over several
// materials stays: it merges them.)
void dropAtlasesThatChangeNothing(const Asset& input, Asset& output, std::vector<AtlasGroup>& groups) {
    const auto unchanged = [&](const AtlasGroup& group) {
        if (group.kind == 2) return false;
        std::vector<std::int32_t> materials;
        for (std::uint64_t m : group.bakeMeshes) {
            if (m >= input.meshes.size() || m >= output.meshes.size()) return false;
            const Mesh& mesh = *input.meshes[m];
            if (!mesh.colors.empty()) return false;
            mesh.collectMaterialIndices(materials);
        }
        for (std::uint64_t m : group.unwrapMeshes)
            if (std::find(group.bakeMeshes.begin(), group.bakeMeshes.end(), m) == group.bakeMeshes.end()) return false;
        std::sort(materials.begin(), materials.end());
        materials.erase(std::unique(materials.begin(), materials.end()), materials.end());
        return materials.size() == 1;
    };
    for (auto it = groups.begin(); it != groups.end();) {
        if (!unchanged(*it)) {
            ++it;
            continue;
        }
        for (std::uint64_t m : it->bakeMeshes) {
            output.meshes[m] = std::make_shared<Mesh>(*input.meshes[m]);
            output.meshes[m]->cleanupForCompact(true);
        }
        it = groups.erase(it);
    }
}

} // namespace

bool warnAboutDecimationResult(const DecimationResult& result, double increment) {
    if (!result.reached)
        logWarning(2) << "Decimation target could not be reached (decimated to " << result.ratio * 100.0 << "%)."
                      << std::endl;
    else if (result.materialsLost)
        logWarning(2) << "Materials were lost during decimation." << std::endl;
    return (!result.reached || result.materialsLost) && increment < 0;
}

tsn::Status compactToFixedTarget(Asset& input, Asset& output, std::int32_t kind, double value,
                                 tsn::Metrics* metrics, ProgressListener* listener) {
    if (!input.skins.empty()) {
        logWarning(2) << "This asset contains skinned animations and cannot be simplified." << std::endl;
        copyAsset(input, output);
        return tsn::Status();
    }
    ProgressListenerWrapper progress(listener);
    progress.beginPhase(1, 33.0);
    if (metrics) tsn::Metrics::setName(*metrics, "compact_fixedTarget");
    const double density = getDoubleSetting(DoubleSettingId::CompactPixelsPerUnitLength)->value;
    const double increment = rerunIncrement();

    tsn::Status status = applySplitMode(input);
    if (!status.ok())
        return status;
    bool decimate = false;
    if (kind == 2 || kind == 3)
        decimate = value < 100.0;
    else if (kind == 1)
        decimate = value < assetFaceCount(input);
    else
        decimate = value < assetVertexCount(input);
    // What the compacted model is measured against: the input's file, else
    // what the writer stores for the input's textures before anything
    // changes them.
    BakedTextureBound bound;
    bound.fileBytes = input.fileBytes;
    if (bound.fileBytes == 0 && hasAppearanceToBake(input, false)) bound.textureBytes = estimateTextureExportSize(input);
    removeFlatTextures(input);
    copyAsset(input, output);
    bool cleaned = false;
    removeSmallFeaturesBySetting(output, cleaned, metrics, &progress);
    const bool smallFeaturesRemoved = cleaned;

    // Restores the preservation settings when they were switched off below.
    std::optional<PreservationSettingsOff> withoutPreservation;
    DecimationResult result;
    if (!decimate) {
        logInfo(3) << "Model mesh fits desired target size. Skipping decimate operation, but performing mesh cleanup."
                   << std::endl;
        if (!cleaned) cleanupMeshesForCompact(output);
    } else {
        logInfo(3) << "Decimating meshes." << std::endl;
        const auto start = Clock::now();
        const DecimationTarget target{kind, value, false, 1.0};
        status = decimateWithMetrics(output, target, result, metrics, &progress);
        if (!status.ok())
            return status;
        if (increment > 0 && !result.reached) {
            copyAsset(input, output);
            const double achieved = (kind == 2 || kind == 3) ? result.ratio * 100.0 : result.count;
            const DecimationTarget rerun{kind, (1.0 + increment / 100.0) * achieved, false, 1.0};
            logInfo(3) << "Decimation target missed. Re-running decimation." << std::endl;
            decimateWithMetrics(output, rerun, result, metrics, &progress);
        }
        if (warnAboutDecimationResult(result, increment)) {
            copyAsset(input, output);
            withoutPreservation.emplace();
            tsn::Metrics node;
            tsn::Metrics::create(node);
            tsn::Metrics::setName(node, "decimate");
            DecimationResult fresh;
            status = decimateAsset(output, target, fresh, &node, &progress);
            if (!status.ok())
                return status;
            tsn::Metrics::setReal(node, "t", secondsSince(start));
            if (metrics) tsn::Metrics::addChild(*metrics, node);
        }
    }

    std::vector<bool> hasUVs(output.meshes.size(), false);
    bool anyUVs = false;
    for (std::size_t m = 0; m < output.meshes.size(); ++m) {
        hasUVs[m] = output.meshes[m]->numUVSets() > 0 && meshHasUVs(*output.meshes[m]);
        anyUVs = anyUVs || hasUVs[m];
    }
    progress.beginPhase(2, 66.0);
    const bool removeInvisible = getBoolSetting(BoolSettingId::CompactRemoveInvisibleGeometry)->value;
    if (removeInvisible) removeInvisibleGeometry(output, visibilityQualityLevel(), metrics, &progress);
    // Whether the output's surface may differ from the input's.
    const bool reshaped = decimate || removeInvisible || smallFeaturesRemoved;

    const std::string mode = getStringSetting(StringSettingId::CompactAtlasingMode)->value;
    const bool generateNormal = getBoolSetting(BoolSettingId::BakingGenerateNormal)->value;
    const bool ambientOcclusion = getBoolSetting(BoolSettingId::AoEnabled)->value;
    const std::vector<bool> kept = keptUVMeshes(output);
    std::vector<AtlasGroup> groups;
    if (hasAppearanceToBake(input, ambientOcclusion))
        buildAtlasGroups(input, output, mode, generateNormal, ambientOcclusion, false, kept, groups);
    if (!reshaped) dropAtlasesThatChangeNothing(input, output, groups);
    if (!groups.empty()) {
        const auto start = Clock::now();
        tsn::Metrics node;
        tsn::Metrics::create(node);
        tsn::Metrics::setName(node, "unwrap");
        for (AtlasGroup& group : groups) {
            UVSetMap sets(group.uvSets.begin(), group.uvSets.end());
            status = unwrapMeshes(output, MeshSelection{group.unwrapMeshes, group.useFirstUVSet}, sets, &node,
                                  &progress);
            if (!status.ok())
                return status;
            group.uvSets = sets;
        }
        tsn::Metrics::setReal(node, "t", secondsSince(start));
        if (metrics) tsn::Metrics::addChild(*metrics, node);
    }
    progress.beginPhase(1, 80.0);
    status = unifyMaterialModels(input);
    if (!status.ok())
        return status;
    std::vector<double> scales;
    input.representativeInstanceScales(scales);
    const std::int32_t powerOfTwo = ImageOps::getPowerOfTwoMode();
    if (density > 0) applyTexelDensity(output, groups, kept, scales, powerOfTwo, density);
    computeAtlasResolutions(input, output, scales, powerOfTwo, nullptr, groups, density, false);
    boundBakesBySourceTextures(input, groups, reshaped, powerOfTwo, !(density > 0));
    BakedTextureLists baked;
    bakeAtlasGroups(input, output, groups, SlotResolutionMap(), generateNormal, ambientOcclusion, anyUVs, kept, baked,
                    metrics, &progress);
    // The phase ends here also when there was nothing to bake.
    progress.reportValue(80.0);
    if (groups.empty()) {
        const bool colored = std::any_of(input.meshes.begin(), input.meshes.end(),
                                         [](const auto& mesh) { return !mesh->colors.empty(); });
        if (colored) logWarning(2) << "Baking skipped. Vertex colors were lost." << std::endl;
    }
    if (anyUVs && generateNormal && !result.normalsPreserved) {
        const bool force = getBoolSetting(BoolSettingId::BakingForceNormalRebaking)->value;
        std::vector<bool> rebake(output.meshes.size(), false);
        for (std::size_t m = 0; m < output.meshes.size(); ++m)
            rebake[m] = m < hasUVs.size() && hasUVs[m] && !output.hasTiledUVs(m, 1.0);
        std::vector<AtlasGroup> rebakeGroups;
        buildNormalRebakeGroups(input, output, rebake, force, rebakeGroups);
        bakeAtlasGroups(input, output, rebakeGroups, SlotResolutionMap(), true, false, false, kept, baked, metrics,
                        &progress);
    }
    if (!(density > 0)) boundBakedTextureBytes(bound, output, baked, powerOfTwo);
    progress.reportValue(100.0);
    return tsn::Status();
}

} // namespace tsnx
