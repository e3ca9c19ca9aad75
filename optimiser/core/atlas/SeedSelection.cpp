/*
 * Picks distinct seed triangles with a small deterministic generator. All draws are made first
 * from a fixed state; a draw that hits an assigned or already chosen triangle is then replaced by
 * the next free one from the cursor on. Equal inputs therefore give equal seeds, in ascending
 * order.
 */
#include <set>

#include "atlas/Segmentation.h"

namespace tsn {
namespace {

constexpr std::uint64_t kModulus = 2147483647ull;

std::uint64_t nextOutput(std::uint64_t& state) {
    // The modulus is prime, so a state between 1 and kModulus - 1 never becomes 0, and the product
    // stays well within 64 bits.
    state = (48271ull * state) % kModulus;
    return state;
}

unsigned bitWidth(std::uint64_t value) {
    unsigned w = 0;
    while (w < 64 && (value >> w) != 0) ++w;
    return w;
}

// One generator output whose value minus one is below 32767 * 65536, so that
// its low 16 bits are exactly uniform.
std::uint64_t uniform16(std::uint64_t& state) {
    std::uint64_t g = nextOutput(state);
    while (g - 1 >= 2147418112ull) g = nextOutput(state);
    return (g - 1) % 65536;
}

} // namespace

std::uint64_t drawUniform(std::uint64_t range, std::uint64_t& state) {
    if (range <= 1) return 0;
    const unsigned w = bitWidth(range - 1);
    const std::uint64_t lowMask = w >= 64 ? ~0ull : ((1ull << w) - 1);
    if (range <= (1ull << 30)) {
        // Cutting off at a multiple of 2^w keeps the low bits uniform. For range 5, w is 3 and the
        // limit 2147483640; values 5 to 7 are drawn again.
        const std::uint64_t limit = (2147483646ull >> w) << w;
        for (;;) {
            std::uint64_t u = nextOutput(state) - 1;
            while (u >= limit) u = nextOutput(state) - 1;
            const std::uint64_t value = u & lowMask;
            if (value < range) return value;
        }
    }
    for (;;) {
        // Separate statements fix which half is drawn first; inside one expression the order would
        // be unspecified.
        const std::uint64_t low = uniform16(state);
        const std::uint64_t high = uniform16(state);
        const std::uint64_t value = (low + 65536 * high) & lowMask;
        if (value < range) return value;
    }
}

void pickSeedTriangles(std::uint64_t triangleCount, std::uint64_t draws, const std::vector<std::uint64_t>& labels,
                       std::vector<std::uint64_t>& seeds, std::uint64_t& cursor) {
    seeds.clear();
    std::uint64_t state = 43048;
    for (std::uint64_t i = 0; i < draws; ++i) seeds.push_back(drawUniform(triangleCount, state));
    std::set<std::uint64_t> chosen;
    auto isFree = [&](std::uint64_t t) { return labels[t] == kUnassignedTriangle && chosen.count(t) == 0; };
    for (std::uint64_t d : seeds) {
        if (isFree(d)) {
            chosen.insert(d);
            continue;
        }
        for (std::uint64_t j = cursor; j < triangleCount; ++j) {
            if (isFree(j)) {
                chosen.insert(j);
                // The cursor is kept by the caller and moves only past a replacement, so later
                // searches do not rescan from the start. If nothing is free the draw is dropped,
                // and fewer seeds than draws come out.
                cursor = j + 1;
                break;
            }
        }
    }
    seeds.assign(chosen.begin(), chosen.end());
}

} // namespace tsn
