#include "operations/FixedTargetCompaction.h"

#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "operations/AtlasBaking.h"
#include "operations/AtlasGrouping.h"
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
    removeFlatTextures(input);
    copyAsset(input, output);
    bool cleaned = false;
    removeSmallFeaturesBySetting(output, cleaned, metrics, &progress);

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
    if (getBoolSetting(BoolSettingId::CompactRemoveInvisibleGeometry)->value)
        removeInvisibleGeometry(output, visibilityQualityLevel(), metrics, &progress);

    const std::string mode = getStringSetting(StringSettingId::CompactAtlasingMode)->value;
    const bool generateNormal = getBoolSetting(BoolSettingId::BakingGenerateNormal)->value;
    const bool ambientOcclusion = getBoolSetting(BoolSettingId::AoEnabled)->value;
    const std::vector<bool> kept = keptUVMeshes(output);
    std::vector<AtlasGroup> groups;
    buildAtlasGroups(input, output, mode, generateNormal, ambientOcclusion, false, kept, groups);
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
    BakedTextureLists baked;
    bakeAtlasGroups(input, output, groups, SlotResolutionMap(), generateNormal, ambientOcclusion, anyUVs, kept, baked,
                    metrics, &progress);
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
    progress.reportValue(100.0);
    return tsn::Status();
}

} // namespace tsnx
