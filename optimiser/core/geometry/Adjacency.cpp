#include "geometry/Adjacency.h"

#include "base/ParallelWork.h"

#include <algorithm>
#include <array>
#include <vector>
#include <tuple>

namespace tsn {

void computeVertexAdjacency(const std::vector<MeshEdge>& edges, std::size_t vertexCount, VertexAdjacency& adjacency) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(2 * edges.size());
    for (const MeshEdge& e : edges) {
        pairs.emplace_back(e.lowVertex, e.highVertex);
        pairs.emplace_back(e.highVertex, e.lowVertex);
    }
    adjacency.firstNeighbour.assign(vertexCount, 4294967295u);
    adjacency.neighbourCount.assign(vertexCount, 0);
    adjacency.neighbours.clear();
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t j = 0; j < pairs.size(); ++j) {
        const std::uint32_t v = pairs[j].first;
        if (v >= vertexCount) continue;
        ++adjacency.neighbourCount[v];
        adjacency.neighbours.push_back(pairs[j].second);
        if (j == 0 || pairs[j - 1].first != v) adjacency.firstNeighbour[v] = adjacency.neighbours.size() - 1;
    }
}

void computeVertexAdjacency(const UIntVector& indices, std::size_t vertexCount, VertexAdjacency& adjacency) {
    std::vector<std::uint32_t> opposite;
    std::vector<MeshEdge> edges;
    computeOppositeHalfedges(indices, vertexCount, opposite, &edges);
    computeVertexAdjacency(edges, vertexCount, adjacency);
}

namespace {

// A triangle's vertex set, largest first, whether its corners are an even
// permutation of it (a rotation of smallest, middle, largest), and the
// triangle's number, which orders the triangles of one key.
struct TriangleKey {
    std::uint32_t high, middle, low, even;
    std::size_t triangle;
};

TriangleKey triangleKey(const std::vector<std::uint32_t>& indices, std::size_t t) {
    const std::uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
    std::array<std::uint32_t, 3> sorted{a, b, c};
    std::sort(sorted.begin(), sorted.end());
    const bool even = (a == sorted[0] && b == sorted[1]) || (b == sorted[0] && c == sorted[1]) ||
                      (c == sorted[0] && a == sorted[1]);
    return TriangleKey{sorted[2], sorted[1], sorted[0], even ? 1u : 0u, t};
}

bool keyBefore(const TriangleKey& x, const TriangleKey& y) {
    return std::tie(x.high, x.middle, x.low, x.even, x.triangle) < std::tie(y.high, y.middle, y.low, y.even, y.triangle);
}

// Over keys in keyBefore's order: every triangle after the first of its key
// gets a degenerate second corner.
void markLaterCopies(const TriangleKey* first, const TriangleKey* last, std::vector<std::uint32_t>& indices) {
    for (const TriangleKey* k = first + (first != last); k < last; ++k) {
        const TriangleKey& p = k[-1];
        if (p.high == k->high && p.middle == k->middle && p.low == k->low && p.even == k->even) {
            const std::size_t t = 3 * k->triangle;
            indices[t + 1] = indices[t];
        }
    }
}

} // namespace

