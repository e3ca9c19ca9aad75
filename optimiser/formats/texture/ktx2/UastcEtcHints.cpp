/*
 * Searches ETC1 settings of a 4 x 4 block by brute force and keeps those with the least squared
 * RGB error. For decoded texels, uastcEtcHints averages each half block, quantises the averages,
 * shifts them with applyBias and lets subblockError pick an intensity table per half. For a solid
 * colour, uastcSolidHints tries colour mode, table and selector directly, without halves or bias.
 * Both replace their best result on a strictly smaller error, so the loop order settles ties.
 */
#include "texture/ktx2/UastcEtcHints.h"

#include "texture/ktx2/Etc1sBlock.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tsnx::Ktx2 {

namespace {

// The ETC1 transcoder's bias of a quantised subblock colour.
void applyBias(int subblock, int limit, int bias, int color[3]) {
    // Expects channels in 0..limit and keeps them there, so the caller can expand the result
    // without clamping it. The named cases single out one channel or one subblock.
    for (int c = 0; c < 3; ++c) {
        int delta = 0;
        switch (bias) {
        case 2: delta = subblock ? 0 : (c == 0 ? -1 : 0); break;
        case 5: delta = subblock ? 0 : (c == 1 ? -1 : 0); break;
        case 6: delta = subblock ? 0 : (c == 2 ? -1 : 0); break;
        case 7: delta = subblock ? 0 : (c == 0 ? 1 : 0); break;
        case 11: delta = subblock ? 0 : (c == 1 ? 1 : 0); break;
        case 15: delta = subblock ? 0 : (c == 2 ? 1 : 0); break;
        case 18: delta = subblock ? (c == 0 ? -1 : 0) : 0; break;
        case 19: delta = subblock ? (c == 1 ? -1 : 0) : 0; break;
        case 20: delta = subblock ? (c == 2 ? -1 : 0) : 0; break;
        case 21: delta = subblock ? (c == 0 ? 1 : 0) : 0; break;
        case 24: delta = subblock ? (c == 1 ? 1 : 0) : 0; break;
        case 8: delta = subblock ? (c == 2 ? 1 : 0) : 0; break;
        case 10: delta = -2; break;
        case 27: delta = subblock ? 0 : -1; break;
        case 28: delta = subblock ? -1 : 1; break;
        case 29: delta = subblock ? 1 : 0; break;
        case 30: delta = subblock ? -1 : 0; break;
        case 31: delta = subblock ? 0 : 1; break;
        default: {
            // The remaining biases act alike on both subblocks and are read as three base-3
            // digits, red lowest, each digit minus one being the delta. Bias 14 is 2 + 1 * 3 + 1 *
            // 9, so red gets +1 and the others 0; bias 13 has the digits 1, 1, 1, so every delta
            // is 0.
            static const int kDivisors[3] = {1, 3, 9};
            delta = ((bias / kDivisors[c]) % 3) - 1;
            break;
        }
        }
        int v = color[c];
        if (v == 0) {
            // Zero cannot go down, so the deltas -1, 0 and 1 give 0, 1 and 2, and -2 gives 3.
            v = delta == -2 ? 3 : delta + 1;
        } else if (v == limit) {
            // At the top the deltas are shifted down by one: with limit 31, delta 1 stays at 31, 0
            // gives 30 and -2 gives 28.
            v += delta - 1;
        } else {
            v += delta;
            // A step that leaves the range is undone and taken the other way: v = 1 with delta -2
            // reaches -1 and becomes 3.
            if (v < 0 || v > limit) v = (v - delta) - delta;
        }
        color[c] = v;
    }
}

bool inSubblock(int flip, int subblock, int texel) {
    const int x = texel % 4, y = texel / 4;
    // With flip the halves are the upper and lower two rows, without it the left and right two
    // columns. Texel 6 (x = 2, y = 1) is in subblock 0 with flip and in subblock 1 without.
    return (flip ? y / 2 : x / 2) == subblock;
}

// Least error of one subblock with a base colour over the intensity
// tables; the table is returned in table.
std::uint64_t subblockError(const std::uint8_t rgba[16][4], int flip, int subblock, const int base[3], int& table) {
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    for (int t = 0; t < 8; ++t) {
        std::uint64_t error = 0;
        for (int texel = 0; texel < 16; ++texel) {
            if (!inSubblock(flip, subblock, texel)) continue;
            std::uint32_t nearest = std::numeric_limits<std::uint32_t>::max();
            for (int s = 0; s < 4; ++s) {
                std::uint32_t e = 0;
                for (int c = 0; c < 3; ++c) {
                    // One modifier shifts all three channels, and the clamp comes before the
                    // comparison because the error is that of the displayed colour.
                    const int v = std::clamp(base[c] + kEtc1Modifiers[t][s], 0, 255) - rgba[texel][c];
                    e += std::uint32_t(v * v);
                }
                nearest = std::min(nearest, e);
            }
            error += nearest;
        }
        // Table 0 beats the initial maximum, so table is assigned on every call; of equal tables
        // the lowest stays.
        if (error < best) best = error, table = t;
    }
    return best;
}

} // namespace

