#include "decimation/DecimationContext.h"

#include "base/ParallelWork.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>

namespace tsn {

void normalizeEdgeList(std::vector<CollapseEdge>& edges) {
    // A list that is normal already (each edge's ends in order, the edges
    // strictly increasing by their ends, as the mesh's own edges come when
    // no virtual edge joined them) stays as it is: checked without writing it.
    bool normal = true;
    for (std::size_t i = 0; i < edges.size() && normal; ++i) {
        const CollapseEdge& e = edges[i];
        normal = e.vertexA <= e.vertexB && (i == 0 || edges[i - 1].vertexA < e.vertexA ||
                                            (edges[i - 1].vertexA == e.vertexA && edges[i - 1].vertexB < e.vertexB));
    }
    if (normal) return;
    for (CollapseEdge& e : edges) {
        if (e.vertexA > e.vertexB) std::swap(e.vertexA, e.vertexB);
    }
    auto before = [](const CollapseEdge& x, const CollapseEdge& y) {
        if (x.vertexA != y.vertexA) return x.vertexA < y.vertexA;
        if (x.vertexB != y.vertexB) return x.vertexB < y.vertexB;
        return (x.halfedge != -1) && (y.halfedge == -1);
    };
    // The mesh's own edge list comes sorted; a stable sort would leave it as
    // it is, at the price of a full merge sort.
    if (!std::is_sorted(edges.begin(), edges.end(), before)) std::stable_sort(edges.begin(), edges.end(), before);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (kept > 0 && edges[kept - 1].vertexA == edges[i].vertexA && edges[kept - 1].vertexB == edges[i].vertexB) continue;
        edges[kept++] = edges[i];
    }
    edges.resize(kept);
}

namespace {

std::uint32_t groupRoot(std::unordered_map<std::uint32_t, std::uint32_t>& parent, std::uint32_t v) {
    std::uint32_t r = v;
    for (auto it = parent.find(r); it != parent.end() && it->second != r; it = parent.find(r)) r = it->second;
    while (v != r) {
        std::uint32_t& link = parent[v];
        v = link;
        link = r;
    }
    return r;
}

// Joins the groups of a and b; a group's root is its smallest vertex.
void joinGroups(std::unordered_map<std::uint32_t, std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = groupRoot(parent, a), rb = groupRoot(parent, b);
    parent.emplace(ra, ra);
    parent.emplace(rb, rb);
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
}

// Gives the point at p the position at anchor; equal values stay as they
// are (a zero keeps its sign).
void takePosition(double* p, const double* anchor) {
    if (p[0] != anchor[0] || p[1] != anchor[1] || p[2] != anchor[2])
        p[0] = anchor[0], p[1] = anchor[1], p[2] = anchor[2];
}

void prepareCopyJoin(const DecimationContext& context, CopyJoinScratch& scratch) {
    scratch.ready = true;
    const std::vector<double>& positions = *context.positions;
    const std::vector<std::uint32_t>& indices = *context.indices;
    const std::size_t vertexCount = positions.size() / 3;
    scratch.onOpenEdge.assign(vertexCount, 0);
    scratch.smallestLabel.assign(vertexCount, ~std::uint32_t(0));
    const std::vector<std::uint32_t>& labels = *context.faceLabels;
    for (std::size_t h = 0; h < indices.size(); ++h) {
        const std::size_t t = h / 3, k = h % 3;
        const std::uint32_t v = indices[h], w = indices[3 * t + (k + 1) % 3];
        if (v >= vertexCount || w >= vertexCount) continue;
        if (t < labels.size()) scratch.smallestLabel[v] = std::min(scratch.smallestLabel[v], labels[t]);
        // A corner half-edge without an opposite is an open edge.
        if (h < context.opposite.size() && context.opposite[h] == -1) scratch.onOpenEdge[v] = scratch.onOpenEdge[w] = 1;
    }
    scratch.diagonal = boundingBoxDiagonal(positions);
}

} // namespace