void markDuplicateTriangles(std::vector<std::uint32_t>& indices) {
    // Every triangle after the first with the same vertex set and winding
    // parity gets a degenerate second corner. The triangles are grouped by
    // their key, with the triangle number last, so each group starts with
    // its first triangle.
    const std::size_t triangles = indices.size() / 3;
    std::uint32_t top = 0;
    for (std::size_t c = 0; c < 3 * triangles; ++c) top = std::max(top, indices[c]);
    if (triangles < (std::size_t(1) << 31) && std::size_t(top) < 8 * triangles + 4096) {
        // Dense vertex numbers: the triangles are bucketed by their smallest
        // vertex (a counting sort, in triangle order within a bucket) and
        // each bucket is sorted by the rest of the key. The few triangles of
        // a bucket lie close together, unlike those of a sort of all keys.
        auto lowest = [&](std::size_t t) {
            return std::min(indices[3 * t], std::min(indices[3 * t + 1], indices[3 * t + 2]));
        };
        std::vector<std::uint32_t> start(std::size_t(top) + 2, 0);
        for (std::size_t t = 0; t < triangles; ++t) ++start[std::size_t(lowest(t)) + 1];
        for (std::size_t v = 0; v <= top; ++v) start[v + 1] += start[v];
        std::vector<std::uint32_t> byLowest(triangles);
        {
            std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
            for (std::size_t t = 0; t < triangles; ++t) byLowest[fill[lowest(t)]++] = std::uint32_t(t);
        }
        // The buckets are independent: each triangle is in one, and only its
        // bucket reads or marks it, so they are worked on several threads.
        const std::size_t vertices = std::size_t(top) + 1;
#pragma omp parallel num_threads(parallelThreads(triangles, 1u << 16))
        {
            std::vector<TriangleKey> bucket;
#pragma omp for schedule(dynamic, 4096)
            for (std::size_t v = 0; v < vertices; ++v) {
                if (start[v + 1] - start[v] < 2) continue;
                bucket.clear();
                for (std::uint32_t k = start[v]; k < start[v + 1]; ++k)
                    bucket.push_back(triangleKey(indices, byLowest[k]));
                std::sort(bucket.begin(), bucket.end(), keyBefore);
                markLaterCopies(bucket.data(), bucket.data() + bucket.size(), indices);
            }
        }
        return;
    }
    // Sparse vertex numbers: one flat sort of all keys. The keys end in the
    // triangle number, so no two compare equal and the parallel sort gives
    // the one order.
    std::vector<TriangleKey> keys(triangles);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(triangles, 1u << 15))
    for (std::size_t i = 0; i < triangles; ++i) keys[i] = triangleKey(indices, i);
    sortInParallel(keys.begin(), keys.end(), keyBefore);
    markLaterCopies(keys.data(), keys.data() + keys.size(), indices);
}

void filterDegenerateTriangles(std::vector<std::uint32_t>& indices, std::vector<std::uint32_t>* perTriangle,
                               const std::vector<double>* positions) {
    const std::size_t triangles = indices.size() / 3;
    const bool withData = perTriangle && perTriangle->size() == triangles;
    auto samePosition = [&](std::uint32_t p, std::uint32_t q) {
        if (3 * std::size_t(std::max(p, q)) + 2 >= positions->size()) return false;
        const double* a = positions->data() + 3 * std::size_t(p);
        const double* b = positions->data() + 3 * std::size_t(q);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    };
    auto degenerate = [&](std::size_t t) {
        const std::uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        if (positions && (samePosition(a, b) || samePosition(b, c) || samePosition(a, c))) return true;
        return a == b || b == c || a == c;
    };
    // Many triangles are tested on several threads, each noting its own; the
    // first one to go is found from the notes.
    const int shares = parallelThreads(triangles, std::uint64_t(1) << 15);
    std::vector<std::uint8_t> drop;
    std::size_t firstDropped = 0;
    if (shares > 1) {
        drop.resize(triangles);
#pragma omp parallel for schedule(static) num_threads(shares)
        for (std::size_t t = 0; t < triangles; ++t) drop[t] = degenerate(t) ? 1 : 0;
        firstDropped = std::size_t(std::find(drop.begin(), drop.end(), std::uint8_t(1)) - drop.begin());
    } else {
        while (firstDropped < triangles && !degenerate(firstDropped)) ++firstDropped;
    }
    if (firstDropped == triangles) {
        indices.resize(3 * triangles); // corners past the last whole triangle go
        return;
    }
    // The kept triangles move down in place: a triangle is read before any
    // kept one is written over it.
    std::size_t kept = firstDropped;
    for (std::size_t t = firstDropped + 1; t < triangles; ++t) {
        if (drop.empty() ? degenerate(t) : drop[t] != 0) continue;
        indices[3 * kept] = indices[3 * t], indices[3 * kept + 1] = indices[3 * t + 1];
        indices[3 * kept + 2] = indices[3 * t + 2];
        if (withData) (*perTriangle)[kept] = (*perTriangle)[t];
        ++kept;
    }
    indices.resize(3 * kept);
    if (withData) perTriangle->resize(kept);
}

void filterDegenerateTriangles(UIntVector* indices, UIntVector* perTriangle, const DoubleVector* positions) {
    if (!indices) return;
    filterDegenerateTriangles(indices->vec(), perTriangle ? &perTriangle->vec() : nullptr, positions ? &positions->vec() : nullptr);
}

} // namespace tsn