UastcEtcHints uastcEtcHints(const std::uint8_t rgba[16][4]) {
    UastcEtcHints best;
    std::uint64_t bestError = std::numeric_limits<std::uint64_t>::max();
    for (int flip = 0; flip < 2; ++flip)
        for (int differential = 0; differential < 2; ++differential) {
            const int limit = differential ? 31 : 15;
            int quantized[2][3];
            bool extreme = false;
            for (int sub = 0; sub < 2; ++sub)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int texel = 0; texel < 16; ++texel)
                        if (inSubblock(flip, sub, texel)) sum += rgba[texel][c];
                    // Mean of 8 texels scaled to 0..limit, with half the divisor added to round to
                    // nearest. Eight texels of 128 with limit 31 give (1024 * 31 + 1020) / 2040 =
                    // 16.
                    quantized[sub][c] = (sum * limit + 1020) / (8 * 255);
                    extreme = extreme || quantized[sub][c] == 0 || quantized[sub][c] == limit;
                }
            // Bias 13 moves no channel in between; at 0 and the limit every
            // bias moves something, so then all of them are tried.
            for (int bias = extreme ? 0 : 13; bias < (extreme ? 32 : 14); ++bias) {
                int color[2][3];
                for (int sub = 0; sub < 2; ++sub) {
                    std::copy(quantized[sub], quantized[sub] + 3, color[sub]);
                    applyBias(sub, limit, bias, color[sub]);
                }
                int base[2][3];
                bool valid = true;
                for (int c = 0; c < 3; ++c) {
                    if (differential) {
                        // The second colour is the first plus a delta of -4..3;
                        // outside 0..31 the block would not be ETC1.
                        const int second = color[0][c] + std::clamp(color[1][c] - color[0][c], -4, 3);
                        // The second colour moves towards the first, never the reverse: 10 and 20
                        // become 10 and 13. The tables are then fitted to the colours the block
                        // can really hold.
                        valid = valid && second >= 0 && second <= 31 && color[0][c] >= 0 && color[0][c] <= 31;
                        base[0][c] = expand5(unsigned(std::clamp(color[0][c], 0, 31)));
                        base[1][c] = expand5(unsigned(std::clamp(second, 0, 31)));
                    } else {
                        // Multiplying by 17 repeats the 4 bits, so 15 becomes 255.
                        base[0][c] = color[0][c] * 17;
                        base[1][c] = color[1][c] * 17;
                    }
                }
                if (!valid) continue;
                int tables[2] = {0, 0};
                const std::uint64_t error =
                    subblockError(rgba, flip, 0, base[0], tables[0]) + subblockError(rgba, flip, 1, base[1], tables[1]);
                // Flip, mode, tables and bias are stored together, as the tables are only right
                // for the base colours this combination gave.
                if (error < bestError) {
                    bestError = error;
                    best.flip = std::uint8_t(flip);
                    best.differential = std::uint8_t(differential);
                    best.table[0] = std::uint8_t(tables[0]);
                    best.table[1] = std::uint8_t(tables[1]);
                    best.bias = std::uint8_t(bias);
                }
            }
        }
    // EAC alpha: a constant alpha needs table 13 and multiplier 1; otherwise
    // the multiplier grows with the alpha range.
    int lo = 255, hi = 0;
    for (int texel = 0; texel < 16; ++texel) lo = std::min<int>(lo, rgba[texel][3]), hi = std::max<int>(hi, rgba[texel][3]);
    best.alphaTable = 13;
    // Rounds range / 16: a constant alpha gives 8 / 16 = 0, raised to 1; a range of 100 gives 6;
    // the full range gives 16, cut to 15.
    best.alphaMultiplier = std::uint8_t(std::clamp((hi - lo + 8) / 16, 1, 15));
    return best;
}

UastcSolidHints uastcSolidHints(const std::uint8_t rgba[4]) {
    UastcSolidHints best;
    std::uint32_t bestError = std::numeric_limits<std::uint32_t>::max();
    // The differential mode goes first, so it wins when the 4-bit colours reach the same error.
    for (int differential = 1; differential >= 0; --differential)
        for (int t = 0; t < 8; ++t)
            for (int s = 0; s < 4; ++s) {
                std::uint32_t error = 0;
                std::uint8_t color[3];
                for (int c = 0; c < 3; ++c) {
                    // For a fixed table and selector the channels do not affect each other, so the
                    // best value of each one gives the least total error.
                    int nearest = 1 << 30, chosen = 0;
                    for (int q = 0; q < (differential ? 32 : 16); ++q) {
                        const int base = differential ? expand5(unsigned(q)) : q * 17;
                        const int d = std::abs(std::clamp(base + kEtc1Modifiers[t][s], 0, 255) - rgba[c]);
                        if (d < nearest) nearest = d, chosen = q;
                    }
                    // Keeps the quantised value (0..31 or 0..15), not the expanded one, so color
                    // can only be read together with differential.
                    color[c] = std::uint8_t(chosen);
                    error += std::uint32_t(nearest * nearest);
                }
                if (error < bestError) {
                    bestError = error;
                    best.differential = std::uint8_t(differential);
                    best.table = std::uint8_t(t);
                    best.selector = std::uint8_t(s);
                    std::copy(color, color + 3, best.color);
                }
            }
    return best;
}

} // namespace tsnx::Ktx2
