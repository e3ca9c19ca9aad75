/*
 * Encodes 4 x 4 texel blocks as UASTC by trying modes and keeping the one with the smallest
 * squared error. encodeUastcBlock picks the modes by content and effort. For each, tryMode fits
 * endpoints to the texels, finishCandidate quantises them, chooses weights and packs, and a refit
 * from those weights may follow. Errors are taken from the decoded block, so candidates of
 * different modes compare fairly. uastcRateDistortion is a separate later pass over finished
 * blocks: it replaces a block by a copy of an earlier one where the added error stays within a
 * bound.
 */
#include "texture/ktx2/UastcEncoding.h"

#include "texture/ktx2/ParallelFor.h"
#include "texture/ktx2/UastcBlock.h"
#include "texture/ktx2/UastcEtcHints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tsnx::Ktx2 {

namespace {

// Stored endpoint value of each mode nearest to every 8-bit value.
struct EndpointQuantizer {
    std::uint8_t nearest[kUastcModeCount][256];
    // Tries each stored level for each byte value; on a tie the lower stored value stays. Mode 8
    // stores plain bytes, so its row is left unset and must not be read. The 8-bit modes have 256
    // levels, so a stored value still fits a byte.
    EndpointQuantizer() {
        for (int mode = 0; mode < kUastcModeCount; ++mode) {
            if (mode == 8) continue;
            const unsigned levels = uastcEndpointLevels(mode);
            for (int v = 0; v < 256; ++v) {
                unsigned best = 0;
                int bestDistance = 1 << 30;
                for (unsigned q = 0; q < levels; ++q) {
                    const int d = std::abs(int(uastcUnquantizeEndpoint(mode, q)) - v);
                    if (d < bestDistance) bestDistance = d, best = q;
                }
                nearest[mode][v] = std::uint8_t(best);
            }
        }
    }
};
// Built on first use and only read afterwards. C++ initialises a local static once even when
// several threads arrive together.
const EndpointQuantizer& quantizer() {
    static const EndpointQuantizer instance;
    return instance;
}

// Fitted endpoints can lie outside the byte range: -3.2 becomes 0, 127.5 becomes 128 and 300
// becomes 255.
std::uint8_t clampByte(double v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

// One subset's texels and the channels a plane interpolates.
struct Subset {
    int texels[16];
    int count = 0;
};

// Low and high endpoint of the given channels along the principal axis of
// the texels.
void principalEndpoints(const UastcTexels& px, const Subset& subset, const int* channels, int channelCount,
                        double low[4], double high[4]) {
    // The results are indexed by position in channels, not by channel number, and the caller puts
    // them in place. The subset needs at least one texel because the mean divides by its count.
    double mean[4] = {};
    for (int i = 0; i < subset.count; ++i)
        for (int c = 0; c < channelCount; ++c) mean[c] += px[subset.texels[i] * 4 + channels[c]];
    for (int c = 0; c < channelCount; ++c) mean[c] /= subset.count;
    double cov[4][4] = {};
    for (int i = 0; i < subset.count; ++i)
        for (int a = 0; a < channelCount; ++a)
            for (int b = 0; b < channelCount; ++b)
                cov[a][b] += (px[subset.texels[i] * 4 + channels[a]] - mean[a]) * (px[subset.texels[i] * 4 + channels[b]] - mean[b]);
    // Power iteration: multiplying by the covariance again and again turns the vector towards the
    // direction in which the texels spread most. Eight rounds are an approximation, which is
    // enough as the endpoints are quantised later.
    double axis[4] = {1, 1, 1, 1};
    for (int iteration = 0; iteration < 8; ++iteration) {
        double next[4] = {};
        for (int a = 0; a < channelCount; ++a)
            for (int b = 0; b < channelCount; ++b) next[a] += cov[a][b] * axis[b];
        double length = 0;
        for (int a = 0; a < channelCount; ++a) length += next[a] * next[a];
        length = std::sqrt(length);
        // A subset of equal texels has no covariance. Stopping avoids a division by zero, and
        // since each projection is then 0, both endpoints fall on the mean.
        if (length < 1e-9) break;
        for (int a = 0; a < channelCount; ++a) axis[a] = next[a] / length;
    }
    // The endpoints are the outermost projections onto the axis. For a single channel the axis is
    // 1: values 10, 20 and 60 have the mean 30, offsets from -20 to 30 and thus the endpoints 10
    // and 60.
    double lo = std::numeric_limits<double>::max(), hi = -lo;
    for (int i = 0; i < subset.count; ++i) {
        double t = 0;
        for (int c = 0; c < channelCount; ++c) t += (px[subset.texels[i] * 4 + channels[c]] - mean[c]) * axis[c];
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    for (int c = 0; c < channelCount; ++c) {
        low[c] = mean[c] + lo * axis[c];
        high[c] = mean[c] + hi * axis[c];
    }
}

// One attempt at a block: its fields, the packed bytes and the error of these bytes. The error
// starts at the maximum, so the first finished attempt replaces an empty best.
struct Candidate {
    UastcBlockFields fields;
    std::uint8_t block[16];
    std::uint64_t error = std::numeric_limits<std::uint64_t>::max();
};

// Must match the order in which decodeUastcBlock reads the values: low and high of each channel in
// turn, subset after subset. In a two-subset RGB mode, the high blue value of subset 1 is at 6 + 4
// + 1 = 11. With luminance and alpha, luminance takes slots 0 and 1 and alpha 2 and 3.
int storedEndpointIndex(const UastcModeLayout& layout, int subset, int channel, bool highEnd) {
    const int perSubset = layout.channels == 2 ? 4 : layout.channels * 2;
    const int slot = layout.channels == 2 ? (channel == 3 ? 2 : 0) : channel * 2;
    return subset * perSubset + slot + (highEnd ? 1 : 0);
}

// Channels of each plane of a mode: plane 1 holds the selected channel.
void planeChannels(int mode, int componentSelect, int channels0[4], int& count0, int channels1[1], int& count1) {
    // Mode 13 with selection 1 puts red, blue and alpha in plane 0 and green in plane 1. Without a
    // second plane count1 stays 0. Mode 17 has no selection and always separates alpha, as the
    // decoder does.
    const UastcModeLayout& layout = uastcLayout(mode);
    const int all = layout.channels == 3 ? 3 : 4;
    const int separate = layout.dualPlane ? (mode == 17 ? 3 : componentSelect) : -1;
    count0 = count1 = 0;
    for (int c = 0; c < all; ++c) {
        if (layout.channels == 2 && (c == 1 || c == 2)) continue; // luminance is fitted on red
        if (c == separate)
            channels1[count1++] = c;
        else
            channels0[count0++] = c;
    }
}

// Builds the block of a mode, pattern and component selection from fitted
// endpoints, choosing each texel's weight against the quantised endpoints.
void finishCandidate(const UastcTexels& px, Candidate& cand, double low[3][4], double high[3][4]) {
    // Expects mode, pattern and component selection to be set; endpoints, weights, block and error
    // are overwritten.
    UastcBlockFields& f = cand.fields;
    const int mode = f.mode;
    const UastcModeLayout& layout = uastcLayout(mode);
    const EndpointQuantizer& q = quantizer();
    std::uint8_t unq[3][4][2];
    for (int s = 0; s < layout.subsets; ++s)
        for (int c = 0; c < 4; ++c) {
            // RGB modes store no alpha and decode it as 255.
            if (layout.channels == 3 && c == 3) {
                unq[s][c][0] = unq[s][c][1] = 255;
                continue;
            }
            if (layout.channels == 2 && (c == 1 || c == 2)) continue;
            for (int end = 0; end < 2; ++end) {
                const std::uint8_t stored = q.nearest[mode][clampByte(end ? high[s][c] : low[s][c])];
                f.endpoints[storedEndpointIndex(layout, s, c, end == 1)] = stored;
                // The weights are searched against the value the decoder will see, so they can
                // make up for part of the rounding of the endpoints.
                unq[s][c][end] = uastcUnquantizeEndpoint(mode, stored);
            }
        }
    if (layout.channels == 2)
        for (int s = 0; s < layout.subsets; ++s)
            for (int c = 1; c < 3; ++c) unq[s][c][0] = unq[s][0][0], unq[s][c][1] = unq[s][0][1];

    int channels0[4], channels1[1], count0, count1;
    planeChannels(mode, f.componentSelect, channels0, count0, channels1, count1);
    const int levels = 1 << layout.weightBits;
    const int planes = layout.dualPlane ? 2 : 1;
    for (int t = 0; t < 16; ++t) {
        const int s = uastcSubset(mode, f.pattern, t);
        for (int p = 0; p < planes; ++p) {
            const int* channels = p == 0 ? channels0 : channels1;
            const int count = p == 0 ? count0 : count1;
            std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
            int chosen = 0;
            // Up to 32 weights are tried per texel and plane. The planes are independent because
            // they share no channel.
            for (int w = 0; w < levels; ++w) {
                const unsigned weight = uastcUnquantizeWeight(layout.weightBits, unsigned(w));
                std::uint64_t e = 0;
                for (int k = 0; k < count; ++k) {
                    const int c = channels[k];
                    // The same blend as in decodeUastcBlock, down to the rounding; multiplying by
                    // 257 repeats the byte in 16 bits. If the two differed, the search would
                    // favour weights that decode worse.
                    const unsigned l = unsigned(unq[s][c][0]) * 257, h = unsigned(unq[s][c][1]) * 257;
                    const int v = int(((l * (64 - weight) + h * weight + 32) >> 6) >> 8);
                    const int d = v - px[t * 4 + c];
                    // Luminance stands for red, green and blue, so its error counts three times
                    // against that of alpha.
                    e += std::uint64_t(d * d) * (layout.channels == 2 && c == 0 ? 3 : 1);
                }
                if (e < best) best = e, chosen = w;
            }
            f.weights[p][t] = std::uint8_t(chosen);
        }
    }
    // Anchor texels need a weight below the middle: otherwise swap that
    // plane's endpoints in the subset and mirror its weights.
    int anchors[3];
    uastcAnchors(mode, f.pattern, anchors);
    for (int s = 0; s < layout.subsets; ++s)
        for (int p = 0; p < planes; ++p) {
            const int a = anchors[s];
            // An anchor weight in the lower half already has a top bit of 0. With 2-bit weights an
            // anchor of 3 becomes 0 and its neighbours of 1 become 2; as the weight tables are
            // mirrored, the colours stay the same.
            if (f.weights[p][a] < levels / 2) continue;
            const int* channels = p == 0 ? channels0 : channels1;
            const int count = p == 0 ? count0 : count1;
            // Only the channels of this plane are swapped. The other plane has its own weight at
            // the anchor and may need the opposite order.
            for (int k = 0; k < count; ++k)
                std::swap(f.endpoints[storedEndpointIndex(layout, s, channels[k], false)],
                          f.endpoints[storedEndpointIndex(layout, s, channels[k], true)]);
            for (int t = 0; t < 16; ++t)
                if (uastcSubset(mode, f.pattern, t) == s) f.weights[p][t] = std::uint8_t(levels - 1 - f.weights[p][t]);
        }
    // Must follow the swaps, since packing drops the top bit of the anchor weights.
    packUastcBlock(f, cand.block);
    cand.error = uastcBlockError(cand.block, px);
}

// Least-squares endpoints for the weights a candidate chose.
void refitEndpoints(const UastcTexels& px, const Candidate& cand, double low[3][4], double high[3][4]) {
    // Looks for the low and high values that minimise the squared distance between (1 - w) * low +
    // w * high and the texels, for each subset and plane with the weights held fixed.
    const UastcBlockFields& f = cand.fields;
    const UastcModeLayout& layout = uastcLayout(f.mode);
    int channels0[4], channels1[1], count0, count1;
    planeChannels(f.mode, f.componentSelect, channels0, count0, channels1, count1);
    // Solved in the orientation of the stored weights; finishCandidate
    // chooses the weights again for the new endpoints.
    for (int s = 0; s < layout.subsets; ++s)
        for (int p = 0; p < (layout.dualPlane ? 2 : 1); ++p) {
            // The sums of the 2 x 2 normal equations: aa, ab and bb depend on the weights alone
            // and are shared by the channels, while ax and bx hold one right-hand side per
            // channel.
            double aa = 0, ab = 0, bb = 0, ax[4] = {}, bx[4] = {};
            const int* channels = p == 0 ? channels0 : channels1;
            const int count = p == 0 ? count0 : count1;
            for (int t = 0; t < 16; ++t) {
                if (uastcSubset(f.mode, f.pattern, t) != s) continue;
                const double w = uastcUnquantizeWeight(layout.weightBits, f.weights[p][t]) / 64.0;
                aa += (1 - w) * (1 - w);
                ab += (1 - w) * w;
                bb += w * w;
                for (int k = 0; k < count; ++k) {
                    ax[k] += (1 - w) * px[t * 4 + channels[k]];
                    bx[k] += w * px[t * 4 + channels[k]];
                }
            }
            const double det = aa * bb - ab * ab;
            // If all weights are equal, the two endpoints can't be told apart. Skipping keeps the
            // values the caller passed in, so low and high must be filled beforehand.
            if (std::fabs(det) < 1e-9) continue;
            for (int k = 0; k < count; ++k) {
                const int c = channels[k];
                // Texels of 10 at weight 0 and 50 at weight 1 give aa = bb = 1 and ab = 0, hence
                // 10 and 50. Results may leave the byte range; finishCandidate clamps them.
                low[s][c] = (ax[k] * bb - bx[k] * ab) / det;
                high[s][c] = (bx[k] * aa - ax[k] * ab) / det;
            }
        }
}

// Fits one mode, pattern and selection and stores the result in best only if its error is strictly
// smaller, so on a tie the mode tried earlier stays.
void tryMode(const UastcTexels& px, int mode, int pattern, int componentSelect, bool refine, Candidate& best) {
    const UastcModeLayout& layout = uastcLayout(mode);
    Candidate cand;
    cand.fields.mode = mode;
    cand.fields.pattern = pattern;
    cand.fields.componentSelect = componentSelect;
    Subset subsets[3];
    // Sorts the texels into their subsets; modes with one subset put all 16 into the first.
    for (int t = 0; t < 16; ++t) {
        Subset& s = subsets[uastcSubset(mode, pattern, t)];
        s.texels[s.count++] = t;
    }
    int channels0[4], channels1[1], count0, count1;
    planeChannels(mode, componentSelect, channels0, count0, channels1, count1);
    double low[3][4] = {}, high[3][4] = {};
    for (int s = 0; s < layout.subsets; ++s) {
        double l[4], h[4];
        principalEndpoints(px, subsets[s], channels0, count0, l, h);
        for (int k = 0; k < count0; ++k) low[s][channels0[k]] = l[k], high[s][channels0[k]] = h[k];
        // The separate channel gets its own fit, since its values need not follow those of the
        // others.
        if (count1) {
            principalEndpoints(px, subsets[s], channels1, count1, l, h);
            low[s][channels1[0]] = l[0], high[s][channels1[0]] = h[0];
        }
    }
    finishCandidate(px, cand, low, high);
    if (refine) {
        // The copy carries over mode, pattern and selection; finishCandidate replaces the rest.
        Candidate again = cand;
        // Refit in the orientation the weights were chosen in.
        double l2[3][4], h2[3][4];
        std::memcpy(l2, low, sizeof l2);
        std::memcpy(h2, high, sizeof h2);
        // Starts from copies of the first fit, because refitEndpoints leaves a subset and plane as
        // they are when it can't solve them.
        refitEndpoints(px, cand, l2, h2);
        finishCandidate(px, again, l2, h2);
        // The refit is optimal only before quantisation and for the old weights, so it can turn
        // out worse and is then dropped.
        if (again.error < cand.error) cand = again;
    }
    if (cand.error < best.error) best = cand;
}

// Patterns of a two- or three-subset mode ranked by how well the subsets
// split the colours (sum of each subset's squared spread), best first.
struct PatternOrder {
    // 30 is the largest count uastcPatternCount returns.
    int patterns[30];
    int count = 0;
};
PatternOrder rankPatterns(const UastcTexels& px, int mode) {
    PatternOrder order;
    order.count = uastcPatternCount(mode);
    double scores[30];
    for (int p = 0; p < order.count; ++p) {
        double sum[3][4] = {}, sq[3][4] = {};
        int n[3] = {};
        for (int t = 0; t < 16; ++t) {
            const int s = uastcSubset(mode, p, t);
            ++n[s];
            for (int c = 0; c < 4; ++c) {
                sum[s][c] += px[t * 4 + c];
                sq[s][c] += double(px[t * 4 + c]) * px[t * 4 + c];
            }
        }
        double score = 0;
        for (int s = 0; s < 3; ++s)
            if (n[s])
                for (int c = 0; c < 4; ++c) score += sq[s][c] - sum[s][c] * sum[s][c] / n[s];
        scores[p] = score;
        order.patterns[p] = p;
    }
    // A stable sort keeps equal scores in pattern order, so the same texels give the same block
    // everywhere.
    std::stable_sort(order.patterns, order.patterns + order.count, [&](int a, int b) { return scores[a] < scores[b]; });
    return order;
}

} // namespace

// The sum of squared differences over all 64 channel values, alpha included and weighted like a
// colour.
std::uint64_t uastcBlockError(const std::uint8_t block[16], const UastcTexels& texels) {
    std::uint8_t decoded[16][4];
    decodeUastcBlock(block, decoded);
    std::uint64_t error = 0;
    for (int t = 0; t < 16; ++t)
        for (int c = 0; c < 4; ++c) {
            const int d = int(decoded[t][c]) - texels[t * 4 + c];
            error += std::uint64_t(d * d);
        }
    return error;
}

// Returns the squared error of the block it writes. The effort is clamped to 0..5; higher values
// add modes and patterns to those of the lower ones.
std::uint64_t encodeUastcBlock(const UastcTexels& px, int effort, std::uint8_t block[16]) {
    bool solid = true, opaque = true, grey = true;
    for (int t = 0; t < 16; ++t) {
        if (std::memcmp(&px[t * 4], &px[0], 4) != 0) solid = false;
        if (px[t * 4 + 3] != 255) opaque = false;
        if (px[t * 4] != px[t * 4 + 1] || px[t * 4] != px[t * 4 + 2]) grey = false;
    }
    // Mode 8 stores the four bytes exactly, so the error is 0 and the search can be skipped.
    if (solid) {
        packUastcSolidBlock(&px[0], block, uastcSolidHints(&px[0]));
        return 0;
    }
    effort = std::clamp(effort, 0, 5);
    const bool refine = effort >= 1;
    // Patterns tried per mode, from the front of the ranking. 64 exceeds every pattern count, so
    // effort 5 tries them all.
    const int patternsTried = effort <= 0 ? 1 : effort == 1 ? 2 : effort == 2 ? 3 : effort == 3 ? 5 : effort == 4 ? 8 : 64;
    Candidate best;
    auto trySubsets = [&](int mode) {
        const PatternOrder order = rankPatterns(px, mode);
        for (int i = 0; i < order.count && i < patternsTried; ++i) tryMode(px, mode, order.patterns[i], 0, refine, best);
    };
    // RGB modes decode alpha as 255 and are therefore used only for opaque blocks. Two modes of
    // each branch run at any effort, so best holds a real block afterwards.
    if (opaque) {
        tryMode(px, 18, 0, 0, refine, best);
        tryMode(px, 1, 0, 0, refine, best);
        if (effort >= 1) {
            tryMode(px, 5, 0, 0, refine, best);
            trySubsets(2);
        }
        if (effort >= 2) {
            tryMode(px, 0, 0, 0, refine, best);
            trySubsets(7);
        }
        if (effort >= 3) {
            trySubsets(4);
            trySubsets(3);
            // An RGB mode can separate one of three channels; modes 13 and 11 below can separate
            // alpha as well and have four choices.
            for (int csel = 0; csel < 3; ++csel) tryMode(px, 6, 0, csel, refine, best);
        }
    } else {
        tryMode(px, 14, 0, 0, refine, best);
        tryMode(px, 12, 0, 0, refine, best);
        if (effort >= 1) tryMode(px, 10, 0, 0, refine, best);
        if (effort >= 2) {
            for (int csel = 0; csel < 4; ++csel) tryMode(px, 13, 0, csel, refine, best);
            for (int csel = 0; csel < 4; ++csel) tryMode(px, 11, 0, csel, refine, best);
            trySubsets(9);
        }
    }
    // These modes store a single luminance, so they are tried only if red, green and blue agree in
    // each texel. They compete with the modes tried above.
    if (grey) {
        tryMode(px, 15, 0, 0, refine, best);
        if (!opaque || effort >= 2) tryMode(px, 17, 0, 0, refine, best);
        if (effort >= 2) trySubsets(16);
    }
    // Transcode hints follow from the decoded texels.
    std::uint8_t decoded[16][4];
    decodeUastcBlock(best.block, decoded);
    best.fields.hints = uastcEtcHints(decoded);
    // Packed a second time because the hints need the decoded texels. Decoding skips the hints, so
    // the texels and the error are unchanged.
    packUastcBlock(best.fields, block);
    return best.error;
}

// Works in place on packed blocks; texels holds the source of each. If the sizes don't match, the
// blocks are left as they are.
void uastcRateDistortion(std::vector<std::uint8_t>& blocks, const std::vector<UastcTexels>& texels,
                         const UastcRdoParameters& parameters, unsigned threads) {
    const std::size_t count = texels.size();
    if (count == 0 || blocks.size() != count * 16) return;
    // The window counts blocks of 16 bytes and has at least one, so even a tiny dictionary size
    // allows a look at the previous block.
    const std::size_t window = std::max<std::size_t>(1, parameters.dictionaryBytes / 16);
    // Runs of blocks handled on their own: the window never reaches across
    // a run, so runs can be done side by side with the same result.
    constexpr std::size_t kRun = 4096;
    // Rounded up: 5000 blocks make two runs, the second with 904. A run reads and writes only its
    // own blocks, so the threads need no locks.
    const std::size_t runs = (count + kRun - 1) / kRun;
    const double scalar = std::max(0.0f, parameters.qualityScalar);
    parallelFor(runs, threads, [&](std::size_t run) {
        const std::size_t begin = run * kRun, end = std::min(count, begin + kRun);
        std::vector<UastcTexels> decoded(end - begin); // what each final block decodes to
        for (std::size_t b = begin; b < end; ++b) {
            std::uint8_t* block = &blocks[b * 16];
            const UastcTexels& source = texels[b];
            std::uint8_t own[16][4];
            decodeUastcBlock(block, own);
            std::uint64_t ownError = 0;
            // The contrast is taken over all 64 channel values, alpha included.
            int lo = 255, hi = 0;
            for (int i = 0; i < 64; ++i) {
                const int d = int(own[i / 4][i % 4]) - source[i];
                ownError += std::uint64_t(d * d);
                lo = std::min<int>(lo, source[i]);
                hi = std::max<int>(hi, source[i]);
            }
            // Allowed error: the block's own plus the quality scalar times the
            // block's contrast (changes show most in flat blocks, so they get
            // the least).
            const double contrast = std::max(4.0, double(hi - lo));
            // With an own error of 100, a scalar of 2 and values from 10 to 60, the bound is 100 +
            // 2 * 50 = 200. A flat block counts as contrast 4 and gets 108. A scalar of 0 allows
            // only replacements that are no worse.
            const std::uint64_t bound = ownError + std::uint64_t(scalar * contrast);
            std::uint64_t bestError = std::numeric_limits<std::uint64_t>::max();
            std::size_t bestAt = b;
            // The test comes before the subtraction because the indices are unsigned and b -
            // window could wrap around.
            const std::size_t first = b - begin > window ? b - window : begin;
            // Runs from b - 1 down to first, nearest block first, and not at all for the first
            // block of a run.
            for (std::size_t earlier = b; earlier-- > first;) {
                // Earlier blocks are final by now, so this is what their bytes really decode to.
                // The comparison is with the source texels, so errors don't add up along a chain
                // of copies.
                const UastcTexels& candidate = decoded[earlier - begin];
                std::uint64_t e = 0;
                for (int i = 0; i < 64 && e <= bound; ++i) {
                    const int d = int(candidate[i]) - source[i];
                    e += std::uint64_t(d * d);
                }
                if (e <= bound && e < bestError) {
                    bestError = e;
                    bestAt = earlier;
                    // A copy no worse than the block itself ends the search, even if one further
                    // back might fit better.
                    if (e <= ownError) break;
                }
            }
            // All 16 bytes are copied, mode and hints included. Such repeats are what a dictionary
            // coder can store cheaply.
            if (bestAt != b) std::memcpy(block, &blocks[bestAt * 16], 16);
            if (bestAt != b)
                decoded[b - begin] = decoded[bestAt - begin];
            else
                std::memcpy(decoded[b - begin].data(), own, 64);
        }
    });
}

} // namespace tsnx::Ktx2
