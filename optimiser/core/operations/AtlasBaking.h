#pragma once
// The atlas steps of a compaction after grouping and unwrapping: texture
// sizes per atlas and slot, the groups that re-bake normal maps onto meshes
// keeping their own UVs, the bake of every group (with an optional extra UV
// set and its occlusion bake), and the material model of the input unified
// before baking.
#include "base/Metrics.h"
#include "base/Status.h"
#include "operations/AtlasGroup.h"
#include "operations/BakePipeline.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tsnx {

class Asset;
class ProgressListenerWrapper;
class Texture;

using BakedTextureLists = std::vector<std::vector<std::shared_ptr<Texture>>>;

// Sets the per-slot resolutions of every group that is not a normal and
// occlusion group, by surface-area share of the base resolutions (budget
// mode: pixelsPerUnit 0 and baking:fixedAtlasResolution off, at least two
// groups) or by pixels per unit of texture space. False when it did nothing.
bool computeAtlasResolutions(Asset& input, Asset& output, const std::vector<double>& scales,
                             std::int32_t powerOfTwoMode, const std::int32_t* baseResolutions,
                             std::vector<AtlasGroup>& groups, double pixelsPerUnit, bool quiet);

// One group per normal texture whose materials' meshes all keep their UVs
// and have a single material; groups whose UVs overlap are dropped unless
// forced, with one warning.
void buildNormalRebakeGroups(Asset& input, Asset& output, const std::vector<bool>& keptUVs, bool force,
                             std::vector<AtlasGroup>& groups);

// The listed meshes' UV sets joined into one set overlap somewhere.
bool hasUVOverlaps(const Asset& output, const std::vector<std::uint64_t>& meshes,
                   const std::vector<std::int32_t>& uvSets);

// Bakes every group (a failure is logged and the next group goes on); with
// extraUV, meshes keeping their UVs may get a new UV set with an occlusion bake.
void bakeAtlasGroups(Asset& input, Asset& output, std::vector<AtlasGroup>& groups,
                     const SlotResolutionMap& occlusionResolutions, bool generateNormal, bool ambientOcclusion,
                     bool extraUV, const std::vector<bool>& keptUVs, BakedTextureLists& baked, tsn::Metrics* metrics,
                     ProgressListenerWrapper* progress);

// Mixed metallic/roughness and specular/glossiness materials are converted
// to metallic/roughness; a specular/glossiness-only asset is flagged.
tsn::Status unifyMaterialModels(Asset& asset);

} // namespace tsnx
