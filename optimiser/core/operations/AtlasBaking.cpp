/*
 * Sizes and bakes the texture atlases of an asset whose meshes are already grouped.
 * computeAtlasResolutions writes sizes per slot into the groups, buildNormalRebakeGroups adds
 * groups that reuse existing UVs, and bakeAtlasGroups hands each group to a bake routine and
 * collects the textures. The AtlasGroup list is the shared state, so sizes and UV sets must be in
 * it before the bake reads them. Groups of kind 2 go to bakeNormalsAndOcclusion, the others to
 * bakeMaps. unifyMaterialModels works on one asset apart from the groups and settles its
 * materialModel, which the bake reads to choose the slot for vertex colours.
 */
#include "operations/AtlasBaking.h"

#include "asset/Asset.h"
#include "facade/AtlasGeneration.h"
#include "mesh/Mesh.h"
#include "operations/UnwrapOperation.h"
#include "settings/Logging.h"
#include "settings/Progress.h"
#include "settings/Settings.h"
#include "texture/ImageOps.h"
#include "texture/TextureImage.h"

#include <chrono>
#include <cmath>
#include <map>

namespace tsnx {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A metrics child that records its time and joins the parent when closed.
class TimedNode {
public:
    // The clock starts in the constructor, so a node has to be made right before the step it
    // times.
    explicit TimedNode(const char* name) : start_(Clock::now()) {
        tsn::Metrics::create(node_);
        tsn::Metrics::setName(node_, name);
    }
    // A null parent is allowed: the time is still stored on the node, but nothing is attached.
    void close(tsn::Metrics* parent) {
        tsn::Metrics::setReal(node_, "t", secondsSince(start_));
        if (parent) tsn::Metrics::addChild(*parent, node_);
    }
    tsn::Metrics* node() { return &node_; }

private:
    tsn::Metrics node_;
    Clock::time_point start_;
};

// Positions past the end read as false, so a short or empty list simply marks no further meshes.
bool isBit(const std::vector<bool>& bits, std::size_t i) { return i < bits.size() && bits[i]; }

} // namespace

// Works in two passes over the groups: the first gives each one a weight, the second turns the
// weight into a side length per slot. Sides grow with the square root of the weight because the
// weight stands for an area.
bool computeAtlasResolutions(Asset& input, Asset& output, const std::vector<double>& scales,
                             std::int32_t powerOfTwoMode, const std::int32_t* baseResolutions,
                             std::vector<AtlasGroup>& groups, double pixelsPerUnit, bool quiet) {
    const bool budget = pixelsPerUnit == 0 && !getBoolSetting(BoolSettingId::BakingFixedAtlasResolution)->value;
    // The density test is negated so that a NaN also ends here. A single group in budget mode is
    // left alone, since it would get the whole budget anyway.
    if (!(pixelsPerUnit > 0) && !(budget && groups.size() >= 2))
        return false;
    std::vector<double> weights;
    double total = 0;
    for (AtlasGroup& group : groups) {
        // Both passes skip kind 2 in the same way. The weights list has no entry for such a group,
        // so a change to one test must be made in the other.
        if (group.kind == 2)
            continue;
        double area = 0, uvArea = 0;
        for (std::uint64_t m : group.bakeMeshes) {
            if (m >= output.meshes.size())
                continue;
            const Mesh& mesh = *output.meshes[m];
            const double scale = m < scales.size() ? scales[m] : 1.0;
            area += mesh.surfaceArea() * scale * scale;
            if (!budget) {
                // Reads the UV set recorded for the mesh, or records set 0 when there is none. The
                // group's uvSets map can therefore grow here.
                const auto set = group.uvSets.emplace(std::int32_t(m), 0).first->second;
                uvArea += mesh.uvArea(std::size_t(set));
            }
        }
        // Outside budget mode the weight is surface area per unit of UV area, so an atlas that is
        // only half filled gets more texels. With an area of 4 and a UV area of 0.5 it is 8. A UV
        // area near zero would blow up the quotient, so the plain area is used instead.
        const double e = group.bakeMeshes.empty() ? 0.0 : budget ? area : uvArea > 0.0001 ? area / uvArea : area;
        weights.push_back(e);
        total += e;
    }
    std::int32_t base[kAttributeSlotCount] = {};
    if (budget) {
        if (baseResolutions)
            std::copy(baseResolutions, baseResolutions + kAttributeSlotCount, base);
        else
            computeBakeResolutions(input, output, base);
    }
    // Counts only the groups that were given a weight, so it runs behind the position in groups
    // once a kind 2 group has been passed.
    std::size_t k = 0;
    for (AtlasGroup& group : groups) {
        if (group.kind == 2)
            continue;
        const double e = weights[k++];
        // In budget mode the shares add up to 1, so the squared sides add up to the base area
        // before rounding. Areas of 3 and 1 give 0.75 and 0.25, and a base of 4096 gives sides of
        // 3547 and 2048.
        const double f = budget ? (total > 0.000001 ? e / total : 0.0) : e * pixelsPerUnit * pixelsPerUnit;
        // A negligible, NaN or infinite weight leaves the group's resolutions as they were. If
        // that map is empty, bakeMaps falls back to its default sizes.
        if (!(f >= 0.000001) || !std::isfinite(f))
            continue;
        const double s = std::sqrt(f);
        for (int slot = 0; slot < kAttributeSlotCount; ++slot) {
            // A slot without an entry is dropped by bakeMaps as soon as the group has an entry for
            // some other slot, so leaving it out here switches its bake off.
            if (getSlotBakeResolution(slot) == 0)
                continue;
            std::int64_t n = 0;
            if (budget) {
                n = std::int64_t(double(base[slot]) * s);
                n = std::int64_t(ImageOps::roundToPowerOfTwo(std::uint64_t(std::max<std::int64_t>(n, 0)),
                                                             powerOfTwoMode));
                // The cap follows the rounding because rounding may go up.
                n = std::min<std::int64_t>(n, kMaxBakeResolution);
            } else {
                // s may be far beyond any integer: compare before converting.
                n = s > double(kLargeBakeResolution) ? std::int64_t(kLargeBakeResolution) + 1 : std::int64_t(s);
                if (n <= kLargeBakeResolution) {
                    n = std::int64_t(ImageOps::roundToPowerOfTwo(std::uint64_t(n), powerOfTwoMode));
                } else {
                    if (!quiet) {
                        const double shown = std::floor(s);
                        logWarning(2) << "Pixel per unit for this asset would result in an exceedingly large atlas ("
                                      << shown << "x" << shown << "), limited resolution to 8192x8192." << std::endl;
                    }
                    // Reached through the marker value one above the limit, which stands for a
                    // side that was too long to convert.
                    n = kLargeBakeResolution;
                }
                n = std::max<std::int64_t>(n, 1);
            }
            group.resolutions[slot] = {std::int32_t(n), std::int32_t(n)};
        }
    }
    return true;
}