double boundingBoxDiagonal(const std::vector<double>& positions) {
    double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
        const double* p = positions.data() + i;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
    }
    if (!(low[0] <= high[0])) return 0.0;
    const double diagonal = std::hypot(high[0] - low[0], high[1] - low[1], high[2] - low[2]);
    return std::isfinite(diagonal) ? diagonal : 0.0;
}

void joinCopiesAcrossLabels(DecimationContext& context, const CollapseEdge* first, const CollapseEdge* last,
                            std::size_t cornerBegin, std::size_t cornerEnd, CopyJoinScratch& scratch) {
    if (!context.faceLabels || first == last) return;
    std::vector<double>& positions = *context.positions;
    const std::size_t vertexCount = positions.size() / 3;
    std::unordered_map<std::uint32_t, std::uint32_t> parent;
    for (const CollapseEdge* p = first; p != last; ++p) {
        const std::uint32_t a = p->vertexA, b = p->vertexB;
        if (a == b || std::max(a, b) >= vertexCount) continue;
        if (!scratch.ready) prepareCopyJoin(context, scratch);
        if (!scratch.onOpenEdge[a] || !scratch.onOpenEdge[b]) continue;
        const std::uint32_t la = scratch.smallestLabel[a], lb = scratch.smallestLabel[b];
        if (la == lb || la == ~std::uint32_t(0) || lb == ~std::uint32_t(0)) continue;
        bool apart = false;
        for (int k = 0; k < 3 && !apart; ++k) {
            const double x = positions[3 * std::size_t(a) + std::size_t(k)], y = positions[3 * std::size_t(b) + std::size_t(k)];
            const double bound = 0x1p-20 * std::max(std::abs(x), std::abs(y)) + 0x1p-22 * scratch.diagonal;
            apart = !(std::abs(x - y) <= bound);
        }
        if (!apart) joinGroups(parent, a, b);
    }
    if (parent.empty()) return;
    // The rings the joined vertices are in already join too.
    std::vector<std::uint32_t> joined, ring;
    for (const auto& entry : parent) joined.push_back(entry.first);
    for (const std::uint32_t v : joined) {
        collectSeamRing(context, v, ring);
        for (const std::uint32_t w : ring) joinGroups(parent, v, w);
    }
    std::unordered_map<std::uint32_t, std::uint32_t> groupOf;
    for (const auto& entry : parent) groupOf.emplace(entry.first, groupRoot(parent, entry.first));
    // Groups with two members on one triangle (of the pairs' part) are left
    // as they are.
    std::unordered_map<std::uint32_t, bool> refused;
    const std::vector<std::uint32_t>& indices = *context.indices;
    cornerEnd = std::min(cornerEnd, indices.size() - indices.size() % 3);
    for (std::size_t t = cornerBegin - cornerBegin % 3; t + 2 < cornerEnd; t += 3) {
        std::uint32_t roots[3];
        int found = 0;
        for (int k = 0; k < 3; ++k) {
            const auto it = groupOf.find(indices[t + std::size_t(k)]);
            if (it != groupOf.end()) roots[found++] = it->second;
        }
        for (int i = 0; i < found; ++i)
            for (int j = i + 1; j < found; ++j)
                if (roots[i] == roots[j]) refused[roots[i]] = true;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> members; // (root, vertex)
    for (const auto& [v, root] : groupOf)
        if (!refused.count(root)) members.emplace_back(root, v);
    if (members.empty()) return;
    std::sort(members.begin(), members.end());
    if (context.ringNext.empty()) context.ringNext.assign(vertexCount, -1);
    for (std::size_t i = 0; i < members.size();) {
        std::size_t j = i;
        while (j < members.size() && members[j].first == members[i].first) ++j;
        // The group's root, its smallest vertex, comes first and lends the
        // others its position.
        const std::size_t root = 3 * std::size_t(members[i].first);
        for (std::size_t k = i; k < j; ++k) {
            const std::uint32_t v = members[k].second;
            context.ringNext[v] = std::int32_t(members[k + 1 < j ? k + 1 : i].second);
            takePosition(positions.data() + 3 * std::size_t(v), positions.data() + root);
        }
        i = j;
    }
}

void sharePositionsAlongSeams(std::vector<double>& positions, const std::vector<std::int32_t>& ring) {
    std::vector<std::uint8_t> done(ring.size(), 0);
    for (std::size_t v = 0; v < ring.size(); ++v) {
        if (done[v] || ring[v] == -1) continue;
        // v, the first member of its cycle met, is the lowest-numbered.
        const double* anchor = positions.data() + 3 * v;
        std::size_t w = v;
        for (std::size_t guard = ring.size(); guard > 0 && !done[w]; --guard) {
            done[w] = 1;
            takePosition(positions.data() + 3 * w, anchor);
            if (ring[w] == -1) break;
            w = std::size_t(ring[w]);
        }
    }
}

void filterVirtualEdges(const DecimationContext& context, const CollapseEdge* first, const CollapseEdge* last,
                        std::vector<CollapseEdge>& edges, const std::vector<double>* uvs) {
    for (const CollapseEdge* p = first; p != last; ++p) {
        const std::uint32_t a = p->vertexA, b = p->vertexB;
        if (!context.ringNext.empty() && inSameRing(context, b, a)) continue;
        if (context.partCoordEnds) {
            const std::uint64_t low = 3ull * std::min(a, b), high = 3ull * std::max(a, b);
            const auto& ends = *context.partCoordEnds;
            auto it = std::upper_bound(ends.begin(), ends.end(), low,
                                       [](std::uint64_t value, std::uint32_t end) { return value < end; });
            if (it == ends.end() || high >= *it) continue;
        }
        if (uvs) {
            const double du = (*uvs)[2 * std::size_t(b)] - (*uvs)[2 * std::size_t(a)];
            const double dv = (*uvs)[2 * std::size_t(b) + 1] - (*uvs)[2 * std::size_t(a) + 1];
            if (!(du * du + dv * dv < 2.384185791015625e-7)) continue;
        }
        edges.push_back(*p);
    }
}

// One thread: the loop is bound by memory bandwidth, and a parallel region
// costs more than it saves (thread start, and a scheduler slice whenever a
// worker's core is busy), several times per decimation.
void scalePositions(std::vector<double>& values, double factor) {
    for (double& value : values) value *= factor;
}

namespace {

// The queue is an 8-ary heap: the children of entry i are 8i + 1 to 8i + 8.
// A pop walks a third of the levels of a binary heap over the same entries;
// each level reads eight children from two or three cache lines, and the
// lines of the level below are asked for while they are compared. The
// queue is read at random and is much larger than the caches, so the
// levels' misses, not the comparisons, set the pace.
void siftUp(std::vector<CollapseCandidate>& q, std::size_t i) {
    const CollapseCandidate item = q[i];
    while (i > 0) {
        const std::size_t parent = (i - 1) / 8;
        if (!(q[parent].cost > item.cost)) break;
        q[i] = q[parent];
        i = parent;
    }
    q[i] = item;
}

void siftDown(std::vector<CollapseCandidate>& q, std::size_t i) {
    const std::size_t n = q.size();
    CollapseCandidate* d = q.data();
    const CollapseCandidate item = d[i];
    for (;;) {
        const std::size_t first = 8 * i + 1;
        if (first >= n) break;
        // The 64 grandchildren, 1 KiB.
        if (64 * i + 72 < n) {
            const char* g = reinterpret_cast<const char*>(d + 64 * i + 9);
            for (int k = 0; k < 17; ++k) __builtin_prefetch(g + 64 * k);
        }
        // The first of equal children is taken, as a binary heap takes the
        // left one.
        std::size_t best = first;
        float cost = d[first].cost;
        const std::size_t last = first + 8 < n ? first + 8 : n;
        for (std::size_t c = first + 1; c < last; ++c) {
            if (cost > d[c].cost) {
                cost = d[c].cost;
                best = c;
            }
        }
        if (!(item.cost > cost)) break;
        d[i] = d[best];
        i = best;
    }
    d[i] = item;
}

} // namespace

void pushCollapseCandidate(std::vector<CollapseCandidate>& queue, const CollapseCandidate& candidate) {
    queue.push_back(candidate);
    siftUp(queue, queue.size() - 1);
}

CollapseCandidate popCollapseCandidate(std::vector<CollapseCandidate>& queue) {
    const CollapseCandidate front = queue.front();
    queue.front() = queue.back();
    queue.pop_back();
    if (!queue.empty()) {
        siftDown(queue, 0);
        // The caller reads the popped edge's stamp next, and most likely the
        // new front's soon after.
        __builtin_prefetch(queue.front().edge);
    }
    return front;
}

void heapifyCollapseQueue(std::vector<CollapseCandidate>& queue) {
    if (queue.size() < 2) return;
    // Floyd's order, the last parent first. The parents of one level head
    // disjoint subtrees, so a long level is sifted on several threads; the
    // levels still go from the deepest up, and every entry ends where one
    // thread would put it.
    const std::size_t lastParent = (queue.size() - 2) / 8;
    std::size_t levelEnd = lastParent + 1;
    while (levelEnd > 0) {
        // The first entry of the level that holds levelEnd - 1.
        std::size_t levelStart = 0;
        while (8 * levelStart + 1 <= levelEnd - 1) levelStart = 8 * levelStart + 1;
        const std::size_t count = levelEnd - levelStart;
        const int threads = parallelThreads(count, 1u << 15);
#pragma omp parallel for schedule(static) num_threads(threads) if (threads > 1)
        for (std::size_t k = 0; k < count; ++k) siftDown(queue, levelEnd - 1 - k);
        levelEnd = levelStart;
    }
}

namespace {

// The position of the first set bit at or after `from`, or `end`.
std::size_t nextSetBit(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t end) {
    if (from >= end) return end;
    std::size_t w = from >> 6;
    std::uint64_t m = bits[w] & (~std::uint64_t(0) << (from & 63));
    while (m == 0) {
        if (++w << 6 >= end) return end;
        m = bits[w];
    }
    return std::min(end, (w << 6) + std::size_t(__builtin_ctzll(m)));
}

// The position of the last clear bit at or before `from` and after `floor`,
// or `floor` when there is none.
std::size_t lastClearBit(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t floor) {
    std::size_t w = from >> 6;
    const unsigned shift = unsigned(from & 63);
    std::uint64_t m = ~bits[w] & (shift == 63 ? ~std::uint64_t(0) : (std::uint64_t(2) << shift) - 1);
    while (m == 0) {
        if (w == 0 || (w << 6) <= floor) return floor;
        m = ~bits[--w];
    }
    const std::size_t at = (w << 6) + 63 - std::size_t(__builtin_clzll(m));
    return at > floor ? at : floor;
}

} // namespace

void purgeCollapseQueue(std::vector<CollapseCandidate>& queue) {
    // Every entry reads its edge's stamp, a random access into the edge
    // records. On one thread the reads are made as the entries are walked:
    // a stale entry is replaced by the last one until a live one stands in
    // its place. Fetch the edges of the entries a little ahead, and of the
    // entries at the back that will be moved forward.
    const std::size_t n = queue.size();
    const int threads = parallelThreads(n, 1u << 18);
    if (threads < 2) {
        constexpr std::size_t kAhead = 64;
        std::size_t i = 0;
        while (i < queue.size()) {
            if (i + kAhead < queue.size()) __builtin_prefetch(queue[i + kAhead].edge);
            if (queue.size() > kAhead + i) __builtin_prefetch(queue[queue.size() - 1 - kAhead].edge);
            while (i < queue.size() && queue[i].stamp != queue[i].edge->stamp) {
                queue[i] = queue.back();
                queue.pop_back();
            }
            ++i;
        }
        heapifyCollapseQueue(queue);
        return;
    }
    // A long queue is bound by how many of those reads are in flight: each
    // thread marks the stale entries of its share, one bit each. The same
    // removal then runs over the marks: each stale entry, from the front,
    // takes the last live entry in its place, and the stale entries behind
    // that one are dropped.
    thread_local std::vector<std::uint64_t> stale;
    const std::size_t words = (n + 63) / 64;
    stale.assign(words, 0);
    const CollapseCandidate* q = queue.data();
    std::uint64_t* marks = stale.data();
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::size_t w = 0; w < words; ++w) {
        const std::size_t first = w << 6, last = std::min(n, first + 64);
        std::uint64_t m = 0;
        for (std::size_t i = first; i < last; ++i) {
            if (i + 32 < n) __builtin_prefetch(q[i + 32].edge);
            m |= std::uint64_t(q[i].stamp != q[i].edge->stamp) << (i - first);
        }
        marks[w] = m;
    }
    std::size_t size = n;
    for (std::size_t i = nextSetBit(stale, 0, size); i < size; i = nextSetBit(stale, i + 1, size)) {
        const std::size_t j = lastClearBit(stale, size - 1, i);
        if (j == i) {
            size = i;
            break;
        }
        queue[i] = queue[j];
        size = j;
    }
    queue.resize(size);
    heapifyCollapseQueue(queue);
}

