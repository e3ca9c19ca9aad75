/*
 * Finds ETC1S endpoints for a set of pixels in two ways. fitEndpoint starts from the mean colour
 * and, for each intensity table, can alternate between choosing selectors and recomputing the base
 * from them, then may search nearby bases. fitEndpointToSelectors keeps the given selectors and
 * derives one base per table. Both rank candidates by error against the clamped palette, since
 * baseForSelectors ignores clamping and its result is only a proposal.
 */
#include "texture/ktx2/Etc1sFitting.h"

#include <cmath>
#include <limits>
#include <vector>

namespace tsnx::Ktx2 {

std::uint8_t quantize5(float value) {
    const float clamped = value < 0 ? 0 : value > 255 ? 255 : value;
    int best = int(std::lround(clamped * 31.0f / 255.0f));
    float bestDistance = std::fabs(float(expand5(unsigned(best))) - clamped);
    // The widened levels are not evenly spaced, so plain rounding can miss the nearest. For 28.6
    // it gives 3 (level 24, distance 4.6), while 4 (level 33, distance 4.4) is closer.
    for (int q : {best - 1, best + 1}) {
        if (q < 0 || q > 31) continue;
        const float distance = std::fabs(float(expand5(unsigned(q))) - clamped);
        if (distance < bestDistance) best = q, bestDistance = distance;
    }
    return std::uint8_t(best);
}

std::uint64_t chooseSelectors(const Etc1sEndpoint& endpoint, const Rgb8* pixels, std::size_t count, std::uint8_t* selectors) {
    std::uint8_t palette[4][3];
    etc1sPalette(endpoint, palette);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t best = colourError(pixels[i].c, palette[0]);
        std::uint8_t chosen = 0;
        for (std::uint8_t s = 1; s < 4; ++s) {
            const std::uint32_t e = colourError(pixels[i].c, palette[s]);
            // Ties keep the lower selector. Passing null for selectors gives the error alone.
            if (e < best) best = e, chosen = s;
        }
        total += best;
        if (selectors) selectors[i] = chosen;
    }
    return total;
}

namespace {

// Base colour of least error for fixed selectors and table: the mean of the
// pixels minus their modifiers, rounded to 5 bits per channel.
Etc1sEndpoint baseForSelectors(const Rgb8* pixels, const std::uint8_t* selectors, std::size_t count, std::uint8_t inten) {
    // Pixels 100 and 120 with selectors 0 and 3 in table 0 become 108 and 112, mean 110, which
    // quantizes to 13 (level 107). The count must not be zero because of the division; both
    // callers see to that.
    double sum[3] = {};
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += double(pixels[i].c[c]) - kEtc1Modifiers[inten][selectors[i]];
    Etc1sEndpoint endpoint;
    endpoint.inten = inten;
    for (int c = 0; c < 3; ++c) endpoint.color[c] = quantize5(float(sum[c] / double(count)));
    return endpoint;
}

std::uint64_t fixedSelectorError(const Etc1sEndpoint& endpoint, const Rgb8* pixels, const std::uint8_t* selectors,
                                 std::size_t count) {
    std::uint8_t palette[4][3];
    etc1sPalette(endpoint, palette);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) total += colourError(pixels[i].c, palette[selectors[i]]);
    return total;
}

} // namespace

Etc1sEndpoint fitEndpoint(const Rgb8* pixels, std::size_t count, int effort, std::uint64_t* error) {
    Etc1sEndpoint best;
    std::uint64_t bestError = std::numeric_limits<std::uint64_t>::max();
    // Returns before the mean would divide by zero.
    if (count == 0) {
        if (error) *error = 0;
        return best;
    }
    double mean[3] = {};
    for (std::size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) mean[c] += pixels[i].c[c];
    Etc1sEndpoint rounded;
    for (int c = 0; c < 3; ++c) rounded.color[c] = quantize5(float(mean[c] / double(count)));

    constexpr std::size_t kStackPixels = 256;
    std::uint8_t stackSelectors[kStackPixels];
    // Stays empty for up to 256 pixels, or 16 blocks, where the stack array serves instead.
    std::vector<std::uint8_t> heapSelectors(count > kStackPixels ? count : 0);
    std::uint8_t* selectors = count > kStackPixels ? heapSelectors.data() : stackSelectors;

    const int refinements = effort <= 0 ? 0 : effort == 1 ? 1 : 2;
    for (std::uint8_t inten = 0; inten < 8; ++inten) {
        Etc1sEndpoint candidate = rounded;
        candidate.inten = inten;
        std::uint64_t e = chooseSelectors(candidate, pixels, count, selectors);
        // Stops when the base settles or the error no longer falls. A moved base is scored without
        // storing selectors, so the buffer still belongs to candidate; it is refilled only once
        // the move is accepted.
        for (int r = 0; r < refinements; ++r) {
            const Etc1sEndpoint moved = baseForSelectors(pixels, selectors, count, inten);
            if (moved == candidate) break;
            const std::uint64_t movedError = chooseSelectors(moved, pixels, count, nullptr);
            if (movedError >= e) break;
            candidate = moved;
            e = chooseSelectors(candidate, pixels, count, selectors);
        }
        if (e < bestError) bestError = e, best = candidate;
    }
    if (effort >= 2) {
        // Neighbours of the best base colour, one step per channel.
        const Etc1sEndpoint centre = best;
        for (int d0 = -1; d0 <= 1; ++d0)
            for (int d1 = -1; d1 <= 1; ++d1)
                for (int d2 = -1; d2 <= 1; ++d2) {
                    if (!d0 && !d1 && !d2) continue;
                    Etc1sEndpoint candidate = centre;
                    const int deltas[3] = {d0, d1, d2};
                    bool inside = true;
                    for (int c = 0; c < 3; ++c) {
                        const int v = int(centre.color[c]) + deltas[c];
                        if (v < 0 || v > 31) inside = false;
                        // A value of -1 would wrap to 255 here, but inside is then false and the
                        // candidate is dropped.
                        candidate.color[c] = std::uint8_t(v);
                    }
                    if (!inside) continue;
                    for (int di = effort >= 4 ? -1 : 0; di <= (effort >= 4 ? 1 : 0); ++di) {
                        const int inten = int(centre.inten) + di;
                        if (inten < 0 || inten > 7) continue;
                        candidate.inten = std::uint8_t(inten);
                        const std::uint64_t e = chooseSelectors(candidate, pixels, count, nullptr);
                        if (e < bestError) bestError = e, best = candidate;
                    }
                }
    }
    if (error) *error = bestError;
    return best;
}

Etc1sEndpoint fitEndpointToSelectors(const Rgb8* pixels, const std::uint8_t* selectors, std::size_t count,
                                     std::uint64_t* error) {
    Etc1sEndpoint best;
    std::uint64_t bestError = std::numeric_limits<std::uint64_t>::max();
    for (std::uint8_t inten = 0; inten < 8; ++inten) {
        // With no pixels each candidate is the default endpoint with error 0, so the first one is
        // returned.
        const Etc1sEndpoint candidate = count ? baseForSelectors(pixels, selectors, count, inten) : Etc1sEndpoint{};
        const std::uint64_t e = fixedSelectorError(candidate, pixels, selectors, count);
        if (e < bestError) bestError = e, best = candidate;
    }
    if (error) *error = bestError;
    return best;
}

} // namespace tsnx::Ktx2
