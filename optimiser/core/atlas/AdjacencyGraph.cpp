/*
 * Adds edges to the graph, entering each in the sorted list of both its ends, or once for a
 * self-loop.
 */
#include "atlas/AdjacencyGraph.h"

#include <algorithm>

namespace tsn {
namespace {

void insertSorted(std::vector<GraphAdjacency>& list, GraphAdjacency entry) {
    const auto at = std::lower_bound(list.begin(), list.end(), entry, [](const GraphAdjacency& x, const GraphAdjacency& y) {
        return x.vertex < y.vertex || (x.vertex == y.vertex && x.edge < y.edge);
    });
    if (at != list.end() && *at == entry) return;
    list.insert(at, entry);
}

} // namespace

// With three edges present, insertEdge(5, 2) stores {2, 5} as edge 3 and lists {5, 3} under vertex
// 2 and {2, 3} under vertex 5. Both vertices must already exist.
std::uint64_t AdjacencyGraph::insertEdge(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t lo = std::min(a, b), hi = std::max(a, b);
    const std::uint64_t e = edges_.size();
    edges_.push_back({lo, hi});
    insertSorted(adjacency_[lo], {hi, e});
    if (lo != hi) insertSorted(adjacency_[hi], {lo, e});
    return e;
}

} // namespace tsn
