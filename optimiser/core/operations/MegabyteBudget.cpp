/*
 * Shares a byte target between geometry and textures and corrects the shares from measured
 * results. The functions work on one MegabyteCompactState that carries over between attempts:
 * measuring an output fills the texture records and bytes per pixel, from which later estimates,
 * budget splits and halvings are computed. Textures come in two sorts, atlas textures sized per
 * slot and kept textures sized by a divisor, each with its own budget and estimate. Shrinking
 * alternates between the two sorts, while spare atlas budget can be spent on doubling atlas sizes.
 */
#include "operations/MegabyteBudget.h"

#include "asset/Asset.h"
#include "gltf/GltfExport.h"
#include "settings/Logging.h"
#include "texture/ImageOps.h"
#include "texture/Texture.h"

#include <algorithm>
#include <tuple>

namespace tsnx {
namespace {

// Bounds the shrinking and enlarging loops. A shrinking pass may change nothing, so without the
// limit a budget that cannot be reached would keep the loop running.
constexpr int kLoopLimit = 1001;
// Divisors and enlarged widths stop here so that repeated doubling cannot
// overflow.
constexpr std::int32_t kMaxDoubling = 1 << 29;

// Typical encoded bytes per pixel when nothing was measured.
double defaultBytesPerPixel(std::int32_t slot) { return isPackedSlot(slot) ? 0.13124999999999998 : 0.375; }

// The slot groups halved in turn, cheapest to lose first.
const std::vector<std::vector<std::int32_t>> kSlotGroups = {
    {3}, {7}, {11, 12}, {13}, {14}, {15, 16}, {1, 6, 2}, {10}, {0}, {8}, {9}, {4, 5},
};

std::uint64_t imageWidth(const TextureKey& texture) {
    return texture && texture->image ? texture->image->width() : 0;
}
std::uint64_t imageHeight(const TextureKey& texture) {
    return texture && texture->image ? texture->image->height() : 0;
}

} // namespace

bool isPackedSlot(std::int32_t slot) { return slot == Metallic || slot == Roughness || slot == Occlusion; }

// Turns the sums into averages: 250000 bytes over 1000000 pixels give 0.25. A slot without pixels
// keeps its earlier value, and the sums are not reset, so later measurements add to them.
void TextureStatistics::finalize() {
    for (int s = 0; s < kBudgetSlotCount; ++s) {
        if (pixelSum[s] > 0) bytesPerPixel[s] = byteSum[s] / pixelSum[s];
    }
}

MegabyteCompactState::MegabyteCompactState(double megabytes)
    : targetMegabytes(megabytes), powerOfTwoMode(ImageOps::getPowerOfTwoMode()) {}

bool measureMeshBytes(const Asset& asset, double& meshBytes, double& animationBytes) {
    // The export writes its figures into a scratch object, so measuring does not touch the metrics
    // of the run.
    tsn::Metrics scratch;
    tsn::Metrics::create(scratch);
    std::uint64_t sizes[2] = {0, 0};
    const bool measured = exportGLTF(asset, "", "", true, false, GeoCompressionOptions(), &scratch, sizes);
    tsn::Metrics::destroy(scratch);
    // The first size includes the animation bytes held in the second, so 900 and 100 give 800 for
    // the mesh and 100 for animation.
    meshBytes = double(sizes[0]) - double(sizes[1]);
    animationBytes = double(sizes[1]);
    return measured;
}

double estimateBytesPerVertex(const MegabyteCompactState& state) {
    // From the second attempt on, the measured size replaces the fixed guesses below. The vertex
    // count test avoids a division by zero.
    if (state.attempt > 0 && state.vertexCount > 0) return state.meshBytes / state.vertexCount;
    const GeoCompressionOptions compression;
    if (compression.method == 1) return 49;
    if (compression.method == 2) {
        // Three position, three normal and two uv components are summed in bits and divided by 8,
        // then 32 bytes are added. Quantization of 12, 10 and 12 bits gives (36 + 30 + 24) / 8 +
        // 32 = 43.25.
        return (3.0 * compression.positionQuantization + 3.0 * compression.normalQuantization +
                2.0 * compression.uvQuantization) / 8.0 + 32.0;
    }
    return 60;
}

double estimateTextureBytes(const MegabyteCompactState& state, double& atlasEstimate, double& keptEstimate) {
    atlasEstimate = 0;
    for (int s = 0; s < kBudgetSlotCount; ++s) {
        const double bytesPerPixel = state.slotStatistics.bytesPerPixel[s];
        // Each active slot counts as one square texture: side 1024 at 0.25 bytes per pixel gives
        // 262144 bytes. A slot with resolution 0 or without a measured rate adds nothing.
        if (state.slotResolution[s] != 0 && bytesPerPixel > 1e-7) {
            const double side = state.slotResolution[s];
            atlasEstimate += bytesPerPixel * side * side;
        }
    }
    keptEstimate = 0;
    for (const auto& [texture, info] : state.keptTextures) {
        if (info.baked) continue;
        // The divisor is at least 1 to avoid dividing by zero. It applies to both sides in whole
        // pixels, so 1000 by 500 with divisor 8 counts as 125 by 62, and doubling the divisor cuts
        // the estimate to about a quarter.
        const std::uint64_t divisor = std::uint64_t(std::max(info.divisor, 1));
        const double c = info.bytesPerPixel > 0 ? info.bytesPerPixel : defaultBytesPerPixel(info.slot);
        keptEstimate += double(imageWidth(texture) / divisor) * double(imageHeight(texture) / divisor) * c;
    }
    return atlasEstimate + keptEstimate;
}

void splitTextureBudget(MegabyteCompactState& state, double budget) {
    state.textureBudget = budget;
    bool anyKept = false, anyBaked = false;
    double keptBytes = 0;
    for (const auto& [texture, info] : state.keptTextures) {
        if (info.baked) {
            anyBaked = true;
        } else {
            anyKept = true;
            keptBytes += info.bytes;
        }
    }
    // With only one sort of texture present, or with uv preservation dropped, the whole budget
    // goes to one side.
    if (state.uvPreservationDropped || !anyKept) {
        state.keptTextureBudget = 0;
        state.atlasTextureBudget = budget;
    } else if (!anyBaked) {
        state.keptTextureBudget = budget;
        state.atlasTextureBudget = 0;
    } else {
        state.keptTextureBudget = budget / 2;
        state.atlasTextureBudget = budget / 2;
        // Kept textures that need clearly less than half get their measured bytes plus 2 percent,
        // and the atlases take the rest. With budget 1000 and 300 kept bytes the split is 306 to
        // 694; with 480 kept bytes it stays 500 to 500, as 480 is not below 475.
        if (keptBytes < 0.95 * budget / 2) {
            state.keptTextureBudget = 1.02 * keptBytes;
            state.atlasTextureBudget = budget - 1.02 * keptBytes;
        }
    }
}

void setMeshBudget(MegabyteCompactState& state, double candidate, bool afterSplit) {
    // Written as a negation so that NaN is rejected together with negative values; the old budget
    // then stays.
    if (!(candidate >= 0)) return;
    if (afterSplit) {
        const double room = state.targetBytes() - state.textureBudget - state.overheadBytes;
        state.meshBudget = candidate < room ? 0.95 * room : candidate;
    } else {
        state.meshBudget = candidate;
    }
}

std::vector<std::int32_t> chooseSlotsToHalve(MegabyteCompactState& state) {
    std::vector<std::int32_t> slots;
    // An atlas budget equal to the estimate still goes on to halving. This early return leaves the
    // cursor in place, so the next call resumes with the same group.
    if (state.atlasTextureBudget > state.atlasTextureEstimate) return slots;
    // After the last group the cursor returns to 0 and this call yields no slots. An empty result
    // therefore does not mean that nothing is left to halve.
    if (state.slotGroupCursor < 0 || state.slotGroupCursor >= std::int32_t(kSlotGroups.size())) {
        state.slotGroupCursor = 0;
        return slots;
    }
    for (std::int32_t slot : kSlotGroups[std::size_t(state.slotGroupCursor)]) {
        if (state.slotResolution[std::size_t(slot)] > 0) slots.push_back(slot);
    }
    ++state.slotGroupCursor;
    return slots;
}

bool halveLargestKeptTexture(MegabyteCompactState& state) {
    if (state.keptTextureBudget > state.keptTextureEstimate) return false;
    KeptTextureInfo* largest = nullptr;
    // Ranks by measured bytes divided by the divisor, so an 800 byte texture ranks as 400 after
    // one halving and others get their turn. The pointer breaks ties between equal sizes.
    auto key = [](const KeptTextureInfo& info) {
        return std::make_tuple(info.bytes / std::max(info.divisor, 1), info.texture.get());
    };
    for (auto& [texture, info] : state.keptTextures) {
        if (info.baked) continue;
        if (!largest || key(*largest) < key(info)) largest = &info;
    }
    if (!largest || largest->divisor >= kMaxDoubling) return false;
    largest->divisor *= 2;
    // Packed textures of the same material are halved along with the chosen one, so that their
    // sizes keep the same ratio to each other.
    if (isPackedSlot(largest->slot)) {
        for (auto& [texture, info] : state.keptTextures) {
            if (&info == largest || info.baked || info.materialIndex != largest->materialIndex) continue;
            if (isPackedSlot(info.slot) && info.texture != largest->texture && info.divisor < kMaxDoubling) {
                info.divisor *= 2;
            }
        }
    }
    return true;
}

// Returns whether any size changed. slotsHalved is only ever set to true here, so the caller has
// to initialise it. With force the first pass runs even when the textures already fit.
bool fitTexturesToBudget(MegabyteCompactState& state, bool force, bool& slotsHalved) {
    // On the first attempt there are no measurements to estimate from.
    if (state.attempt == 0) return false;
    if (state.attempt == 1) {
        // The second attempt starts from an estimate for the current slot sizes; later ones start
        // from the textureBytes already in the state.
        state.textureBytes = estimateTextureBytes(state, state.atlasTextureEstimate, state.keptTextureEstimate);
    }
    bool changed = false;
    for (int pass = 0; pass < kLoopLimit; ++pass) {
        if (state.textureBytes <= state.textureBudget && !(pass == 0 && force)) break;
        bool stepChanged = false;
        // Even steps shrink atlas slots, odd steps one kept texture. The step counter lives in the
        // state, so the alternation continues across calls. It advances even when a step changes
        // nothing, which gives the other sort its turn.
        if (state.halvingStep % 2 == 0) {
            const std::vector<std::int32_t> slots = chooseSlotsToHalve(state);
            // Whole-number halving: a side of 1 becomes 0, which switches the slot off.
            for (std::int32_t slot : slots) state.slotResolution[std::size_t(slot)] /= 2;
            if (!slots.empty()) {
                slotsHalved = true;
                stepChanged = true;
            }
        } else {
            stepChanged = halveLargestKeptTexture(state);
        }
        if (stepChanged) {
            // Re-estimated after each change, because the loop condition and both halving
            // functions compare these figures with the budgets.
            state.textureBytes = estimateTextureBytes(state, state.atlasTextureEstimate, state.keptTextureEstimate);
            changed = true;
        }
        ++state.halvingStep;
    }
    bool dropped = false;
    for (std::int32_t slot : {TSNormal, OSNormal}) {
        std::int32_t& side = state.slotResolution[std::size_t(slot)];
        // Sides of 1 to 511 are switched off, while 512 stays.
        if (side >= 1 && side <= 511) {
            side = 0;
            dropped = true;
        }
    }
    if (dropped) {
        changed = true;
        logInfo(3) << "Skipping normal texture due to low resolution." << std::endl;
    }
    return changed;
}

void applyKeptTextureScales(const MegabyteCompactState& state, Asset& output) {
    std::map<std::shared_ptr<Texture>, std::shared_ptr<Texture>> replacements;
    for (const auto& [texture, info] : state.keptTextures) {
        if (info.baked || info.divisor <= 1 || !texture) continue;
        // A divisor of 4 scales by 0.25. When scaling yields no texture, the output keeps the
        // original.
        if (auto scaled = ImageOps::scaleTexture(texture, 1.0 / double(info.divisor))) replacements[texture] = scaled;
    }
    output.replaceTextures(replacements);
}

void redistributeAtlasBudget(MegabyteCompactState& state) {
    std::vector<TextureStatistics*> paired;
    for (const AtlasGroup& group : state.atlasGroups) {
        TextureStatistics* match = nullptr;
        for (TextureStatistics& statistics : state.atlasStatistics) {
            if (statistics.kind == group.kind) {
                match = &statistics;
                break;
            }
        }
        // Each group needs statistics of its kind. If one lacks them, the function returns before
        // any resolution has changed.
        if (!match) return;
        paired.push_back(match);
    }
    // The averages per atlas kind are computed here because measuring only adds to their sums.
    for (TextureStatistics& statistics : state.atlasStatistics) statistics.finalize();

    struct Candidate {
        std::size_t group;
        std::int32_t slot;
        double bytesPerPixel;
        double bytes;
    };
    std::vector<Candidate> candidates;
    double total = 0;
    for (std::size_t g = 0; g < state.atlasGroups.size(); ++g) {
        const TextureStatistics& statistics = *paired[g];
        for (const auto& [slot, size] : state.atlasGroups[g].resolutions) {
            if (slot < 0 || slot >= kBudgetSlotCount) continue;
            const double bytesPerPixel = statistics.bytesPerPixel[std::size_t(slot)];
            // Slots without measured pixels or with a negligible rate are left out, since the cost
            // of enlarging them cannot be estimated.
            if (statistics.pixelSum[std::size_t(slot)] < 1 || bytesPerPixel < 0.0001) continue;
            const double width = size.first;
            candidates.push_back({g, slot, bytesPerPixel, width * width * bytesPerPixel});
            total += candidates.back().bytes;
        }
    }
    double room = state.atlasTextureBudget - total;
    // Spare room under 1 percent of the whole target is left unused.
    if (room < 0.01 * state.targetBytes()) return;
    // The cheapest bytes per pixel come first, so the room buys as many pixels as possible. The
    // stable sort keeps the group order among equal rates.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.bytesPerPixel < b.bytesPerPixel; });
    for (int step = 0; step < kLoopLimit; ++step) {
        Candidate* chosen = nullptr;
        for (Candidate& candidate : candidates) {
            // Doubling both sides makes four times the bytes, so the increase is three times the
            // current bytes and must fit in the room. Packed slots are never enlarged here.
            if (isPackedSlot(candidate.slot) || !(3 * candidate.bytes < room)) continue;
            const auto& size = state.atlasGroups[candidate.group].resolutions[candidate.slot];
            if (size.first >= kMaxDoubling || size.second >= kMaxDoubling) continue;
            chosen = &candidate;
            break;
        }
        if (!chosen) break;
        auto& size = state.atlasGroups[chosen->group].resolutions[chosen->slot];
        size.first *= 2;
        size.second *= 2;
        // Charges the increase plus 5 percent, and must run before bytes is updated. With room
        // 1000 and 100 bytes, the room falls to 685 and bytes rises to 400; another doubling would
        // need 1200, so this candidate is passed over from then on.
        room -= 1.05 * 3 * chosen->bytes;
        chosen->bytes *= 4;
    }
}

void measureMegabyteAttempt(MegabyteCompactState& state, const Asset& output) {
    state.restartDirection = 0;
    // The sizes of textures measured before are reused; only the output's
    // own textures enter the map, so its sum is the output's texture bytes.
    std::vector<std::int32_t> used;
    output.collectUsedMaterialIndices(used);
    // Entries of freed textures are dropped, so the cache does not grow with every attempt.
    for (auto it = state.encodedSizes.begin(); it != state.encodedSizes.end();) {
        it = it->first.expired() ? state.encodedSizes.erase(it) : std::next(it);
    }
    TextureSizeMap sizes;
    for (std::int32_t m : used) {
        const Material& material = *output.materials[std::size_t(m)];
        for (std::int32_t slot = 0; slot < kAttributeSlotCount; ++slot) {
            const auto texture = material.getTexture(AttributeSlot(slot));
            const auto cached = texture ? state.encodedSizes.find(texture) : state.encodedSizes.end();
            if (cached != state.encodedSizes.end()) sizes.emplace(texture, cached->second);
        }
    }
    state.textureBytes = double(estimateTextureExportSizes(output, sizes));
    // Newly measured sizes go into the cache for the next attempt; insert leaves entries that are
    // already there alone.
    for (const auto& entry : sizes) state.encodedSizes.insert(entry);
    measureMeshBytes(output, state.meshBytes, state.animationBytes);
    const double total = state.measuredBytes();
    const double target = state.targetBytes();
    // Direction 2 means too large, and hitting the target exactly counts as such. Direction 1
    // means under 80 percent of it and is only given on the first two attempts. For a target of 10
    // MB, 10 gives 2, 7.9 gives 1 at first, and 8 is accepted with 0. Acceptance returns before
    // the records below are rebuilt.
    if (total >= target) {
        state.restartDirection = 2;
    } else if (total < 0.8 * target && state.attempt < 2) {
        state.restartDirection = 1;
    } else {
        return;
    }

    state.atlasTextureEstimate = 0;
    state.keptTextureEstimate = 0;
    // The records are rebuilt from the measured output, so entries from the previous attempt, with
    // their divisors, must not remain.
    state.keptTextures.clear();
    for (std::int32_t m : used) {
        const Material& material = *output.materials[std::size_t(m)];
        for (std::int32_t slot = 0; slot < kAttributeSlotCount; ++slot) {
            const auto texture = material.getTexture(AttributeSlot(slot));
            // A texture used by several materials or slots is counted once, under the first
            // material and slot that reach it.
            if (!texture || state.keptTextures.count(texture)) continue;
            const auto size = sizes.find(texture);
            if (size == sizes.end() || size->second == 0) continue;
            const double bytes = double(size->second);
            const double pixels = double(imageWidth(texture)) * double(imageHeight(texture));
            KeptTextureInfo info;
            info.materialIndex = m;
            info.texture = texture;
            info.slot = slot;
            info.pixels = pixels;
            info.bytes = bytes;
            info.bytesPerPixel = pixels > 0 ? bytes / pixels : 0;
            const auto member = state.atlasMembership.find(texture);
            if (member != state.atlasMembership.end()) {
                state.atlasTextureEstimate += bytes;
                state.slotStatistics.pixelSum[std::size_t(slot)] += pixels;
                state.slotStatistics.byteSum[std::size_t(slot)] += bytes;
                // A membership index outside the statistics still counts towards the totals per
                // slot, but towards no atlas kind.
                if (member->second >= 0 && std::size_t(member->second) < state.atlasStatistics.size()) {
                    TextureStatistics& statistics = state.atlasStatistics[std::size_t(member->second)];
                    statistics.pixelSum[std::size_t(slot)] += pixels;
                    statistics.byteSum[std::size_t(slot)] += bytes;
                }
                // Remembered so that a later attempt still recognises the texture as baked when it
                // is no longer in the current membership.
                state.atlasTextureHistory[texture] = member->second;
                info.baked = true;
            } else if (state.atlasTextureHistory.count(texture)) {
                // A texture known only from the history adds to the estimate but not to the pixel
                // and byte sums.
                state.atlasTextureEstimate += bytes;
                info.baked = true;
            } else {
                state.keptTextureEstimate += bytes;
            }
            state.keptTextures.emplace(texture, info);
        }
    }
    // Must follow the loop, as the averages need the complete sums.
    state.slotStatistics.finalize();
}

} // namespace tsnx