// Joins the UVs of the listed meshes into one index and coordinate list and tests that once, so an
// overlap between two meshes counts as well as one within a mesh. The two lists run in parallel,
// and the shorter one ends the loop.
bool hasUVOverlaps(const Asset& output, const std::vector<std::uint64_t>& meshes,
                   const std::vector<std::int32_t>& uvSets) {
    tsn::UIntVector indices;
    tsn::DoubleVector uvs;
    for (std::size_t i = 0; i < meshes.size() && i < uvSets.size(); ++i) {
        if (meshes[i] >= output.meshes.size() || uvSets[i] < 0)
            continue;
        const Mesh& mesh = *output.meshes[meshes[i]];
        const tsn::DoubleVector* set = mesh.getUVSet(std::size_t(uvSets[i]));
        const tsn::UIntVector* setIndices = mesh.getUVIndices(std::size_t(uvSets[i]));
        if (mesh.indices.empty() || !set || !setIndices)
            continue;
        // Coordinates come in pairs, so this is the number of UV points already joined. After a
        // mesh with 4 points (8 numbers), index 0 of the next one becomes 4. It must be read
        // before the append.
        const std::uint32_t shift = std::uint32_t(uvs.size() / 2);
        uvs.append(*set);
        for (std::uint32_t index : *setIndices) indices.push_back(index + shift);
    }
    return tsn::detectUVOverlaps(indices, uvs);
}

