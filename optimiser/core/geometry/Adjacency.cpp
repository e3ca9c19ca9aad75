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

void markDuplicateTriangles(std::vector<std::uint32_t>& indices) {
    // Every triangle after the first with the same vertex set and winding
    // parity gets a degenerate second corner. The keys are sorted with the
    // triangle number last, so each group starts with its first triangle
    // (a flat sort instead of a tree of keys: this runs on every input).
    struct Key {
        std::uint32_t high, middle, low, even;
        std::size_t triangle;
    };
    // The keys end in the triangle number, so no two compare equal and the
    // parallel sort gives the one order.
    const std::size_t triangles = indices.size() / 3;
    std::vector<Key> keys(triangles);
#pragma omp parallel for schedule(static) num_threads(parallelThreads(triangles, 1u << 15))
    for (std::size_t i = 0; i < triangles; ++i) {
        const std::size_t t = 3 * i;
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        std::array<std::uint32_t, 3> sorted{a, b, c};
        std::sort(sorted.begin(), sorted.end());
        // A rotation of (smallest, middle, largest) is an even permutation.
        const bool even = (a == sorted[0] && b == sorted[1]) || (b == sorted[0] && c == sorted[1]) ||
                          (c == sorted[0] && a == sorted[1]);
        keys[i] = Key{sorted[2], sorted[1], sorted[0], even ? 1u : 0u, i};
    }
    auto tie = [](const Key& k) { return std::tie(k.high, k.middle, k.low, k.even, k.triangle); };
    sortInParallel(keys.begin(), keys.end(), [&](const Key& x, const Key& y) { return tie(x) < tie(y); });
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const Key& p = keys[i - 1];
        const Key& k = keys[i];
        if (p.high == k.high && p.middle == k.middle && p.low == k.low && p.even == k.even) {
            const std::size_t t = 3 * std::size_t(k.triangle);
            indices[t + 1] = indices[t];
        }
    }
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
    std::vector<std::uint32_t> kept, keptData;
    kept.reserve(indices.size());
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        if (positions && (samePosition(a, b) || samePosition(b, c) || samePosition(a, c))) continue;
        if (a == b || b == c || a == c) continue;
        kept.insert(kept.end(), {a, b, c});
        if (withData) keptData.push_back((*perTriangle)[t]);
    }
    indices.swap(kept);
    if (withData) perTriangle->swap(keptData);
}

void filterDegenerateTriangles(UIntVector* indices, UIntVector* perTriangle, const DoubleVector* positions) {
    if (!indices) return;
    filterDegenerateTriangles(indices->vec(), perTriangle ? &perTriangle->vec() : nullptr, positions ? &positions->vec() : nullptr);
}

} // namespace tsn