bool inSameRing(const DecimationContext& context, std::uint32_t u, std::uint32_t v) {
    if (context.ringNext.empty()) return false;
    std::int32_t x = context.ringNext[v];
    std::size_t guard = context.ringNext.size();
    while (x != -1 && std::uint32_t(x) != v && guard-- > 0) {
        if (std::uint32_t(x) == u) return true;
        x = context.ringNext[std::size_t(x)];
    }
    return false;
}

void collectSeamRing(const DecimationContext& context, std::uint32_t v, std::vector<std::uint32_t>& members) {
    members.clear();
    if (context.ringNext.empty()) return;
    std::int32_t x = context.ringNext[v];
    std::size_t guard = context.ringNext.size();
    while (x != -1 && std::uint32_t(x) != v && guard-- > 0) {
        members.push_back(std::uint32_t(x));
        x = context.ringNext[std::size_t(x)];
    }
    // A ring that merges wrote is an ascending cycle, so the walk from v
    // meets the members above v and then those below it: two ascending runs,
    // put in order by one rotation. Any other walk is sorted.
    const auto first = members.begin(), last = members.end();
    const auto descent = std::is_sorted_until(first, last);
    if (descent != last) {
        if (*(last - 1) < *first && std::is_sorted(descent, last)) std::rotate(first, descent, last);
        else std::sort(first, last);
    }
    members.erase(std::unique(first, last), last);
}