// First files the qualifying materials under their normal texture, then makes one group per
// texture, so that materials sharing a texture are baked into one image again.
void buildNormalRebakeGroups(Asset&, Asset& output, const std::vector<bool>& keptUVs, bool force,
                             std::vector<AtlasGroup>& groups) {
    std::vector<std::int32_t> textured;
    output.texturedMaterialIndices(textured);
    // Normal texture -> (material, its recorded meshes), in filing order.
    std::vector<std::pair<std::shared_ptr<Texture>, std::vector<std::pair<std::int32_t, std::vector<std::uint64_t>>>>>
        filed;
    for (std::int32_t m : textured) {
        std::set<std::size_t> users;
        output.meshesUsingMaterial(m, users);
        bool qualifies = true;
        std::vector<std::uint64_t> recorded;
        for (std::size_t c : users) {
            const Mesh& mesh = *output.meshes[c];
            // One unsuitable mesh rules out the whole material, because the re-baked texture would
            // replace the one that mesh still reads. The test comes before the triangle check, so
            // a mesh without triangles can rule it out too.
            if (!isBit(keptUVs, c) || !mesh.hasSingleMaterial()) {
                qualifies = false;
                break;
            }
            if (!mesh.indices.empty()) recorded.push_back(c);
        }
        const std::shared_ptr<Texture> normal = output.materials[std::size_t(m)]->getTexture(TSNormal);
        if (!qualifies || recorded.empty() || !normal)
            continue;
        // A linear search in a vector keeps the order in which textures were first met. A map
        // keyed by pointer would make the group order depend on memory addresses.
        auto it = std::find_if(filed.begin(), filed.end(), [&](const auto& entry) { return entry.first == normal; });
        if (it == filed.end()) {
            filed.push_back({normal, {}});
            it = std::prev(filed.end());
        }
        it->second.push_back({m, recorded});
    }
    bool dropped = false;
    for (const auto& [texture, materials] : filed) {
        AtlasGroup group;
        group.kind = 2;
        group.useFirstUVSet = true;
        // The new map takes the size of the old one. Without an image the map stays empty and the
        // bake uses its default size.
        if (texture->image)
            group.resolutions[TSNormal] = {std::int32_t(texture->image->width()), std::int32_t(texture->image->height())};
        std::vector<std::int32_t> sets;
        for (const auto& [m, meshes] : materials) {
            const auto instance = output.materials[std::size_t(m)]->getTextureInstance(TSNormal);
            const std::int32_t set = instance ? instance->texCoordSet() : 0;
            for (std::uint64_t c : meshes) {
                group.bakeMeshes.push_back(c);
                // The new texture is baked in the layout of the old one, so the set is the one the
                // material already reads. The sets list repeats it in the order of bakeMeshes, as
                // hasUVOverlaps expects.
                group.uvSets[std::int32_t(c)] = set;
                sets.push_back(set);
            }
        }
        if (!force && hasUVOverlaps(output, group.bakeMeshes, sets)) {
            dropped = true;
            continue;
        }
        groups.push_back(group);
    }
    if (dropped) logWarning(2) << "Could not re-bake all normal map textures due to UV overlaps\n";
}

