/*
 * Compares greedy edge contraction and the Kernighan-Lin local search with an exhaustive search
 * over small random graphs, after pinning down the graph they run on. A labelling gives each
 * vertex a set, and its energy is the sum of the weights of edges between different sets, so a
 * positive weight pulls its ends together and a negative one pushes them apart. The local search
 * starts from the greedy result, passed on as one cut flag per edge. Fixed cases then cover loops,
 * parallel edges, stopping rules and the printed trace.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <vector>

#include "atlas/AdjacencyGraph.h"
#include "atlas/EdgeContraction.h"
#include "atlas/KernighanLin.h"

namespace {

// Largest finite double. Its negative marks an edge that has to be cut: next to it the small
// weights used here vanish in rounding, so they cannot buy the edge back.
constexpr double kMax = 1.7976931348623157e308;

TEST(AdjacencyGraphTest, SortedEntriesParallelEdgesAndSelfLoops) {
    tsn::AdjacencyGraph graph;
    graph.insertVertices(6);
    EXPECT_EQ(graph.insertEdge(5, 2), 0u);
    // The ends are stored smaller first, whatever order they were inserted in.
    EXPECT_EQ(graph.vertexOfEdge(0, 0), 2u);
    EXPECT_EQ(graph.vertexOfEdge(0, 1), 5u);
    EXPECT_EQ(graph.insertEdge(2, 1), 1u);
    // The same pair as edge 0, reversed. It becomes a parallel edge with its own id and is not
    // merged.
    EXPECT_EQ(graph.insertEdge(2, 5), 2u);
    EXPECT_EQ(graph.insertEdge(3, 3), 3u);
    // Entries are {neighbour, edge id}, sorted by neighbour and then by id, so edge 1 comes before
    // edge 0 here.
    EXPECT_EQ(graph.adjacency(2), (std::vector<tsn::GraphAdjacency>{{1, 1}, {5, 0}, {5, 2}}));
    EXPECT_EQ(graph.adjacency(5), (std::vector<tsn::GraphAdjacency>{{2, 0}, {2, 2}}));
    // A self-loop is listed once, not once per end.
    EXPECT_EQ(graph.adjacency(3), (std::vector<tsn::GraphAdjacency>{{3, 3}}));
    EXPECT_EQ(graph.numberOfEdges(), 4u);
    EXPECT_EQ(graph.numberOfVertices(), 6u);
}

// weights[e] belongs to the edge with id e, so weights must be added in the order the edges were
// inserted.
struct WeightedGraph {
    tsn::AdjacencyGraph graph;
    std::vector<double> weights;
};

// Minimum multicut energy over every partition of the vertices.
double exhaustiveOptimum(const WeightedGraph& g) {
    const std::uint64_t n = g.graph.numberOfVertices();
    tsn::VertexLabels labels(n, 0);
    double best = HUGE_VAL;
    // Vertex v takes a label already in use or the next new one, so each partition comes up once
    // and not again under renamed labels. Three vertices give 000, 001, 010, 011 and 012: 5 cases
    // instead of 27. The shared labels need no undo, because a level overwrites its own entry
    // before going deeper.
    std::function<void(std::uint64_t, std::uint64_t)> place = [&](std::uint64_t v, std::uint64_t used) {
        if (v == n) {
            best = std::min(best, tsn::multicutEnergy(g.graph, g.weights, labels));
            return;
        }
        for (std::uint64_t l = 0; l <= used; ++l) {
            labels[v] = l;
            place(v + 1, std::max(used, l + 1));
        }
    };
    place(0, 0);
    return best;
}

tsn::VertexLabels multicutOf(const WeightedGraph& g, bool localSearch) {
    const tsn::VertexLabels gaec = tsn::greedyAdditiveEdgeContraction(g.graph, g.weights, 1, ~0ull);
    if (!localSearch) return gaec;
    std::vector<std::uint8_t> cuts(g.graph.numberOfEdges()), out;
    for (std::uint64_t e = 0; e < cuts.size(); ++e) {
        cuts[e] = gaec[g.graph.vertexOfEdge(e, 0)] != gaec[g.graph.vertexOfEdge(e, 1)] ? 1 : 0;
    }
    tsn::kernighanLinMulticut(g.graph, g.weights, cuts, out, {});
    // Labels from the output cuts (components of uncut edges).
    tsn::VertexLabels labels(g.graph.numberOfVertices());
    for (std::uint64_t v = 0; v < labels.size(); ++v) labels[v] = v;
    // Spreads the smallest vertex number through each component of uncut edges. A step changes
    // just the two ends of one edge, so several sweeps may be needed: edges 2-3, 1-2, 0-1 in that
    // order turn 0123 into 0012, then 0001, then 0000. Labels only fall, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::uint64_t e = 0; e < out.size(); ++e) {
            const std::uint64_t a = g.graph.vertexOfEdge(e, 0), b = g.graph.vertexOfEdge(e, 1);
            if (out[e] == 0 && labels[a] != labels[b]) {
                labels[a] = labels[b] = std::min(labels[a], labels[b]);
                changed = true;
            }
        }
    }
    return labels;
}

TEST(MulticutTest, ContractionAndLocalSearchAgainstTheExhaustiveOptimum) {
    // The fixed seed gives the same graphs in each run, so a failing trial number can be
    // reproduced.
    std::mt19937 random(20260127);
    const double choices[] = {-kMax, -1.0, 0.5, 1.0};
    for (int trial = 0; trial < 300; ++trial) {
        const int kind = trial % 3; // 0 general, 1 tree, 2 positive weights only
        WeightedGraph g;
        // At most 7 vertices, which keeps the exhaustive search at 877 partitions or fewer.
        const std::uint64_t n = 2 + random() % 6;
        g.graph.insertVertices(n);
        if (kind == 1) {
            // Linking each vertex to an earlier one gives a connected graph without cycles.
            for (std::uint64_t v = 1; v < n; ++v) g.graph.insertEdge(v, random() % v);
        } else {
            for (std::uint64_t a = 0; a < n; ++a) {
                for (std::uint64_t b = a + 1; b < n; ++b) {
                    if (random() % 2) g.graph.insertEdge(a, b);
                }
            }
        }
        for (std::uint64_t e = 0; e < g.graph.numberOfEdges(); ++e) {
            g.weights.push_back(kind == 2 ? (random() % 2 ? 0.5 : 1.0) : choices[random() % 4]);
        }
        const double optimum = exhaustiveOptimum(g);
        const tsn::VertexLabels gaec = multicutOf(g, false);
        const tsn::VertexLabels kl = multicutOf(g, true);
        const double eg = tsn::multicutEnergy(g.graph, g.weights, gaec);
        const double ek = tsn::multicutEnergy(g.graph, g.weights, kl);
        // The search starts from the greedy labelling, so it may improve on it but never end up
        // worse.
        EXPECT_LE(ek, eg) << trial;
        EXPECT_GE(ek, optimum) << trial;
        // On a tree any set of edges can be cut, so cutting just the negative ones is optimal.
        // With positive weights only, joining each connected component costs 0. Greedy must reach
        // the optimum in both; general graphs get only the bounds above.
        if (kind != 0) {
            EXPECT_EQ(eg, optimum) << trial;
            EXPECT_EQ(ek, optimum) << trial;
        }
        // kl comes from components of uncut edges, so this also catches a forbidden edge whose
        // ends are still joined by a detour.
        for (std::uint64_t e = 0; e < g.weights.size(); ++e) {
            if (g.weights[e] == -kMax) EXPECT_NE(kl[g.graph.vertexOfEdge(e, 0)], kl[g.graph.vertexOfEdge(e, 1)]);
        }
    }
}

TEST(EdgeContractionTest, EdgeCasesOfTheContraction) {
    WeightedGraph empty;
    empty.graph.insertVertices(3);
    EXPECT_EQ(tsn::greedyAdditiveEdgeContraction(empty.graph, empty.weights, 1, ~0ull),
              (tsn::VertexLabels{0, 1, 2}));

    // A later parallel edge overwrites the weight: the pair stays apart.
    WeightedGraph parallel;
    parallel.graph.insertVertices(2);
    parallel.graph.insertEdge(0, 1);
    parallel.graph.insertEdge(1, 0);
    parallel.weights = {1.0, -kMax};
    EXPECT_EQ(tsn::greedyAdditiveEdgeContraction(parallel.graph, parallel.weights, 1, ~0ull),
              (tsn::VertexLabels{0, 1}));

    // Self-loops change nothing.
    WeightedGraph loops;
    loops.graph.insertVertices(3);
    loops.graph.insertEdge(1, 1);
    loops.graph.insertEdge(0, 1);
    loops.graph.insertEdge(2, 2);
    loops.weights = {5.0, 1.0, 7.0};
    // The loops weigh more than the edge 0-1, yet only that edge joins anything. Labels come back
    // without gaps: vertex 2 gets 1.
    EXPECT_EQ(tsn::greedyAdditiveEdgeContraction(loops.graph, loops.weights, 1, ~0ull), (tsn::VertexLabels{0, 0, 1}));

    // The minimum set count stops the contraction.
    WeightedGraph path;
    path.graph.insertVertices(4);
    for (std::uint64_t v = 0; v + 1 < 4; ++v) path.graph.insertEdge(v, v + 1);
    path.weights = {1.0, 3.0, 2.0};
    // Weight 3 joins 1 and 2, then weight 2 adds 3. That leaves two sets, so the edge of weight 1
    // stays cut although joining it would pay.
    EXPECT_EQ(tsn::greedyAdditiveEdgeContraction(path.graph, path.weights, 2, ~0ull), (tsn::VertexLabels{0, 1, 1, 1}));
    EXPECT_EQ(tsn::greedyAdditiveEdgeContraction(path.graph, path.weights, 1, ~0ull), (tsn::VertexLabels{0, 0, 0, 0}));
}

TEST(KernighanLinTest, RelabellingPassesAndTrace) {
    WeightedGraph g;
    g.graph.insertVertices(4);
    g.graph.insertEdge(0, 1);
    g.graph.insertEdge(2, 3);
    g.weights = {1.0, 1.0};
    // Label 0 on 0 and 3, which share no edge: split before the first pass.
    EXPECT_EQ(tsn::relabelConnectedComponents(g.graph, {0, 1, 1, 0}), (tsn::VertexLabels{0, 1, 2, 3}));
    tsn::KernighanLinSettings settings;
    // With no passes allowed, only the initial split into connected components shows in the
    // result.
    settings.numberOfOuterIterations = 0;
    EXPECT_EQ(tsn::kernighanLin(g.graph, g.weights, {0, 1, 1, 0}, settings), (tsn::VertexLabels{0, 1, 2, 3}));
    WeightedGraph lonely;
    lonely.graph.insertVertices(3);
    EXPECT_EQ(tsn::kernighanLin(lonely.graph, lonely.weights, {0, 0, 0}, {}), (tsn::VertexLabels{0, 1, 2}));

    // Two sets joined by weight 2 > epsilon are joined; by 1e-7 they stay apart.
    for (const auto& [w, joined] : {std::pair{2.0, true}, std::pair{1e-7, false}}) {
        WeightedGraph pair;
        pair.graph.insertVertices(2);
        pair.graph.insertEdge(0, 1);
        pair.weights = {w};
        const tsn::VertexLabels result = tsn::kernighanLin(pair.graph, pair.weights, {0, 1}, {});
        EXPECT_EQ(result[0] == result[1], joined) << w;
    }

    std::ostringstream trace;
    // std::cout is shared by the whole process. Its buffer must be put back before trace is
    // destroyed, and flags and precision are saved so that number formatting does not leak into
    // later output.
    std::streambuf* saved = std::cout.rdbuf(trace.rdbuf());
    const auto flags = std::cout.flags();
    const auto precision = std::cout.precision();
    // Clears the zero iteration count set above, which would leave the trace without a pass.
    settings = {};
    settings.verbose = true;
    tsn::kernighanLin(g.graph, g.weights, {0, 1, 2, 3}, settings);
    std::cout.rdbuf(saved);
    std::cout.flags(flags);
    std::cout.precision(precision);
    // Both edges start cut, 1 + 1 = 2. Joining the two pairs gains 2 and leaves two sets with
    // energy 0.
    EXPECT_EQ(trace.str(), "Starting number of segments: 4\n"
                           "Starting energy: 2.0000\n"
                           "Iter      Obj. value   Pair updates       New sets   # sets\n"
                           "   1          0.0000         2.0000         0.0000         2\n"
                           "Final objective: 0.0000\n");
    std::ostringstream quiet;
    saved = std::cout.rdbuf(quiet.rdbuf());
    tsn::kernighanLin(g.graph, g.weights, {0, 1, 2, 3}, {});
    std::cout.rdbuf(saved);
    EXPECT_EQ(quiet.str(), "");
}

} // namespace