void mergeColocationRings(DecimationContext& context, std::uint32_t a, std::uint32_t b) {
    // Scratch lists reused between merges on the decimation thread.
    thread_local std::vector<std::uint32_t> ringA, ringB, members;
    collectSeamRing(context, a, ringA);
    collectSeamRing(context, b, ringB);
    members.clear();
    std::set_union(ringA.begin(), ringA.end(), ringB.begin(), ringB.end(), std::back_inserter(members));
    for (const std::uint32_t end : {a, b}) {
        const auto at = std::lower_bound(members.begin(), members.end(), end);
        if (at == members.end() || *at != end) members.insert(at, end);
    }
    for (std::size_t k = 0; k < members.size(); ++k)
        context.ringNext[members[k]] = std::int32_t(members[(k + 1) % members.size()]);
}

void removeFromRing(std::vector<std::int32_t>& ring, std::uint32_t v) {
    if (v >= ring.size()) return;
    const std::int32_t next = ring[v];
    if (next == -1) return;
    if (std::uint32_t(next) == v) {
        ring[v] = -1;
        return;
    }
    std::int32_t p = next;
    std::size_t guard = ring.size();
    while (ring[std::size_t(p)] != std::int32_t(v) && guard-- > 0) {
        p = ring[std::size_t(p)];
        if (p == -1) { // an open chain: just detach v
            ring[v] = -1;
            return;
        }
    }
    ring[v] = -1;
    ring[std::size_t(p)] = (p == next) ? -1 : next;
}

} // namespace tsn
