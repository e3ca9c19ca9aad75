/*
 * Turns the blocks of several slices into two shared codebooks and index arrays per slice. The
 * blocks are flattened into one list, and positions in that list tie together the clustering
 * results, the member lists and the final indices. Cluster membership is settled once for
 * endpoints and then once for selectors; the refinement passes change only the codebook entries.
 * Sorting renumbers the endpoints, so it must follow the refinement, which still uses cluster
 * numbers as codebook positions. Neighbour reuse comes last because it rewrites the final indices.
 */
#include "texture/ktx2/Etc1sEncoding.h"

#include "texture/ktx2/ParallelFor.h"
#include "texture/ktx2/VectorClustering.h"

#include <algorithm>
#include <numeric>

namespace tsnx::Ktx2 {

namespace {

struct BlockRef {
    const Etc1sBlockPixels* pixels;
};

// Member lists of every cluster.
std::vector<std::vector<std::uint32_t>> membersOf(const std::vector<std::uint32_t>& assignment, std::uint32_t clusters) {
    // Each list holds its block numbers in ascending order, and gatherPixels keeps that order, so
    // the pixels of member i start at i * 16. Every assignment must be below clusters.
    std::vector<std::vector<std::uint32_t>> members(clusters);
    for (std::uint32_t i = 0; i < assignment.size(); ++i) members[assignment[i]].push_back(i);
    return members;
}

// Pixels of the given blocks, one after another.
std::vector<Rgb8> gatherPixels(const std::vector<BlockRef>& blocks, const std::vector<std::uint32_t>& members) {
    std::vector<Rgb8> pixels;
    pixels.reserve(members.size() * 16);
    for (std::uint32_t m : members) pixels.insert(pixels.end(), blocks[m].pixels->begin(), blocks[m].pixels->end());
    return pixels;
}

Etc1sSelector packSelector(const std::uint8_t values[16]) {
    // Texel i = x + 4 y goes to bit 2i, where selectorAt reads it: x 1, y 1 is texel 5, at bits 10
    // and 11.
    Etc1sSelector packed = 0;
    for (unsigned i = 0; i < 16; ++i) packed |= Etc1sSelector(values[i] & 3) << (2 * i);
    return packed;
}

// The selector entry of least error for blocks that each keep their own
// endpoint: every texel position takes the value best over all members.
Etc1sSelector bestSharedSelector(const std::vector<BlockRef>& blocks, const std::vector<std::uint32_t>& members,
                                 const std::vector<Etc1sEndpoint>& endpoints, const std::vector<std::uint32_t>& blockEndpoint) {
    // Texel positions do not influence one another, so 16 separate minima over the summed errors
    // give the best entry without trying combinations. Ties keep the lower value, and an empty
    // member list gives 0.
    std::uint64_t error[16][4] = {};
    for (std::uint32_t m : members) {
        std::uint8_t palette[4][3];
        etc1sPalette(endpoints[blockEndpoint[m]], palette);
        for (unsigned t = 0; t < 16; ++t)
            for (unsigned s = 0; s < 4; ++s) error[t][s] += colourError((*blocks[m].pixels)[t].c, palette[s]);
    }
    std::uint8_t values[16];
    for (unsigned t = 0; t < 16; ++t) {
        values[t] = 0;
        for (std::uint8_t s = 1; s < 4; ++s)
            if (error[t][s] < error[t][values[t]]) values[t] = s;
    }
    return packSelector(values);
}

std::uint64_t blockError(const Etc1sBlockPixels& pixels, const Etc1sEndpoint& endpoint, Etc1sSelector selector) {
    std::uint8_t palette[4][3];
    etc1sPalette(endpoint, palette);
    std::uint64_t error = 0;
    for (unsigned t = 0; t < 16; ++t) error += colourError(pixels[t].c, palette[(selector >> (2 * t)) & 3]);
    return error;
}

// Makes blocks repeat their neighbours' indices where the error allows it,
// in raster order, so that the slice coding finds more predictions and
// selector history hits.
void reuseNeighbours(const Etc1sSliceInput& slice, const Etc1sCoded& coded, float tolerance, Etc1sSliceIndices& indices) {
    constexpr std::size_t kRecentSelectors = 8;
    std::vector<std::uint16_t> recent;
    for (std::uint32_t y = 0; y < slice.blocksY; ++y)
        for (std::uint32_t x = 0; x < slice.blocksX; ++x) {
            const std::size_t b = std::size_t(y) * slice.blocksX + x;
            const Etc1sBlockPixels& pixels = slice.blocks[b];
            std::uint16_t& endpoint = indices.endpoints[b];
            std::uint16_t& selector = indices.selectors[b];
            const std::uint64_t own = blockError(pixels, coded.endpoints[endpoint], coded.selectors[selector]);
            // One budget, taken from the error before any swap, covers the endpoint and selector
            // changes together. With an own error of 1000 and a tolerance of 0.25 it is 1000 + 250
            // + 16 = 1266; the fixed 16 lets a block with zero error swap too.
            const std::uint64_t allowed = own + std::uint64_t(double(own) * tolerance) + 16;
            std::uint64_t best = own;
            std::uint16_t chosen = endpoint;
            for (int n = 0; n < 2; ++n) {
                if (n == 0 ? x == 0 : y == 0) continue;
                // Indices are rewritten in place, so the left and upper entries are already final
                // here and a reused endpoint can spread along a row or column.
                const std::uint16_t candidate = indices.endpoints[n == 0 ? b - 1 : b - slice.blocksX];
                if (candidate == endpoint) {
                    chosen = candidate;
                    break;
                }
                const std::uint64_t e = blockError(pixels, coded.endpoints[candidate], coded.selectors[selector]);
                // The first neighbour within budget is taken even if it is worse than the block's
                // own endpoint; the second must then beat the first. With a budget of 1266, a left
                // neighbour at 1200 is accepted and the upper one needs less than 1200.
                if (e <= allowed && (chosen == endpoint || e < best)) best = e, chosen = candidate;
            }
            endpoint = chosen;
            const std::uint64_t withEndpoint = blockError(pixels, coded.endpoints[endpoint], coded.selectors[selector]);
            const std::uint64_t selectorAllowed = std::max(allowed, withEndpoint);
            // Entries run from most to least recent. Meeting the block's own selector ends the
            // search, since it is already in the history and only older entries follow.
            for (std::uint16_t candidate : recent) {
                if (candidate == selector) break;
                if (blockError(pixels, coded.endpoints[endpoint], coded.selectors[candidate]) <= selectorAllowed) {
                    selector = candidate;
                    break;
                }
            }
            // Moves the selector to the front without leaving a duplicate, so the history holds at
            // most eight distinct indices.
            recent.erase(std::remove(recent.begin(), recent.end(), selector), recent.end());
            recent.insert(recent.begin(), selector);
            if (recent.size() > kRecentSelectors) recent.pop_back();
        }
}

} // namespace

Etc1sCoded encodeEtc1s(const std::vector<Etc1sSliceInput>& slices, const Etc1sParameters& parameters) {
    std::vector<BlockRef> blocks;
    for (const Etc1sSliceInput& slice : slices)
        for (const Etc1sBlockPixels& block : slice.blocks) blocks.push_back({&block});
    const std::size_t count = blocks.size();
    const unsigned threads = parameters.threads;
    const int effort = std::clamp(parameters.effort, 0, 5);
    Etc1sCoded coded;

    // 1. Endpoint of every block on its own, as a point (base colour and
    // modifier size) for the endpoint codebook.
    std::vector<float> endpointPoints(count * 4);
    // This fit only places the block for clustering, as step 2 fits the codebook entries afresh,
    // so effort is capped at 1. Each task writes only the four floats of its own block.
    parallelFor(count, threads, [&](std::size_t b) {
        const Etc1sEndpoint e = fitEndpoint(blocks[b].pixels->data(), 16, std::min(effort, 1));
        for (int c = 0; c < 3; ++c) endpointPoints[b * 4 + c] = float(expand5(e.color[c]));
        // Half the largest modifier runs from 4 for table 0 to 91.5 for table 7, which separates
        // blocks of equal colour but different contrast.
        endpointPoints[b * 4 + 3] = float(kEtc1Modifiers[e.inten][3]) * 0.5f;
    });
    std::uint32_t endpointCount = 0;
    // The upper clamp of 16128 also keeps every index within the 16 bits used for the slice
    // indices.
    std::vector<std::uint32_t> blockEndpoint = clusterPoints(
        endpointPoints, 4, std::clamp<std::uint32_t>(parameters.maxEndpoints, 1, kMaxEtc1sCodebookSize), endpointCount);
    std::vector<std::vector<std::uint32_t>> endpointMembers = membersOf(blockEndpoint, endpointCount);

    // 2. One endpoint per cluster for all of its pixels.
    coded.endpoints.resize(endpointCount);
    parallelFor(endpointCount, threads, [&](std::size_t c) {
        const std::vector<Rgb8> pixels = gatherPixels(blocks, endpointMembers[c]);
        coded.endpoints[c] = fitEndpoint(pixels.data(), pixels.size(), effort);
    });

    // 3. The selectors each block wants with its endpoint, clustered.
    std::vector<float> selectorPoints(count * 16);
    parallelFor(count, threads, [&](std::size_t b) {
        std::uint8_t values[16];
        chooseSelectors(coded.endpoints[blockEndpoint[b]], blocks[b].pixels->data(), 16, values);
        // Selector values rise from the darkest to the brightest modifier, so the numeric distance
        // between two of them is meaningful to the clustering.
        for (unsigned t = 0; t < 16; ++t) selectorPoints[b * 16 + t] = float(values[t]);
    });
    std::uint32_t selectorCount = 0;
    std::vector<std::uint32_t> blockSelector = clusterPoints(
        selectorPoints, 16, std::clamp<std::uint32_t>(parameters.maxSelectors, 1, kMaxEtc1sCodebookSize), selectorCount);
    std::vector<std::vector<std::uint32_t>> selectorMembers = membersOf(blockSelector, selectorCount);
    coded.selectors.resize(selectorCount);
    auto refreshSelectors = [&] {
        parallelFor(selectorCount, threads, [&](std::size_t s) {
            coded.selectors[s] = bestSharedSelector(blocks, selectorMembers[s], coded.endpoints, blockEndpoint);
        });
    };
    refreshSelectors();

    // 4. Refinement: endpoints fitted to the selectors their blocks got,
    // then the shared selectors again.
    const int passes = effort >= 4 ? 3 : effort >= 1 ? effort : 0;
    // Neither half of a pass raises the total error: an endpoint is replaced only when strictly
    // better for the current selectors, and refreshSelectors then picks the best shared values for
    // the new endpoints. Selectors stay unchanged while the endpoint tasks read them.
    for (int pass = 0; pass < passes; ++pass) {
        parallelFor(endpointCount, threads, [&](std::size_t c) {
            const std::vector<Rgb8> pixels = gatherPixels(blocks, endpointMembers[c]);
            std::vector<std::uint8_t> selectors(pixels.size());
            for (std::size_t i = 0; i < endpointMembers[c].size(); ++i) {
                const Etc1sSelector s = coded.selectors[blockSelector[endpointMembers[c][i]]];
                for (unsigned t = 0; t < 16; ++t) selectors[i * 16 + t] = std::uint8_t((s >> (2 * t)) & 3);
            }
            std::uint64_t oldError = 0, newError = 0;
            std::uint8_t palette[4][3];
            etc1sPalette(coded.endpoints[c], palette);
            for (std::size_t i = 0; i < pixels.size(); ++i) oldError += colourError(pixels[i].c, palette[selectors[i]]);
            const Etc1sEndpoint refined = fitEndpointToSelectors(pixels.data(), selectors.data(), pixels.size(), &newError);
            if (newError < oldError) coded.endpoints[c] = refined;
        });
        refreshSelectors();
    }

    // 5. Endpoints in order of brightness, so that neighbouring blocks tend
    // to have close indices.
    std::vector<std::uint32_t> order(endpointCount);
    std::iota(order.begin(), order.end(), 0u);
    auto luma = [&](std::uint32_t i) {
        const Etc1sEndpoint& e = coded.endpoints[i];
        return 2 * e.color[0] + 5 * e.color[1] + e.color[2];
    };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return luma(a) < luma(b); });
    // rank inverts order, from old cluster number to new position: order {2, 0, 1} gives rank {1,
    // 2, 0}.
    std::vector<std::uint32_t> rank(endpointCount);
    std::vector<Etc1sEndpoint> sorted(endpointCount);
    for (std::uint32_t i = 0; i < endpointCount; ++i) {
        rank[order[i]] = i;
        sorted[i] = coded.endpoints[order[i]];
    }
    coded.endpoints = std::move(sorted);

    // Runs on across slices, matching the order in which blocks was filled.
    std::size_t at = 0;
    for (const Etc1sSliceInput& slice : slices) {
        Etc1sSliceIndices indices;
        indices.endpoints.resize(slice.blocks.size());
        indices.selectors.resize(slice.blocks.size());
        for (std::size_t b = 0; b < slice.blocks.size(); ++b, ++at) {
            indices.endpoints[b] = std::uint16_t(rank[blockEndpoint[at]]);
            indices.selectors[b] = std::uint16_t(blockSelector[at]);
        }
        coded.slices.push_back(std::move(indices));
    }
    // The test matters because the fixed slack of 16 would allow swaps even at tolerance 0. Slices
    // can run in parallel, as each task changes only its own indices and just reads the codebooks.
    if (parameters.reuseTolerance > 0)
        parallelFor(slices.size(), threads,
                    [&](std::size_t s) { reuseNeighbours(slices[s], coded, parameters.reuseTolerance, coded.slices[s]); });
    return coded;
}

} // namespace tsnx::Ktx2
