/*
 * Orders triangles greedily by the sum of their corners' scores, and after each emission rescores
 * just the vertices in the simulated cache. Each vertex owns a run in one shared array whose first
 * remaining[v] entries are its triangles still to emit, so a changed vertex score reaches them
 * directly. The next triangle comes from the runs of cached vertices; when these are exhausted, a
 * forward scan supplies the lowest triangle not yet emitted. Triangle scores are updated by
 * differences, so lastScore must match what was last added to them.
 */
#include "geometry/VertexCacheOrder.h"

#include <array>

namespace tsn {

namespace {

// Scores scaled by 7281 and truncated: cache position 0..31 and remaining
// valence 1..31 (entry 0 unused).
constexpr std::array<std::uint16_t, 32> kCachePositionScore = {
    5460, 5460, 5460, 7281, 6907, 6540, 6180, 5827, 5481, 5142, 4810, 4486, 4170, 3861, 3560, 3267,
    2983, 2708, 2442, 2185, 1938, 1700, 1474, 1258, 1054, 863,  685,  521,  372,  242,  131,  46};
constexpr std::array<std::uint16_t, 32> kValenceScore = {
    0,    14562, 10296, 8407, 7281, 6512, 5944, 5503, 5148, 4854, 4604, 4390, 4203, 4038, 3891, 3759,
    3640, 3531,  3432,  3340, 3256, 3177, 3104, 3036, 2972, 2912, 2855, 2802, 2751, 2704, 2658, 2615};

// The simulated cache: 16 slots (today's vertex caches hold 16 to 32
// entries, and a 16-slot simulation gives an order whose misses at 16 entries
// are within a few percent of meshoptimizer's while it still beats it at 8)
// and 3 overflow slots for the corners of the triangle being emitted.
constexpr int kCacheSlots = 16;
constexpr int kAllSlots = kCacheSlots + 3;
constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

// The largest result is 7281 + 14562 = 21843, and three corners sum to 65529, which still fits the
// 16-bit triangle scores; larger table entries could overflow them. Above 31 remaining triangles
// there is no valence bonus.
std::uint16_t vertexScore(std::uint32_t remaining, int cachePosition) {
    if (remaining == 0) return 0;
    std::uint16_t score = cachePosition < 0 ? 0 : kCachePositionScore[std::size_t(cachePosition)];
    if (remaining <= 31) score = std::uint16_t(score + kValenceScore[remaining]);
    return score;
}

} // namespace

void computeVertexCacheOrder(const std::vector<std::uint32_t>& indices, std::vector<std::uint32_t>& order,
                             std::int32_t vertexCount) {
    const std::size_t triangles = indices.size() / 3;
    const std::size_t corners = 3 * triangles;
    const std::size_t vertices = vertexCount > 0 ? std::size_t(vertexCount) : 0;

    std::vector<std::uint8_t> remaining(vertices, 0);
    for (std::size_t c = 0; c < corners; ++c) {
        // An index outside the vertex range cannot be ordered: give up like
        // for an overfull vertex.
        if (indices[c] >= vertices) return;
        std::uint8_t& count = remaining[indices[c]];
        // The counters hold 8 bits, so a 256th corner would wrap to 0. order is not touched until
        // every corner has passed these checks.
        if (count == 255) return;
        ++count;
    }
    // Start of each vertex's run: corner counts 2, 3, 1 give offsets 0, 2, 5.
    std::vector<std::uint32_t> offset(vertices, 0);
    {
        std::uint32_t sum = 0;
        for (std::size_t v = 0; v < vertices; ++v) {
            offset[v] = sum;
            sum += remaining[v];
        }
    }
    std::vector<std::uint32_t> runs(corners);
    {
        std::vector<std::uint8_t> filled(vertices, 0);
        for (std::size_t t = 0; t < triangles; ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint32_t v = indices[3 * t + k];
                runs[offset[v] + filled[v]++] = std::uint32_t(t);
            }
        }
    }
    std::vector<std::int8_t> cachePosition(vertices, -1);
    std::vector<std::uint16_t> lastScore(vertices, 0);
    std::vector<std::uint16_t> triangleScore(triangles, 0);
    for (std::size_t v = 0; v < vertices; ++v) {
        if (remaining[v] == 0) continue;
        lastScore[v] = vertexScore(remaining[v], -1);
        for (std::uint32_t k = 0; k < remaining[v]; ++k) {
            std::uint16_t& s = triangleScore[runs[offset[v] + k]];
            s = std::uint16_t(s + lastScore[v]);
        }
    }