// Bakes the given groups in order, then builds the extra UV group and appends it to groups at the
// end, so the main loop does not bake it.
void bakeAtlasGroups(Asset& input, Asset& output, std::vector<AtlasGroup>& groups,
                     const SlotResolutionMap& occlusionResolutions, bool generateNormal, bool ambientOcclusion,
                     bool extraUV, const std::vector<bool>& keptUVs, BakedTextureLists& baked, tsn::Metrics* metrics,
                     ProgressListenerWrapper* progress) {
    baked.clear();
    auto listOf = [](const BakedTextureMap& textures) {
        std::vector<std::shared_ptr<Texture>> list;
        for (const auto& entry : textures) list.push_back(entry.second);
        return list;
    };
    for (AtlasGroup& group : groups) {
        TimedNode node("bake");
        BakedTextureMap textures;
        SlotResolutionMap resolutions(group.resolutions.begin(), group.resolutions.end());
        tsn::Status status;
        if (group.kind == 2) {
            const std::map<std::int32_t, std::int32_t> sets(group.uvSets.begin(), group.uvSets.end());
            status = bakeNormalsAndOcclusion(input, output, group.bakeMeshes, generateNormal, ambientOcclusion, sets,
                                             resolutions, textures, progress);
        } else {
            status = bakeMaps(input, output, group.bakeMeshes, resolutions, textures, group.name, progress);
        }
        if (!status.ok()) logError(1) << "Baking failed: " << status.message() << std::endl;
        node.close(metrics);
        // Pushed after a failure too, so that baked and groups keep matching positions. The extra
        // group below gets its entry only when its occlusion bake is run.
        baked.push_back(listOf(textures));
    }
    if (!extraUV)
        return;
    AtlasGroup extra;
    extra.kind = 2;
    extra.useFirstUVSet = false;
    bool occlusion = ambientOcclusion;
    const bool addToTiled = getBoolSetting(BoolSettingId::CompactAddUVsToTiledMeshes)->value;
    for (std::size_t c = 0; c < output.meshes.size(); ++c) {
        if (!isBit(keptUVs, c))
            continue;
        // Without either switch, a mesh is still taken if an input material reads occlusion
        // through UV set 1, since that layout is about to be replaced.
        bool take = ambientOcclusion || addToTiled;
        if (!take && c < input.meshes.size()) {
            std::vector<std::int32_t> used;
            input.meshes[c]->collectMaterialIndices(used);
            for (std::int32_t m : used) {
                const auto instance = input.getMaterial(m).getTextureInstance(Occlusion);
                if (instance && instance->texCoordSet() == 1) {
                    take = true;
                    // The flag holds for the whole extra group: one such mesh turns on the
                    // occlusion bake for every mesh taken.
                    occlusion = true;
                }
            }
        }
        if (!take)
            continue;
        // Has to run before unwrapMeshes, which is asked to add a set rather than to overwrite the
        // first one.
        output.meshes[c]->truncateUVSets(1);
        extra.unwrapMeshes.push_back(c);
        extra.bakeMeshes.push_back(c);
    }
    if (extra.bakeMeshes.empty())
        return;
    if (progress) progress->beginPhase(1, 88.0);
    TimedNode unwrapNode("unwrap_add");
    UVSetMap sets;
    const tsn::Status unwrapped =
        unwrapMeshes(output, MeshSelection{extra.unwrapMeshes, false}, sets, unwrapNode.node(), progress);
    unwrapNode.close(metrics);
    if (progress) progress->beginPhase(1, 100.0);
    extra.uvSets = sets;
    // The occlusion bake needs the new UVs, so a failed unwrap skips it and the clean-up below
    // then removes old occlusion textures as well.
    const bool occlusionBaked = occlusion && unwrapped.ok();
    if (occlusionBaked) {
        TimedNode aoNode("bakeAO");
        BakedTextureMap textures;
        const std::map<std::int32_t, std::int32_t> uvSets(sets.begin(), sets.end());
        const tsn::Status status = bakeNormalsAndOcclusion(input, output, extra.bakeMeshes, false, true, uvSets,
                                                           occlusionResolutions, textures, progress);
        if (!status.ok()) logError(1) << "Baking failed: " << status.message() << std::endl;
        baked.push_back(listOf(textures));
        aoNode.close(metrics);
    }
    for (std::uint64_t c : extra.unwrapMeshes) {
        std::vector<std::int32_t> used;
        output.meshes[c]->collectMaterialIndices(used);
        for (std::int32_t m : used) {
            Material& material = output.getMaterial(m);
            for (int slot = 0; slot < kAttributeSlotCount; ++slot) {
                const auto instance = material.getTextureInstance(AttributeSlot(slot));
                // The old sets above 0 have been cut from these meshes, so a texture still
                // pointing at one would read a missing or unrelated layout. Textures on set 0
                // stay.
                if (!instance || instance->texCoordSet() <= 0)
                    continue;
                // Bound to the new set by the bake just above, so it must survive the clean-up.
                if (slot == Occlusion && occlusionBaked)
                    continue;
                material.removeTexture(AttributeSlot(slot));
            }
        }
    }
    groups.push_back(extra);
}

namespace {

// An unset value and an explicit value of 1 both count as no difference, because neither says
// which model the material was written for.
bool differsFromOne(const Material& material, AttributeSlot slot, int components) {
    const Material::Value* value = material.findValue(slot);
    if (!value)
        return false;
    for (int c = 0; c < components; ++c)
        if ((*value)[c] != 1.0) return true;
    return false;
}

} // namespace

// Sorts each used material into one of the two models or neither, and converts only when both
// occur. Roughness 0.5 on one material and a diffuse value on another make a mix. Metallic
// materials alone leave materialModel untouched.
tsn::Status unifyMaterialModels(Asset& asset) {
    std::vector<std::int32_t> used;
    asset.collectUsedMaterialIndices(used);
    bool metalOnly = false, specGloss = false;
    for (std::int32_t m : used) {
        const Material& material = *asset.materials[std::size_t(m)];
        const bool metal = material.getTextureInstance(BaseColor) || material.getTextureInstance(Metallic) ||
                           material.getTextureInstance(Roughness) || differsFromOne(material, BaseColor, 4) ||
                           differsFromOne(material, Metallic, 1) || differsFromOne(material, Roughness, 1);
        bool sg = false;
        // Here a value counts by being present, whatever it is. A material with traits of both
        // models counts as specular/glossiness only, so it does not make a mix on its own.
        for (AttributeSlot slot : {Diffuse, Specular, Glossiness})
            sg = sg || material.getTextureInstance(slot) || material.findValue(slot);
        if (sg)
            specGloss = true;
        else if (metal)
            metalOnly = true;
    }
    if (metalOnly && specGloss) {
        logInfo(3) << "Mixed material models detected, converting to Metal/Roughness" << std::endl;
        const tsn::Status status = asset.convertSpecGlossMaterials(true);
        asset.materialModel = 0;
        if (!status.ok()) {
            logError(1) << "Error converting Specular/Glossiness materials to Metal/Roughness" << std::endl;
            return status;
        }
    } else if (specGloss) {
        asset.materialModel = 1;
    }
    return tsn::Status();
}

} // namespace tsnx
