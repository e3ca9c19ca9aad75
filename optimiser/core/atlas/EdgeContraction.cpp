/*
 * Groups the vertices of a weighted graph by repeatedly contracting the heaviest remaining edge.
 * Two maps of neighbours, one for adjacency and one for summed weights, shrink together as
 * vertices merge, while a union-find structure remembers which original vertices belong together.
 * The heap is never searched for outdated entries; a counter per edge marks the newest one, and
 * older ones are dropped when popped. The final roots are renumbered to dense labels.
 */
#include "atlas/EdgeContraction.h"

#include <algorithm>
#include <utility>

namespace tsn {
namespace {

struct QueueEntry {
    std::uint64_t a, b, edition;
    double weight;
};

// Binary max-heap on weight alone, with the sift rules of a standard
// priority queue over an array.
class MaxHeap {
public:
    bool empty() const { return heap_.empty(); }
    void push(const QueueEntry& entry) {
        heap_.push_back(entry);
        std::size_t i = heap_.size() - 1;
        while (i > 0) {
            const std::size_t parent = (i - 1) / 2;
            if (!(heap_[parent].weight < heap_[i].weight)) break;
            std::swap(heap_[parent], heap_[i]);
            i = parent;
        }
    }
    // The heap must not be empty, as the last index would wrap round. The top is swapped into the
    // last slot, and the sift stops short of that slot before it is removed.
    QueueEntry pop() {
        const std::size_t last = heap_.size() - 1;
        if (heap_.size() > 1) {
            std::swap(heap_[0], heap_[last]);
            std::size_t i = 0;
            for (;;) {
                std::size_t child = 2 * i + 1;
                if (child >= last) break;
                if (child + 1 < last && heap_[child].weight < heap_[child + 1].weight) ++child;
                // An equal child still moves up here, while push leaves equal entries in place.
                // Changing either comparison can change the order of ties and with it the
                // resulting groups.
                if (heap_[child].weight < heap_[i].weight) break;
                std::swap(heap_[child], heap_[i]);
                i = child;
            }
        }
        const QueueEntry top = heap_.back();
        heap_.pop_back();
        return top;
    }

private:
    std::vector<QueueEntry> heap_;
};

} // namespace

// A missing edge counts as 0, which lets the contraction add weights without asking whether both
// edges exist.
double DynamicGraph::weight(std::uint64_t a, std::uint64_t b) const {
    const auto it = maps_[a].find(b);
    return it == maps_[a].end() ? 0.0 : it->second;
}

void DynamicGraph::setEdgeWeight(std::uint64_t a, std::uint64_t b, double weight) {
    maps_[a][b] = weight;
    maps_[b][a] = weight;
}

void DynamicGraph::removeVertex(std::uint64_t v) {
    for (const auto& [x, w] : maps_[v]) {
        // Erasing v from its own map would invalidate the running loop.
        if (x != v) maps_[x].erase(v);
    }
    maps_[v].clear();
}

Partition::Partition(std::uint64_t count) : parent_(count), rank_(count, 0), sets_(count) {
    for (std::uint64_t i = 0; i < count; ++i) parent_[i] = i;
}

std::uint64_t Partition::find(std::uint64_t x) {
    std::uint64_t root = x;
    while (parent_[root] != root) root = parent_[root];
    // The second pass hangs every vertex on the path directly below the root, so later lookups are
    // short.
    while (parent_[x] != root) {
        const std::uint64_t next = parent_[x];
        parent_[x] = root;
        x = next;
    }
    return root;
}

void Partition::merge(std::uint64_t x, std::uint64_t y) {
    const std::uint64_t rx = find(x);
    const std::uint64_t ry = find(y);
    if (rx == ry) return;
    if (rank_[rx] < rank_[ry]) {
        parent_[rx] = ry;
    } else if (rank_[rx] > rank_[ry]) {
        parent_[ry] = rx;
    } else {
        parent_[ry] = rx;
        ++rank_[rx];
    }
    --sets_;
}

std::vector<std::uint64_t> greedyAdditiveEdgeContraction(const AdjacencyGraph& graph,
                                                         const std::vector<double>& weights,
                                                         std::uint64_t minimumSets, std::uint64_t maximumSets) {
    const std::uint64_t n = graph.numberOfVertices();
    DynamicGraph connectivity(n), weighted(n);
    std::vector<std::map<std::uint64_t, std::uint64_t>> editions(n);
    auto edition = [&](std::uint64_t a, std::uint64_t b) -> std::uint64_t& {
        // Ordering the ends gives both directions one counter. It starts at 0 on first access, so
        // the first entry of an edge gets 1.
        return editions[std::min(a, b)][std::max(a, b)];
    };
    MaxHeap queue;
    // Self-loops (both ends equal) never enter the maps or the queue: they
    // join nothing and would make a vertex its own neighbour.
    for (std::uint64_t e = 0; e < graph.numberOfEdges(); ++e) {
        const std::uint64_t a = graph.vertexOfEdge(e, 0), b = graph.vertexOfEdge(e, 1);
        if (a != b) connectivity.setEdgeWeight(a, b, 1.0);
    }
    for (std::uint64_t e = 0; e < graph.numberOfEdges(); ++e) {
        const std::uint64_t a = graph.vertexOfEdge(e, 0), b = graph.vertexOfEdge(e, 1);
        if (a == b) continue;
        // For parallel edges the last weight replaces the earlier one, and the higher counter
        // makes the earlier queue entry stale.
        weighted.setEdgeWeight(a, b, weights[e]);
        if (connectivity.hasEdge(a, b)) queue.push({a, b, ++edition(a, b), weights[e]});
    }
    Partition partition(n);
    while (!queue.empty() && minimumSets < partition.numberOfSets()) {
        const QueueEntry top = queue.pop();
        if (top.a == top.b) continue;
        if (!connectivity.hasEdge(top.a, top.b)) continue;
        if (top.edition < edition(top.a, top.b)) continue;
        // A negative edge is contracted only while there are too many sets: with a maximum of 3
        // and 5 sets left, merging goes on until 3 remain.
        if (top.weight < 0.0 && partition.numberOfSets() <= maximumSets) break;
        std::uint64_t s = top.a, t = top.b;
        // The vertex with fewer neighbours is dissolved, so fewer entries have to move.
        if (weighted.degree(top.a) < weighted.degree(top.b)) std::swap(s, t);
        // The union-find root may be t although s survives in the graphs. This does no harm, since
        // roots are read only for the labels.
        partition.merge(s, t);
        const std::map<std::uint64_t, double> cNeighbours = connectivity.neighbours(t);
        for (const auto& [x, w] : cNeighbours) {
            if (x != s) connectivity.setEdgeWeight(s, x, 1.0);
        }
        // Adjacency has to be moved to s before the weights, because the push below asks it for
        // the edge from s to x.
        connectivity.removeVertex(t);
        const std::map<std::uint64_t, double> wNeighbours = weighted.neighbours(t);
        for (const auto& [x, w] : wNeighbours) {
            if (x == s) continue;
            // If t to x weighs 3 and s to x weighs -1, the joined edge weighs 2. A neighbour of t
            // alone keeps its weight.
            const double sum = w + weighted.weight(s, x);
            weighted.setEdgeWeight(s, x, sum);
            if (connectivity.hasEdge(s, x)) queue.push({std::min(s, x), std::max(s, x), ++edition(s, x), sum});
        }
        weighted.removeVertex(t);
    }
    std::vector<std::uint64_t> roots(n);
    for (std::uint64_t v = 0; v < n; ++v) roots[v] = partition.find(v);
    std::vector<std::uint64_t> distinct = roots;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<std::uint64_t> labels(n);
    for (std::uint64_t v = 0; v < n; ++v) {
        // Labels follow the order of the root ids: roots 0, 2, 2 give labels 0, 1, 1.
        labels[v] = static_cast<std::uint64_t>(std::lower_bound(distinct.begin(), distinct.end(), roots[v]) - distinct.begin());
    }
    return labels;
}

} // namespace tsn
