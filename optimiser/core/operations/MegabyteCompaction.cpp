/*
 * Shrinks an asset towards a byte target by running attempts until the measured output is accepted
 * or the attempts run out. compactToMegabytes prepares the input once, then alternates
 * runMegabyteAttempt with measureMegabyteAttempt, whose restartDirection decides whether another
 * attempt follows and which way its budgets move. Within an attempt the order matters: budgets,
 * texture sizes, decimation, atlas groups, unwrap and bake, with later steps reading what earlier
 * ones left in the shared MegabyteCompactState. The output carries over too: an attempt that does
 * not copy the input again goes on from the previous attempt's geometry.
 */
#include "operations/MegabyteCompaction.h"

#include "asset/Asset.h"
#include "decimation/DecimationSession.h"
#include "gltf/GltfExport.h"
#include "mesh/Mesh.h"
#include "operations/AtlasBaking.h"
#include "operations/AtlasGrouping.h"
#include "operations/BakePipeline.h"
#include "operations/CompactionSteps.h"
#include "operations/InvisibleGeometryRemoval.h"
#include "operations/SettingGuards.h"
#include "operations/UnwrapOperation.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

namespace tsnx {
namespace {

constexpr double kMegabyte = 1048576.0;

using Clock = std::chrono::steady_clock;

// Looks at the first UV set alone; a missing set and an empty one both count as no UVs.
bool anyMeshHasUVs(const Asset& asset) {
    for (const auto& mesh : asset.meshes) {
        const tsn::DoubleVector* set = mesh->getUVSet(0);
        if (set && set->size() > 0) return true;
    }
    return false;
}

// Budgets of the attempt by its number; sets skipDecimation when the mesh
// already fits a later attempt's budget. False when the input fits as it is.
bool setAttemptBudgets(MegabyteCompactState& state, Asset& input, Asset& output, bool& geometryChanged,
                       bool& skipDecimation) {
    const double target = state.targetBytes();
    if (state.attempt == 0) {
        state.textureBytes = double(estimateTextureExportSize(input));
        // An input the writer cannot measure is not known to fit: it is
        // compacted like any other, and its own faults surface there.
        const bool measured = measureMeshBytes(input, state.meshBytes, state.animationBytes);
        const double total = state.measuredBytes();
        // Fitting needs a total strictly below the target, matching the closing warning of
        // compactToMegabytes, so an input of exactly the target size is still compacted.
        if (measured && target > total) {
            logInfo(3) << "Model fits desired size (" << total / kMegabyte << " mb / " << state.targetMegabytes
                       << " mb)" << std::endl;
            logInfo(3) << "No compact operation necessary, skipping." << std::endl;
            copyAsset(input, output);
            state.fitsAsIs = true;
            return false;
        }
        copyAsset(input, output);
        state.vertexCount = assetVertexCount(output);
        // Of the computed sizes only zero or non-zero survives: slots to bake all start at 1024,
        // the others stay at 0 and are not baked.
        computeBakeResolutions(input, output, state.slotResolution.data());
        for (std::int32_t& r : state.slotResolution)
            if (r > 0) r = 1024;
        // Five percent of the target stays unassigned and the rest is shared three to one: a 10 MB
        // target gives 7.125 MB to textures and proposes 2.375 MB for the mesh. The textures are
        // split first because setMeshBudget looks at the room they leave.
        splitTextureBudget(state, 0.75 * 0.95 * target);
        setMeshBudget(state, 0.25 * 0.95 * target, true);
        geometryChanged = true;
    } else if (state.attempt == 1) {
        // Without texture bytes the mesh is offered 0.95 of the target and no slot is baked. With
        // them, slots start at 8192 and fitTexturesToBudget halves them down to the budget, so
        // they can also end above the 1024 of attempt 0.
        const bool textured = state.textureBytes >= 1e-6;
        if (textured) {
            splitTextureBudget(state, state.textureBudget);
            setMeshBudget(state, state.meshBudget, true);
        } else {
            splitTextureBudget(state, 0);
            setMeshBudget(state, 0.95 * target, true);
        }
        computeBakeResolutions(input, output, state.slotResolution.data());
        for (std::int32_t& r : state.slotResolution)
            if (r > 0) r = textured ? 8192 : 0;
    } else if (state.restartDirection == 1) {
        // The last result was too small: textures may grow a tenth over their measured bytes and
        // the mesh is offered the rest, but no less than its old budget. With a 10 MB target, 4 MB
        // of textures and a 3 MB mesh budget this gives 4.4 MB and 5.6 MB.
        const double mesh = std::max(state.meshBudget, target - 1.1 * state.textureBytes);
        splitTextureBudget(state, 1.1 * state.textureBytes);
        setMeshBudget(state, mesh, true);
    } else if (!(state.meshBytes > state.meshBudget)) {
        // The mesh is already within its budget, so the geometry can stay and the textures have to
        // give way.
        skipDecimation = true;
    }
    return true;
}

void setAtlasResolutions(MegabyteCompactState& state, Asset& input, Asset& output) {
    const std::int32_t mode = ImageOps::getPowerOfTwoMode();
    const std::int32_t rounding = mode != 0 ? 2 : 0;
    bool uniform = true;
    if (state.atlasGroups.size() >= 2) {
        std::vector<double> scales;
        input.representativeInstanceScales(scales);
        state.powerOfTwoMode = rounding;
        // With fewer than two groups, or when this call returns false, uniform holds and the
        // groups all get the same square size per slot. powerOfTwoMode carries the rounding value
        // only for the duration of the call.
        uniform = !computeAtlasResolutions(input, output, scales, rounding, state.slotResolution.data(),
                                           state.atlasGroups, 0.0, true);
        state.powerOfTwoMode = mode;
    }
    if (uniform) {
        for (AtlasGroup& group : state.atlasGroups) {
            for (int slot = 0; slot < kBudgetSlotCount; ++slot) {
                const std::int32_t r = state.slotResolution[std::size_t(slot)];
                const std::int32_t n =
                    r > 0 ? std::int32_t(ImageOps::roundToPowerOfTwo(std::uint64_t(r), rounding)) : 0;
                group.resolutions[slot] = {n, n};
            }
        }
    }
    // Attempt 0 is left out because no baked output has been measured yet to tell which slots are
    // cheap per pixel.
    if (mode != 0 && state.attempt > 0) redistributeAtlasBudget(state);
}

} // namespace

// After attempt 0, output has to be the previous attempt's result and state has to hold its
// measurements, since steps that find nothing to change leave both as they are. A failed
// decimation or unwrap returns at once and leaves output partly processed.
tsn::Status runMegabyteAttempt(MegabyteCompactState& state, Asset& input, Asset& output, bool generateNormal,
                               bool ambientOcclusion, tsn::Metrics* metrics, ProgressListenerWrapper& progress) {
    state.atlasMembership.clear();
    const double target = state.targetBytes();
    // Applies only to the attempt right after decimation got stuck. With a 10 MB target, an 8.5 MB
    // mesh is over the 0.8 limit and starts everything again without UV preservation, which the
    // flag allows once; a 6 MB mesh stays and leaves 4 MB to the textures.
    if (!state.uvPreservationDropped && state.decimationStuckAttempt >= 0 &&
        state.decimationStuckAttempt + 1 == state.attempt) {
        if (state.meshBytes > 0.8 * target) {
            logWarning(2) << "Model cannot fit given target size with UV and tiled texture preservation (mesh data "
                             "would be "
                          << state.meshBytes / kMegabyte
                          << "mb). Will restart compact operation without UV preservation and baking." << std::endl;
            state.uvPreservationDropped = true;
            // Going back to -1 lets decimation run again, and attempt 0 also restarts the attempt
            // limit. The texture records below go because they were gathered under the old
            // preservation rules.
            state.decimationStuckAttempt = -1;
            state.attempt = 0;
            state.keptTextures.clear();
            state.atlasStatistics.clear();
            state.atlasTextureHistory.clear();
        } else if (target - state.meshBytes >= 0) {
            splitTextureBudget(state, target - state.meshBytes);
        }
    }
    bool geometryChanged = false, skipDecimation = false;
    if (!setAttemptBudgets(state, input, output, geometryChanged, skipDecimation))
        return tsn::Status();
    bool slotsHalved = false;
    // Passing skipDecimation as force asks for at least one halving when the geometry stays;
    // otherwise the attempt could repeat the last output.
    const bool texturesChanged = fitTexturesToBudget(state, skipDecimation, slotsHalved);
    // A result that is too big while mesh and textures are within their
    // budgets would come out of this attempt unchanged: reduce the mesh.
    if (skipDecimation && !texturesChanged && state.restartDirection == 2) skipDecimation = false;
    bool cleaned = false;
    removeSmallFeaturesBySetting(output, cleaned, metrics, &progress);

    bool decimate = false;
    double vertexTarget = 0;
    // Once decimation has got stuck, later attempts leave the vertex count to what it reached and
    // work through the textures.
    if (state.decimationStuckAttempt < 0 && !skipDecimation) {
        vertexTarget = std::trunc(state.meshBudget / estimateBytesPerVertex(state));
        if (state.attempt == 0) {
            decimate = true;
        } else if (!(state.restartDirection == 1 && vertexTarget < state.vertexCount)) {
            // A result that was too small does not get here with a target below its present vertex
            // count, as that would shrink it further. After one that was too big, the cap forces
            // progress whatever the estimate says: from 100000 vertices the target is at most
            // 90000.
            if (state.restartDirection == 2 && (!texturesChanged || state.meshBudget < state.meshBytes))
                vertexTarget = std::min(vertexTarget, std::trunc(0.9 * state.vertexCount));
            // Decimation starts from the input again, not from the reduced output. The copy brings
            // hidden geometry back, hence the flag reset.
            copyAsset(input, output);
            state.invisibleGeometryRemoved = false;
            removeSmallFeaturesBySetting(output, cleaned, metrics, &progress);
            geometryChanged = true;
            decimate = true;
        }
    }
    progress.beginPhase(1, (state.attempt + 1) * 33.0 / 12.0);
    bool decimated = false;
    if (decimate && vertexTarget < assetVertexCount(output)) {
        // The guard exists only when preservation was dropped and lives to the end of this block,
        // so it covers both decimation calls.
        std::optional<PreservationSettingsOff> withoutPreservation;
        if (state.uvPreservationDropped) withoutPreservation.emplace();
        logInfo(3) << "Decimating meshes." << std::endl;
        DecimationTarget request{0, vertexTarget, state.uvPreservationDropped, 1.0};
        DecimationResult result;
        tsn::Status status =
            decimateWithMetrics(output, request, result, metrics, &progress, state.decimation.get());
        if (!status.ok())
            return status;
        state.vertexCount = assetVertexCount(output);
        // More than 5% above the target counts as stuck: for 10000 vertices, 10500 passes and
        // 10501 does not. The mesh is then rebuilt from the input at 1.2 times the count reached,
        // so a stop at 20000 becomes a target of 24000.
        if (state.vertexCount > 1.05 * vertexTarget) {
            logInfo(3) << "Mesh decimiation stopped at " << static_cast<unsigned long long>(state.vertexCount)
                       << " vertices and cannot reduce further due to UV preservation." << std::endl;
            state.decimationStuckAttempt = state.attempt;
            copyAsset(input, output);
            state.invisibleGeometryRemoved = false;
            removeSmallFeaturesBySetting(output, cleaned, metrics, &progress);
            request.value = 1.2 * state.vertexCount;
            status = decimateWithMetrics(output, request, result, metrics, &progress, state.decimation.get());
            if (!status.ok())
                return status;
            geometryChanged = true;
            state.vertexCount = assetVertexCount(output);
        }
        decimated = true;
    } else if (geometryChanged && !cleaned) {
        cleanupMeshesForCompact(output);
    }
    // Taken before the unwrap, so it tells which UVs the geometry brought along and not those the
    // unwrap adds.
    const bool anyUVs = anyMeshHasUVs(output);
    geometryChanged = geometryChanged || decimated;
    if (geometryChanged && getBoolSetting(BoolSettingId::CompactRemoveInvisibleGeometry)->value) {
        removeInvisibleGeometry(output, visibilityQualityLevel(), metrics, &progress);
        state.invisibleGeometryRemoved = true;
        // The next attempt compares its vertex target with this count, so it has to follow each
        // change of the geometry.
        state.vertexCount = assetVertexCount(output);
    }
    if (texturesChanged) applyKeptTextureScales(state, output);

    const std::vector<bool> kept = keptUVMeshes(output);
    const std::string mode = getStringSetting(StringSettingId::CompactAtlasingMode)->value;
    state.atlasGroups.clear();
    buildAtlasGroups(input, output, mode, generateNormal, ambientOcclusion, slotsHalved, kept, state.atlasGroups);
    setAtlasResolutions(state, input, output);

    progress.beginPhase(1, (state.attempt + 1) * 66.0 / 12.0);
    // Unchanged geometry still carries the coordinates of an earlier attempt, so only new geometry
    // is unwrapped. The sets go through a local map and back into the group, where the bake reads
    // them.
    if (geometryChanged && !state.atlasGroups.empty()) {
        const auto start = Clock::now();
        tsn::Metrics node;
        tsn::Metrics::create(node);
        tsn::Metrics::setName(node, "unwrap");
        for (AtlasGroup& group : state.atlasGroups) {
            UVSetMap sets(group.uvSets.begin(), group.uvSets.end());
            const tsn::Status status =
                unwrapMeshes(output, MeshSelection{group.unwrapMeshes, group.useFirstUVSet}, sets, &node, &progress);
            if (!status.ok())
                return status;
            group.uvSets = sets;
        }
        tsn::Metrics::setReal(node, "t", std::chrono::duration<double>(Clock::now() - start).count());
        if (metrics) tsn::Metrics::addChild(*metrics, node);
    }
    progress.beginPhase(1, (state.attempt + 1) * 80.0 / 12.0);
    SlotResolutionMap slotMap;
    for (int slot = 0; slot < kBudgetSlotCount; ++slot) {
        const std::int32_t r = state.slotResolution[std::size_t(slot)];
        if (r > 0) slotMap[slot] = {r, r};
    }
    BakedTextureLists baked;
    bakeAtlasGroups(input, output, state.atlasGroups, slotMap, generateNormal, ambientOcclusion, anyUVs, kept, baked,
                    metrics, &progress);
    for (std::size_t g = 0; g < baked.size(); ++g)
        for (const auto& texture : baked[g])
            if (texture) state.atlasMembership[texture] = std::int32_t(g);
    // One blank record per group, in the order of atlasGroups, so that the group indices in
    // atlasMembership match these as well.
    state.atlasStatistics.clear();
    for (const AtlasGroup& group : state.atlasGroups) {
        TextureStatistics statistics;
        statistics.kind = group.kind;
        state.atlasStatistics.push_back(statistics);
    }
    return tsn::Status();
}

tsn::Status compactToMegabytes(Asset& input, Asset& output, tsn::Metrics* metrics, ProgressListener* listener,
                               double megabytes) {
    // Skinned assets leave before any step that changes the input, and the copy counts as success.
    if (!input.skins.empty()) {
        logWarning(2) << "This asset contains skinned animations and cannot be simplified." << std::endl;
        copyAsset(input, output);
        return tsn::Status();
    }
    ProgressListenerWrapper progress(listener);
    if (metrics) tsn::Metrics::setName(*metrics, "compact_megabyte");
    // Both overrides last until this function returns, so the slot sizes of the budget are not
    // overruled by a fixed atlas size or a pixel density.
    BoolSettingSwitch fixedResolution(BoolSettingId::BakingFixedAtlasResolution, false);
    DoubleSettingSwitch density(DoubleSettingId::CompactPixelsPerUnitLength, 0.0);
    const bool generateNormal = getBoolSetting(BoolSettingId::BakingGenerateNormal)->value;
    const bool ambientOcclusion = getBoolSetting(BoolSettingId::AoEnabled)->value;
    // These steps change the input itself and run once, before the first attempt, because attempts
    // copy from it repeatedly.
    tsn::Status status = applySplitMode(input);
    if (!status.ok())
        return status;
    input.convertSpecGlossMaterials(true);
    removeFlatTextures(input);

    MegabyteCompactState state(megabytes);
    state.decimation = std::make_shared<tsn::DecimationSession>();
    status = runMegabyteAttempt(state, input, output, generateNormal, ambientOcclusion, metrics, progress);
    if (!status.ok())
        return status;
    if (state.fitsAsIs)
        return tsn::Status();
    bool animationWarned = false;
    double total = 0;
    for (;;) {
        measureMegabyteAttempt(state, output);
        total = state.measuredBytes();
        // Animation bytes are not part of measuredBytes, so they can push the real file over the
        // target; the warning appears once, not per attempt.
        if (state.animationBytes > 5 && !animationWarned) {
            logWarning(2) << "This model contains " << state.animationBytes / kMegabyte
                          << " mb of animation data not included in the megabyte target." << std::endl;
            animationWarned = true;
        }
        // Attempts are numbered from 0, so number 13 is the last to run: 14 in a row, counted
        // afresh if an attempt resets the number to 0.
        if (state.attempt > 12) {
            state.restartDirection = 0;
            break;
        }
        if (state.restartDirection == 0)
            break;
        state.attempt += 1;
        logInfo(3) << (state.restartDirection == 2 ? "Restarting compression because result was too big."
                                                   : "Restarting compression because result was too small.")
                   << std::endl;
        status = runMegabyteAttempt(state, input, output, generateNormal, ambientOcclusion, metrics, progress);
        if (!status.ok())
            return status;
    }
    // The last attempt is kept and usable; its size is said when it missed.
    if (total >= state.targetBytes())
        logWarning(2) << "Could not reach the target size of " << megabytes << " mb; the result is " << total / kMegabyte
                      << " mb." << std::endl;
    return tsn::Status();
}

} // namespace tsnx
