/*
 * Lowers the energy of a vertex labelling in passes that trade vertices between neighbouring sets,
 * join sets and split off new ones. kernighanLinMulticut converts edge flags to labels and back,
 * kernighanLin runs the passes, and updateBipartition does the gain bookkeeping for one pair. They
 * share one TwoCutBuffers whose labels must agree with the partition lists, so labels, lists and
 * maxNotUsedLabel are rebuilt together, in that order, after each kind of step.
 */
#include "atlas/KernighanLin.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <set>

namespace tsn {
namespace {

// Searches start from this value and compare strictly, so a moved vertex, whose difference is set
// to it, is not picked again.
constexpr double kLowest = -1.7976931348623157e308;

struct Move {
    std::int32_t vertex;
    double difference;
    std::uint64_t newLabel;
};

// Compares which edges are cut, not label numbers: on a single edge {0, 1} and {3, 2} count as the
// same.
bool sameCuts(const AdjacencyGraph& graph, const VertexLabels& x, const VertexLabels& y) {
    for (std::uint64_t e = 0; e < graph.numberOfEdges(); ++e) {
        const std::uint64_t a = graph.vertexOfEdge(e, 0), b = graph.vertexOfEdge(e, 1);
        if ((x[a] != x[b]) != (y[a] != y[b])) return false;
    }
    return true;
}

} // namespace

double multicutEnergy(const AdjacencyGraph& graph, const std::vector<double>& weights, const VertexLabels& labels) {
    double energy = 0.0;
    for (std::uint64_t e = 0; e < graph.numberOfEdges(); ++e) {
        if (labels[graph.vertexOfEdge(e, 0)] != labels[graph.vertexOfEdge(e, 1)]) energy += weights[e];
    }
    return energy;
}

// Flood-fills through neighbours with an equal label, so a set that fell apart gets one number per
// piece, from 0 without gaps: on the path 0-1-2, labels {4, 9, 4} become {0, 1, 2}. No edge
// changes between cut and uncut, so the energy stays the same.
VertexLabels relabelConnectedComponents(const AdjacencyGraph& graph, const VertexLabels& labels) {
    const std::uint64_t n = graph.numberOfVertices();
    VertexLabels result(n, 0);
    std::vector<bool> visited(n, false);
    std::vector<std::uint64_t> stack;
    std::uint64_t next = 0;
    for (std::uint64_t v = 0; v < n; ++v) {
        if (visited[v]) continue;
        const std::uint64_t old = labels[v];
        stack.push_back(v);
        visited[v] = true;
        while (!stack.empty()) {
            const std::uint64_t x = stack.back();
            stack.pop_back();
            result[x] = next;
            for (const GraphAdjacency& entry : graph.adjacency(x)) {
                if (!visited[entry.vertex] && labels[entry.vertex] == old) {
                    visited[entry.vertex] = true;
                    stack.push_back(entry.vertex);
                }
            }
        }
        ++next;
    }
    return result;
}

// The list index is the label, so an unused label leaves an empty list: {0, 2, 2} gives {0}, {}
// and {1, 2}.
std::vector<std::vector<std::uint64_t>> buildPartitions(const VertexLabels& labels) {
    if (labels.empty()) return {};
    std::vector<std::vector<std::uint64_t>> partitions(*std::max_element(labels.begin(), labels.end()) + 1);
    for (std::uint64_t v = 0; v < labels.size(); ++v) partitions[labels[v]].push_back(v);
    return partitions;
}

// Flags, by current label, the sets that differ from the previous labelling. Relabelling may
// renumber an untouched set, so the test is whether a neighbour was, and is, together with the
// walk's first vertex. On the path 0-1-2, {5, 5, 7} becoming {0, 0, 1} flags nothing, while {0, 0,
// 1} becoming {0, 1, 1} flags both sets.
std::vector<std::uint8_t> findChangedSets(const AdjacencyGraph& graph, const VertexLabels& previous,
                                          const VertexLabels& current) {
    const std::uint64_t n = graph.numberOfVertices();
    std::vector<std::uint8_t> changed(current.empty() ? 0 : *std::max_element(current.begin(), current.end()) + 1, 0);
    std::vector<bool> visited(n, false);
    std::vector<std::uint64_t> stack;
    for (std::uint64_t v = 0; v < n; ++v) {
        if (visited[v]) continue;
        const std::uint64_t s = current[v], p = previous[v];
        stack.push_back(v);
        visited[v] = true;
        while (!stack.empty()) {
            const std::uint64_t x = stack.back();
            stack.pop_back();
            for (const GraphAdjacency& entry : graph.adjacency(x)) {
                const std::uint64_t y = entry.vertex;
                if ((previous[y] != p) != (current[y] != s)) changed[s] = 1;
                if (!visited[y] && current[y] == s) {
                    visited[y] = true;
                    stack.push_back(y);
                    if (previous[y] != p) changed[s] = 1;
                }
            }
        }
    }
    return changed;
}

// Improves the pair in place and returns the energy saved, or returns 0 with labels and lists
// unchanged. Vertices are moved tentatively, best gain first, even at a loss, because later moves
// may repay it. All of a must carry one label and all of b another; an empty b stands for a new
// set that would take maxNotUsedLabel.
double updateBipartition(TwoCutBuffers& buffers, const AdjacencyGraph& graph, const std::vector<double>& weights,
                         const KernighanLinSettings& settings, std::vector<std::uint64_t>& a,
                         std::vector<std::uint64_t>& b) {
    if (a.empty()) return 0.0;
    auto& labels = buffers.vertexLabels;
    auto& D = buffers.differences;
    auto& R = buffers.referencedBy;
    auto& M = buffers.isMoved;
    const std::uint64_t la = labels[a[0]];
    const std::uint64_t lb = b.empty() ? buffers.maxNotUsedLabel : labels[b[0]];
    // A cut edge between a and b is met from both of its ends, so this sums twice what a join
    // saves and is halved below.
    double joinGain = 0.0;
    auto prepare = [&](const std::vector<std::uint64_t>& set, std::uint64_t inside, std::uint64_t outside) {
        for (std::uint64_t v : set) {
            double in = 0.0, out = 0.0;
            std::uint64_t count = 0;
            for (const GraphAdjacency& entry : graph.adjacency(v)) {
                const std::uint64_t l = labels[entry.vertex];
                if (l == inside) {
                    in += weights[entry.edge];
                } else if (l == outside) {
                    out += weights[entry.edge];
                }
                if (l == outside) ++count;
            }
            // Energy saved by moving v across: its edges to the other side become uncut and its
            // inner edges cut. With out 5 and in 2 the move saves 3.
            D[v] = out - in;
            R[v] = count;
            M[v] = 0;
            joinGain += out;
        }
    };
    prepare(a, la, lb);
    prepare(b, lb, la);
    std::vector<std::uint64_t> border;
    for (const auto* set : {&a, &b}) {
        for (std::uint64_t v : *set) {
            if (R[v] != 0) border.push_back(v);
        }
    }
    std::vector<Move> moves;
    double cumulative = 0.0, bestGain = kLowest;
    std::uint64_t bestCount = 0;
    // A vertex moves at most once, so the loop ends after at most a.size() + b.size() moves even
    // with the default limit.
    for (std::uint64_t j = 0; j < settings.numberOfInnerIterations; ++j) {
        std::int64_t candidate = -1;
        double bestD = kLowest;
        // With b empty no vertex has a neighbour across and border is empty, so the first vertex
        // is sought in all of a.
        if (j == 0 && b.empty()) {
            for (std::uint64_t v : a) {
                if (D[v] > bestD) {
                    bestD = D[v];
                    candidate = static_cast<std::int64_t>(v);
                }
            }
        } else {
            std::size_t i = 0;
            while (i < border.size()) {
                const std::uint64_t v = border[i];
                // Drops a vertex with no neighbour left across, moved ones included. i stays put
                // because the former last entry now sits here, still unseen.
                if (R[v] == 0) {
                    border[i] = border.back();
                    border.pop_back();
                    continue;
                }
                if (D[v] > bestD) {
                    bestD = D[v];
                    candidate = static_cast<std::int64_t>(v);
                }
                ++i;
            }
        }
        if (candidate < 0) break;
        const std::uint64_t v = static_cast<std::uint64_t>(candidate);
        const double d = D[v];
        const std::uint64_t from = labels[v];
        const std::uint64_t to = from == la ? lb : la;
        for (const GraphAdjacency& entry : graph.adjacency(v)) {
            const std::uint64_t y = entry.vertex;
            if (M[y] != 0) continue;
            if (labels[y] == to) {
                // The edge turns from cut to uncut, so its weight leaves y's out sum and enters
                // its in sum: weight 3 takes 6 off the difference. Neighbours on the side left
                // behind get the opposite change.
                D[y] -= 2 * weights[entry.edge];
            } else if (labels[y] == from) {
                D[y] += 2 * weights[entry.edge];
            }
        }
        for (const GraphAdjacency& entry : graph.adjacency(v)) {
            const std::uint64_t y = entry.vertex;
            if (M[y] != 0) continue;
            if (labels[y] == to) {
                --R[y];
            } else if (labels[y] == from) {
                // Pushing just on the step from 0 to 1 avoids duplicates, since a vertex with a
                // higher count is listed already.
                if (++R[y] == 1) border.push_back(y);
            }
        }
        labels[v] = to;
        R[v] = 0;
        D[v] = kLowest;
        M[v] = 1;
        moves.push_back({static_cast<std::int32_t>(v), d, to});
        cumulative += d;
        // Gains 2, -1, 4, -3 add up to 2, 1, 5, 2, so bestGain becomes 5 and bestCount 3. Among
        // equal totals the shortest prefix stays.
        if (cumulative > bestGain) {
            bestGain = cumulative;
            bestCount = moves.size();
        }
    }
    // Takes back the moves from index first on. Differences and counts are left stale, since
    // prepare recomputes them on the next call.
    auto undo = [&](std::size_t first) {
        for (std::size_t i = first; i < moves.size(); ++i) {
            const std::uint64_t v = static_cast<std::uint64_t>(moves[i].vertex);
            M[v] = 0;
            labels[v] = moves[i].newLabel == lb ? la : lb;
        }
    };
    const double half = joinGain * 0.5;
    // A tie goes to the moves. If the best prefix moves the single vertex of a into b, it saves as
    // much as a join, so the moves stay and a ends up empty.
    if (half > bestGain && half > settings.epsilon) {
        undo(0);
        a.insert(a.end(), b.begin(), b.end());
        for (std::uint64_t v : a) labels[v] = la;
        b.clear();
        return half;
    }
    if (bestGain > settings.epsilon) {
        undo(bestCount);
        // The split has used up this label, so the next one needs a fresh number.
        if (b.empty()) ++buffers.maxNotUsedLabel;
        // Swaps moved vertices to the end and cuts them off, without keeping the order. It reads
        // isMoved, so the flags are cleared after both calls.
        auto removeMoved = [&](std::vector<std::uint64_t>& list) {
            std::size_t front = 0, back = list.size();
            for (;;) {
                while (front < back && M[list[front]] == 0) ++front;
                while (back > front && M[list[back - 1]] != 0) --back;
                if (front >= back) break;
                std::swap(list[front], list[back - 1]);
            }
            list.resize(front);
        };
        removeMoved(a);
        removeMoved(b);
        for (std::size_t i = 0; i < bestCount; ++i) {
            const std::uint64_t v = static_cast<std::uint64_t>(moves[i].vertex);
            M[v] = 0;
            (moves[i].newLabel == lb ? b : a).push_back(v);
        }
        return bestGain;
    }
    undo(0);
    return 0.0;
}

// Passes run until one gains next to nothing, leaves the cuts as they were, or the limit is
// reached. result is the last accepted labelling and previous the one before it; the pass that
// triggers a break is not taken into result.
VertexLabels kernighanLin(const AdjacencyGraph& graph, const std::vector<double>& weights, const VertexLabels& labels,
                          KernighanLinSettings settings) {
    const std::uint64_t n = graph.numberOfVertices();
    TwoCutBuffers buffers(n);
    buffers.vertexLabels = relabelConnectedComponents(graph, labels);
    double energy = multicutEnergy(graph, weights, buffers.vertexLabels);
    auto partitions = buildPartitions(buffers.vertexLabels);
    buffers.maxNotUsedLabel = partitions.size();
    std::ostream& out = std::cout;
    if (settings.verbose) {
        out << "Starting number of segments: " << partitions.size() << std::endl;
        out << "Starting energy: " << std::fixed << std::setprecision(4) << energy << std::endl;
        out << std::setw(4) << "Iter" << std::setw(16) << "Obj. value" << std::setw(15) << "Pair updates"
            << std::setw(15) << "New sets" << std::setw(10) << "# sets\n";
    }
    VertexLabels result = buffers.vertexLabels;
    VertexLabels previous = buffers.vertexLabels;
    for (std::uint64_t k = 0; k < settings.numberOfOuterIterations; ++k) {
        std::vector<std::uint8_t> changed =
            k == 0 ? std::vector<std::uint8_t>(partitions.size(), 1) : findChangedSets(graph, previous, buffers.vertexLabels);
        // Stored under the smaller label, so a pair linked by many edges is visited once: an edge
        // between labels 3 and 1 puts 3 under 1.
        std::vector<std::set<std::uint64_t>> neighbourSets(partitions.size());
        for (std::uint64_t e = 0; e < graph.numberOfEdges(); ++e) {
            const std::uint64_t la = buffers.vertexLabels[graph.vertexOfEdge(e, 0)];
            const std::uint64_t lb = buffers.vertexLabels[graph.vertexOfEdge(e, 1)];
            if (la != lb) neighbourSets[std::min(la, lb)].insert(std::max(la, lb));
        }
        for (std::uint64_t i = 0; i < partitions.size(); ++i) {
            if (partitions[i].empty()) continue;
            for (std::uint64_t j : neighbourSets[i]) {
                if (partitions[i].empty()) break;
                if (partitions[j].empty()) continue;
                if (changed[i] != 0 || changed[j] != 0) {
                    updateBipartition(buffers, graph, weights, settings, partitions[i], partitions[j]);
                }
            }
        }
        // Moves can tear a set apart and joins leave labels unused, so labels are compacted before
        // the lists are rebuilt.
        buffers.vertexLabels = relabelConnectedComponents(graph, buffers.vertexLabels);
        partitions = buildPartitions(buffers.vertexLabels);
        buffers.maxNotUsedLabel = partitions.size();
        const double e1 = multicutEnergy(graph, weights, buffers.vertexLabels);
        changed = k == 0 ? std::vector<std::uint8_t>(partitions.size(), 1)
                         : findChangedSets(graph, previous, buffers.vertexLabels);
        if (settings.introduceNewSets) {
            for (std::uint64_t i = 0; i < partitions.size(); ++i) {
                if (changed[i] == 0) continue;
                std::vector<std::uint64_t> b;
                // Splits off one set per round until no split pays. partitions[i] shrinks with
                // each, so this ends; the new sets live on in the labels, from which partitions is
                // rebuilt below.
                do {
                    b.clear();
                    updateBipartition(buffers, graph, weights, settings, partitions[i], b);
                } while (!b.empty());
            }
        }
        buffers.vertexLabels = relabelConnectedComponents(graph, buffers.vertexLabels);
        partitions = buildPartitions(buffers.vertexLabels);
        buffers.maxNotUsedLabel = partitions.size();
        const double e2 = multicutEnergy(graph, weights, buffers.vertexLabels);
        const double g1 = energy - e1;
        const double g2 = (energy - g1) - e2;
        energy = (energy - g1) - g2;
        if (g1 + g2 < 2.220446049250313e-16 || graph.numberOfEdges() == 0) break;
        if (sameCuts(graph, buffers.vertexLabels, result)) break;
        previous = result;
        result = buffers.vertexLabels;
        if (settings.verbose) {
            out << std::setw(4) << k + 1 << std::setw(16) << energy << std::setw(15) << g1 << std::setw(15) << g2
                << std::setw(10) << partitions.size() << std::endl;
        }
    }
    if (settings.verbose) out << "Final objective: " << multicutEnergy(graph, weights, result) << std::endl;
    return result;
}

// Starts from the sets linked by edges flagged 0, so a flagged edge whose ends are linked another
// way does not separate them: a triangle with one flagged edge starts as one set. Output flags
// come from labels, so the ends of a flagged edge are not linked by unflagged ones.
void kernighanLinMulticut(const AdjacencyGraph& graph, const std::vector<double>& weights,
                          const std::vector<std::uint8_t>& inputCuts, std::vector<std::uint8_t>& outputCuts,
                          KernighanLinSettings settings) {
    const std::uint64_t n = graph.numberOfVertices();
    VertexLabels labels(n, 0);
    std::vector<bool> visited(n, false);
    std::vector<std::uint64_t> stack;
    std::uint64_t next = 0;
    for (std::uint64_t v = 0; v < n; ++v) {
        if (visited[v]) continue;
        stack.push_back(v);
        visited[v] = true;
        while (!stack.empty()) {
            const std::uint64_t x = stack.back();
            stack.pop_back();
            labels[x] = next;
            for (const GraphAdjacency& entry : graph.adjacency(x)) {
                if (inputCuts[entry.edge] == 0 && !visited[entry.vertex]) {
                    visited[entry.vertex] = true;
                    stack.push_back(entry.vertex);
                }
            }
        }
        ++next;
    }
    const VertexLabels result = kernighanLin(graph, weights, labels, settings);
    outputCuts.assign(graph.numberOfEdges(), 0);
    for (std::uint64_t e = 0; e < graph.numberOfEdges(); ++e) {
        outputCuts[e] = result[graph.vertexOfEdge(e, 0)] != result[graph.vertexOfEdge(e, 1)] ? 1 : 0;
    }
}

} // namespace tsn
