#include "geometry/Halfedges.h"

#include "base/HugePages.h"
#include "base/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace tsn {

namespace {

std::size_t headCorner(std::size_t h) { return 3 * (h / 3) + (h + 1) % 3; }
std::size_t prevCorner(std::size_t h) { return 3 * (h / 3) + (h + 2) % 3; }

// The body of computeOppositeHalfedges with bucket offsets of the given
// width (32 bits whenever the corners allow it: half the memory to fill),
// the opposite table's entry type (none is kNoIndex, or -1 when signed) and
// where the undirected edges go (in the order of their lower vertex, then of
// their higher one): `count(total)` once, then `put(i, edge)` for each edge i,
// from several threads for a large mesh.
template <class Offset, class Opposite, class Count, class Put>
void pairHalfedges(const std::uint32_t* indices, std::size_t indexCount, std::size_t vertexCount,
                   std::vector<Opposite>& opposite, bool wantEdges, Count&& count, Put&& put) {
    const std::size_t corners = indexCount - indexCount % 3;
    // Bucket the half-edges by their smaller end vertex (counting sort),
    // then sort each bucket by the larger end and then the half-edge. The
    // counts are taken two places up, so that the fill moves each bucket's
    // start up to the next one's.
    // A large mesh is counted and bucketed on several threads, with atomic
    // counts: a bucket's half-edges then arrive in any order, but each
    // bucket is sorted on (larger end, half-edge) below, which orders them
    // as one thread does.
    auto lowerEnd = [&](std::size_t h) { return std::size_t(std::min(indices[h], indices[headCorner(h)])); };
    const int countShares = parallelThreads(corners, std::uint64_t(1) << 16);
    std::vector<Offset> start(vertexCount + 2, 0);
    if (countShares > 1) {
#pragma omp parallel for schedule(static) num_threads(countShares)
        for (std::size_t h = 0; h < corners; ++h)
            std::atomic_ref<Offset>(start[lowerEnd(h) + 2]).fetch_add(1, std::memory_order_relaxed);
    } else {
        for (std::size_t h = 0; h < corners; ++h) ++start[lowerEnd(h) + 2];
    }
    for (std::size_t v = 2; v < start.size(); ++v) start[v] += start[v - 1];
    // Written once and then read: on huge pages it is cleared in fewer,
    // larger faults.
    std::vector<std::uint32_t> buckets;
    reserveWithHugePages(buckets, corners, corners);
    buckets.resize(corners);
    if (countShares > 1) {
#pragma omp parallel for schedule(static) num_threads(countShares)
        for (std::size_t h = 0; h < corners; ++h)
            buckets[std::atomic_ref<Offset>(start[lowerEnd(h) + 1]).fetch_add(1, std::memory_order_relaxed)] =
                std::uint32_t(h);
    } else {
        for (std::size_t h = 0; h < corners; ++h) buckets[start[lowerEnd(h) + 1]++] = std::uint32_t(h);
    }

    constexpr Opposite kNone = std::is_signed_v<Opposite> ? Opposite(-1) : Opposite(kNoIndex);
    opposite.assign(indexCount, kNone);
    auto higherEnd = [&](std::uint32_t h) { return std::max(indices[h], indices[headCorner(h)]); };
    // Each half-edge lies in one bucket, and only its bucket's vertex pairs
    // it, so contiguous shares of the vertices are paired side by side. Each
    // bucket is left sorted, and once their count is known the edges are
    // written by the same shares, each from its place in the whole order on:
    // neither the table nor the edges depend on the shares.
    const int shares = parallelThreads(corners, std::uint64_t(1) << 15);
    std::vector<std::size_t> edgesBefore(std::size_t(shares) + 1, 0);
    // The shares are fixed before the regions, and each thread takes every
    // team-size-th one: a team may be smaller than asked for (a call inside
    // another parallel region gets one thread), and the second region must
    // write each share's edges where the first counted them.
#pragma omp parallel num_threads(shares)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> bucket;
        for (int k = omp_get_thread_num(); k < shares; k += omp_get_num_threads()) {
            const std::size_t first = shareStart(vertexCount, k, shares), last = shareStart(vertexCount, k + 1, shares);
            std::size_t found = 0;
            for (std::size_t v = first; v < last; ++v) {
                bucket.clear();
                for (Offset i = start[v]; i < start[v + 1]; ++i) {
                    const std::uint32_t h = buckets[i];
                    bucket.emplace_back(higherEnd(h), h);
                }
                std::sort(bucket.begin(), bucket.end());
                const auto begin = bucket.begin(), end = bucket.end();
                for (auto run = begin; run != end;) {
                    auto runEnd = run;
                    while (runEnd != end && runEnd->first == run->first) ++runEnd;
                    if (runEnd - run >= 2) {
                        for (auto it = run; it != runEnd; ++it) {
                            auto following = std::next(it) == runEnd ? run : std::next(it);
                            opposite[it->second] = Opposite(following->second);
                        }
                    }
                    if (run->first != v) ++found;
                    run = runEnd;
                }
                if (wantEdges)
                    for (std::size_t i = 0; i < bucket.size(); ++i) buckets[start[v] + Offset(i)] = bucket[i].second;
            }
            edgesBefore[std::size_t(k) + 1] = found;
        }
    }
    if (!wantEdges) return;
    for (int k = 0; k < shares; ++k) edgesBefore[std::size_t(k) + 1] += edgesBefore[std::size_t(k)];
    count(edgesBefore[std::size_t(shares)]);
#pragma omp parallel num_threads(shares)
    for (int k = omp_get_thread_num(); k < shares; k += omp_get_num_threads()) {
        const std::size_t first = shareStart(vertexCount, k, shares), last = shareStart(vertexCount, k + 1, shares);
        std::size_t at = edgesBefore[std::size_t(k)];
        for (std::size_t v = first; v < last; ++v) {
            // The last half-edge of each run of equal higher ends stands for the edge.
            for (Offset i = start[v]; i < start[v + 1]; ++i) {
                const std::uint32_t h = buckets[i], high = higherEnd(h);
                if (i + 1 < start[v + 1] && higherEnd(buckets[i + 1]) == high) continue;
                if (high != v) put(at++, MeshEdge{0, std::uint32_t(v), high, h});
            }
        }
    }
}

} // namespace