    std::int64_t chosen = triangles == 0 ? -1 : 0;
    for (std::size_t t = 1; t < triangles; ++t) {
        if (triangleScore[t] > triangleScore[std::size_t(chosen)]) chosen = std::int64_t(t);
    }

    // order must not be the same vector as indices, which are still read in the loop below.
    order.assign(triangles, 0);
    std::vector<std::uint8_t> emitted((triangles + 7) / 8, 0);
    auto isEmitted = [&](std::size_t t) { return (emitted[t >> 3] >> (t & 7)) & 1; };
    std::array<std::uint32_t, kAllSlots> cache;
    cache.fill(kEmpty);
    std::size_t written = 0;
    std::size_t scan = 0;

    while (chosen >= 0) {
        const std::uint32_t b = std::uint32_t(chosen);
        emitted[b >> 3] = std::uint8_t(emitted[b >> 3] | (1u << (b & 7)));
        order[written++] = b;

        for (int i = 0; i < 3; ++i) {
            const std::uint32_t v = indices[3 * std::size_t(b) + std::size_t(i)];
            // A cached corner moves up from its own slot, and deeper entries stay put. A new one
            // opens a gap from slot 16 + i: for i = 1, slots 1 to 16 shift to 2 to 17. Earlier
            // corners can have pushed entries no deeper than slot 15 + i, so nothing falls off the
            // end.
            const int e = cachePosition[v] >= 0 ? cachePosition[v] : kCacheSlots + i;
            if (e > i) {
                for (int j = e; j > i; --j) {
                    cache[std::size_t(j)] = cache[std::size_t(j - 1)];
                    if (cache[std::size_t(j)] != kEmpty) ++cachePosition[cache[std::size_t(j)]];
                }
            }
            cache[std::size_t(i)] = v;
            cachePosition[v] = std::int8_t(i);
            // Remove b from v's run.
            std::uint32_t* run = &runs[offset[v]];
            // The last live entry fills b's gap: a run 4, 7, 9 without 4 becomes 9, 7. Run order
            // is therefore not kept.
            for (std::uint32_t k = 0; k < remaining[v]; ++k) {
                if (run[k] == b) {
                    run[k] = run[remaining[v] - 1];
                    --remaining[v];
                    break;
                }
            }
        }

        for (int slot = 0; slot < kAllSlots; ++slot) {
            const std::uint32_t v = cache[std::size_t(slot)];
            if (v == kEmpty) break;
            // Entries pushed into the overflow slots leave the cache, but are rescored below as
            // uncached before they are forgotten; otherwise their triangles would keep the cache
            // bonus.
            if (slot >= kCacheSlots) {
                cachePosition[v] = -1;
                cache[std::size_t(slot)] = kEmpty;
            }
            if (remaining[v] == 0) {
                lastScore[v] = 0;
                continue;
            }
            const std::uint16_t score = vertexScore(remaining[v], cachePosition[v]);
            // A falling score wraps modulo 65536, and the addition below wraps back: from 20000 to
            // 18000 the delta is 63536, and a triangle at 40000 ends at 38000.
            const std::uint16_t delta = std::uint16_t(score - lastScore[v]);
            // A vertex that kept its place and its count (one deeper in the
            // cache than every corner moved) leaves its triangles as they are.
            if (delta == 0) continue;
            for (std::uint32_t k = 0; k < remaining[v]; ++k) {
                std::uint16_t& s = triangleScore[runs[offset[v] + k]];
                s = std::uint16_t(s + delta);
            }
            lastScore[v] = score;
        }

        chosen = -1;
        int best = -1;
        for (int slot = 0; slot < kCacheSlots; ++slot) {
            const std::uint32_t v = cache[std::size_t(slot)];
            if (v == kEmpty) break;
            for (std::uint32_t k = 0; k < remaining[v]; ++k) {
                const std::uint32_t t = runs[offset[v] + k];
                if (int(triangleScore[t]) > best) {
                    best = triangleScore[t];
                    chosen = t;
                }
            }
        }
        // scan only moves forward, since emitted bits are never cleared, so all these searches
        // together pass over the triangles once. When none is left, chosen stays -1 and the loop
        // ends.
        if (chosen < 0) {
            while (scan < triangles && isEmitted(scan)) ++scan;
            if (scan < triangles) chosen = std::int64_t(scan);
        }
    }
}

void computeVertexCacheOrder(const UIntVector& indices, UIntVector& order, std::int32_t vertexCount) {
    computeVertexCacheOrder(indices.vec(), order.vec(), vertexCount);
}

} // namespace tsn