void computeOppositeHalfedges(const std::uint32_t* indices, std::size_t indexCount, std::size_t vertexCount,
                              std::vector<std::uint32_t>& opposite, std::vector<MeshEdge>* edges) {
    const std::size_t before = edges ? edges->size() : 0;
    auto count = [edges, before](std::size_t total) { edges->resize(before + total); };
    auto put = [edges, before](std::size_t i, const MeshEdge& e) { (*edges)[before + i] = e; };
    if (indexCount < (std::size_t(1) << 32))
        pairHalfedges<std::uint32_t>(indices, indexCount, vertexCount, opposite, edges != nullptr, count, put);
    else
        pairHalfedges<std::size_t>(indices, indexCount, vertexCount, opposite, edges != nullptr, count, put);
}

void computeOppositeHalfedges(const std::uint32_t* indices, std::size_t indexCount, std::size_t vertexCount,
                              std::vector<std::int32_t>& opposite, const HalfedgeEdgeSink& edges) {
    if (indexCount > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("computeOppositeHalfedges: too many corners for a signed table");
    pairHalfedges<std::uint32_t>(indices, indexCount, vertexCount, opposite, bool(edges.count) && bool(edges.put),
                                 edges.count, edges.put);
}

std::size_t coveredVertexCount(const UIntVector& indices, std::size_t vertexCount) {
    for (std::uint32_t index : indices) vertexCount = std::max<std::size_t>(vertexCount, std::size_t(index) + 1);
    return vertexCount;
}

void computeOppositeHalfedges(const std::vector<std::uint32_t>& indices, std::size_t vertexCount,
                              std::vector<std::uint32_t>& opposite, std::vector<MeshEdge>* edges) {
    computeOppositeHalfedges(indices.data(), indices.size(), vertexCount, opposite, edges);
}

void computeOppositeHalfedges(const UIntVector& indices, std::size_t vertexCount,
                              std::vector<std::uint32_t>& opposite, std::vector<MeshEdge>* edges) {
    computeOppositeHalfedges(indices.data(), indices.size(), vertexCount, opposite, edges);
}

Status buildHalfedgeMesh(const UIntVector& indices, std::size_t vertexCount, HalfedgeMesh& mesh) {
    std::vector<std::uint32_t> opposite;
    computeOppositeHalfedges(indices, vertexCount, opposite, nullptr);
    const std::size_t corners = indices.size() - indices.size() % 3;

    for (std::size_t h = 0; h < corners; ++h) {
        const std::uint32_t o = opposite[h];
        if (o != kNoIndex && opposite[o] != h) return Status(1);
    }

    auto& he = mesh.halfedges;
    he.clear();
    he.reserve(2 * corners);
    std::vector<std::uint32_t> newNumber(corners, kNoIndex);
    for (std::size_t i = 0; i < corners; ++i) {
        if (newNumber[i] != kNoIndex) continue;
        const std::size_t c = headCorner(i);
        const std::uint32_t number = std::uint32_t(he.size());
        newNumber[i] = number;
        Halfedge twin{indices[i], kNoIndex, kNoIndex, kNoIndex};
        const std::uint32_t o = opposite[i];
        if (o != kNoIndex) {
            const std::size_t co = headCorner(o);
            if (indices[co] != indices[i]) return Status(1);
            twin.corner = std::uint32_t(co);
            newNumber[o] = number + 1;
        }
        he.push_back({indices[c], std::uint32_t(c), kNoIndex, kNoIndex});
        he.push_back(twin);
    }
    auto isBorder = [&](std::uint32_t h) { return he[h].corner == kNoIndex; };
    auto tail = [&](std::uint32_t h) { return he[h ^ 1u].vertex; };

    mesh.vertexHalfedge.assign(vertexCount, kNoIndex);
    for (std::uint32_t m = 0; m < he.size(); ++m) {
        std::uint32_t& entry = mesh.vertexHalfedge[tail(m)];
        if (isBorder(m) || entry == kNoIndex) entry = m;
    }

    // Outgoing half-edges grouped by tail vertex, ascending half-edge order.
    std::vector<std::size_t> outStart(vertexCount + 1, 0);
    for (std::uint32_t m = 0; m < he.size(); ++m) ++outStart[tail(m) + 1];
    std::partial_sum(outStart.begin(), outStart.end(), outStart.begin());
    std::vector<std::uint32_t> outgoing(he.size());
    {
        std::vector<std::size_t> fill(outStart.begin(), outStart.end() - 1);
        for (std::uint32_t m = 0; m < he.size(); ++m) outgoing[fill[tail(m)]++] = m;
    }

    for (std::size_t i = 0; i < corners; ++i) {
        Halfedge& h = he[newNumber[i]];
        h.next = newNumber[headCorner(i)];
        h.prev = newNumber[prevCorner(i)];
    }

    for (std::size_t v = 0; v < vertexCount; ++v) {
        if (mesh.vertexHalfedge[v] == kNoIndex) return Status(1);
    }

    mesh.isManifold = true;
    mesh.vertexIsManifold.assign(vertexCount, true);
    const std::size_t guard = he.size() + 2;
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const std::size_t n = outStart[v + 1] - outStart[v];
        const std::uint32_t c1 = he[mesh.vertexHalfedge[v] ^ 1u].next;
        bool manifold;
        if (c1 == kNoIndex) {
            manifold = n <= 1;
        } else {
            std::size_t j = 1;
            std::uint32_t c = c1;
            while (j < guard) {
                if (c == c1 && j >= 2) break;
                ++j;
                c = he[c ^ 1u].next;
                if (c == kNoIndex) break;
            }
            manifold = j >= n;
        }
        if (!manifold) {
            mesh.vertexIsManifold[v] = false;
            mesh.isManifold = false;
        }
    }

    std::vector<bool> visited(he.size(), false);
    auto closeLoops = [&]() {
        for (std::uint32_t h = 0; h < he.size(); ++h) {
            if (!isBorder(h) || visited[h]) continue;
            std::uint32_t f = h;
            for (std::size_t step = 0; step < guard; ++step) {
                visited[f] = true;
                const std::uint32_t g = mesh.vertexHalfedge[he[f].vertex];
                he[f].next = g;
                he[g].prev = f;
                if (visited[g]) break;
                f = g;
            }
            mesh.boundaryLoops.push_back(h);
        }
    };

    if (mesh.isManifold) {
        closeLoops();
        return Status();
    }

    auto borderOutgoing = [&](std::size_t v) {
        std::vector<std::uint32_t> list;
        for (std::size_t k = outStart[v]; k < outStart[v + 1]; ++k) {
            if (isBorder(outgoing[k])) list.push_back(outgoing[k]);
        }
        return list;
    };

    // Link the border half-edges that pass bow-tie vertices, turning about
    // each such vertex inside the fan the border arrives in.
    for (std::size_t v = 0; v < vertexCount; ++v) {
        if (mesh.vertexIsManifold[v]) continue;
        for (std::uint32_t start : borderOutgoing(v)) {
            if (visited[start]) continue;
            std::uint32_t f = start;
            for (std::size_t step = 0; step < guard; ++step) {
                const std::uint32_t x = he[f].vertex;
                visited[f] = true;
                std::uint32_t h;
                if (mesh.vertexIsManifold[x]) {
                    h = mesh.vertexHalfedge[x];
                } else {
                    h = f ^ 1u;
                    for (std::size_t turn = 0; turn < guard && !isBorder(h); ++turn) h = he[h].prev ^ 1u;
                }
                he[f].next = h;
                he[h].prev = f;
                if (visited[h]) break;
                f = h;
            }
        }
    }
    // Split loops that pass a bow-tie vertex more than once.
    for (std::size_t v = 0; v < vertexCount; ++v) {
        if (mesh.vertexIsManifold[v]) continue;
        for (std::uint32_t i : borderOutgoing(v)) {
            std::uint32_t e = i;
            std::size_t step = 0;
            while (he[e].vertex != v && step++ < guard) e = he[e].next;
            if (he[e].vertex != v) continue;
            const std::uint32_t a = he[e].next, p = he[i].prev;
            he[a].prev = p;
            he[p].next = a;
            he[i].prev = e;
            he[e].next = i;
        }
    }
    std::fill(visited.begin(), visited.end(), false);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        if (mesh.vertexIsManifold[v]) continue;
        for (std::uint32_t i : borderOutgoing(v)) {
            if (visited[i]) continue;
            std::uint32_t f = i;
            for (std::size_t step = 0; step < guard; ++step) {
                visited[f] = true;
                f = he[f].next;
                if (f == i || f == kNoIndex) break;
            }
            mesh.boundaryLoops.push_back(i);
        }
    }
    closeLoops();
    return Status();
}

} // namespace tsn
