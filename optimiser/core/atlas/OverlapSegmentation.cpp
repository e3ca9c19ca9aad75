/*
 * Splits a chart with overlapping UV triangles into sub-charts by labelling its triangles.
 * Triangles joined by a UV edge are linked with positive weights and overlapping pairs with
 * negative ones, a multicut chooses the links to cut, and a flood fill across the uncut edges
 * labels the connected pieces. Primitive ids can then relabel neighbouring triangles, and each
 * label becomes one chart with its own compacted UVs. The weights, the cuts and the adjacency list
 * are matched by position, adjacency links first and overlaps after them, so that order must not
 * change.
 */
#include "atlas/OverlapSegmentation.h"

#include <cmath>
#include <ostream>

#include "atlas/ChartGeometry.h"
#include "atlas/ChartSplitting.h"
#include "atlas/EdgeContraction.h"
#include "atlas/KernighanLin.h"
#include "atlas/UVGrid.h"
#include "atlas/UVTriangleOverlap.h"
#include "base/CoreLog.h"
#include "geometry/Halfedges.h"
#include "geometry/Predicates2D.h"

namespace tsn {
namespace {

// The largest finite double stands for a link that must hold or must be cut. Two opposite weights
// add up to 0, where infinities would give NaN.
constexpr double kMaxWeight = 1.7976931348623157e308;
// Labels count up from 0, so this value cannot be mistaken for one.
constexpr std::uint64_t kUnlabelled = ~0ull;

} // namespace

void findOverlappingTrianglePairs(const Chart& chart, std::vector<TrianglePair>& pairs) {
    pairs.clear();
    UVGrid grid;
    grid.columns = grid.rows = 32;
    chartUVBounds(chart, grid.box);
    const std::size_t m = chart.uvIndices.size() / 3;
    std::vector<UVBox> boxes(m);
    for (std::size_t d = 0; d < m; ++d) {
        uvTriangleBounds(chart, d, boxes[d]);
        grid.insertBox(d, boxes[d]);
    }
    std::vector<GridCellRange> ranges;
    for (std::size_t i = 0; i < m; ++i) {
        const UVBox& a = boxes[i];
        ranges.clear();
        // The query is clipped to the grid's box, so the cell lookup gets no coordinate outside
        // it.
        collectGridCellRanges(grid, grid.column(std::fmax(a.minU, grid.box.minU)),
                              grid.row(std::fmax(a.minV, grid.box.minV)), grid.column(std::fmin(a.maxU, grid.box.maxU)),
                              grid.row(std::fmin(a.maxV, grid.box.maxV)), ranges);
        for (const auto& [begin, end] : ranges) {
            for (const std::uint64_t* it = begin; it != end; ++it) {
                const std::size_t j = *it;
                // A pair turns up from the cells of both its triangles; keeping only the larger
                // partner lists it from one side and drops i itself.
                if (j <= i) continue;
                const UVBox& b = boxes[j];
                if (!(a.minU <= b.maxU && a.minV <= b.maxV && a.maxU >= b.minU && b.minV <= a.maxV)) continue;
                if (!chartTrianglesOverlap(chart, i, j)) continue;
                pairs.push_back({i, j, false});
            }
        }
    }
}

void segmentOverlappingChart(const Chart& chart, const UIntVector* primitiveIds, ChartList& subCharts,
                             std::vector<std::vector<std::uint64_t>>& faceLists, std::uint64_t faceOffset) {
    if (!subCharts.isCreated()) subCharts.create();
    // Vertex and UV indices are read side by side from here on, so both must list the same
    // triangles in the same order.
    const std::size_t n = chart.vertexIndices.size() / 3;
    std::vector<std::uint32_t> opposite;
    computeOppositeHalfedges(chart.uvIndices, chart.uvs.size() / 2, opposite, nullptr);
    // A null pointer and an empty vector both mean that there are no primitive ids.
    const UIntVector* ids = primitiveIds != nullptr && !primitiveIds->empty() ? primitiveIds : nullptr;

    std::vector<TrianglePair> adjacency;
    // An inner edge has two halfedges, and marking both records the link once: if 2 and 3 are
    // opposite, h = 2 adds the pair (0, 1) and h = 3 is skipped.
    std::vector<bool> visited(opposite.size(), false);
    for (std::size_t h = 0; h < opposite.size(); ++h) {
        const std::uint32_t o = opposite[h];
        if (visited[h] || o == kNoIndex) continue;
        const bool same = ids != nullptr && (*ids)[h / 3] == (*ids)[o / 3];
        adjacency.push_back({h / 3, o / 3, same});
        visited[h] = true;
        visited[o] = true;
    }
    std::vector<TrianglePair> overlaps;
    findOverlappingTrianglePairs(chart, overlaps);

    AdjacencyGraph graph;
    graph.insertVertices(n);
    std::vector<double> weights;
    for (const TrianglePair& p : adjacency) {
        graph.insertEdge(p.a, p.b);
        // With weight 1 per ordinary edge, cutting three of them costs 3, so the multicut prefers
        // short cuts. Edges inside one primitive cost so much that others are cut first.
        weights.push_back(p.samePrimitive ? kMaxWeight : 1.0);
    }
    for (const TrianglePair& p : overlaps) {
        graph.insertEdge(p.a, p.b);
        weights.push_back(-kMaxWeight);
    }
    const VertexLabels initial = greedyAdditiveEdgeContraction(graph, weights, 1, ~0ull);
    std::vector<std::uint8_t> initialCuts(graph.numberOfEdges());
    for (std::uint64_t e = 0; e < graph.numberOfEdges(); ++e) {
        // The greedy step yields a label per triangle, but the refinement starts from a flag per
        // edge: cut when the two ends have different labels.
        initialCuts[e] = initial[graph.vertexOfEdge(e, 0)] != initial[graph.vertexOfEdge(e, 1)] ? 1 : 0;
    }
    std::vector<std::uint8_t> cuts(graph.numberOfEdges(), 1);
    KernighanLinSettings settings;
    settings.numberOfInnerIterations = ~0ull;
    settings.numberOfOuterIterations = 100;
    settings.epsilon = 1e-6;
    settings.verbose = false;
    settings.introduceNewSets = true;
    kernighanLinMulticut(graph, weights, initialCuts, cuts, settings);

    // Positions from adjacency.size() on belong to the overlapping pairs, all of which are
    // expected to be cut. An uncut one is only logged, and the segmentation carries on with the
    // result.
    for (std::size_t e = adjacency.size(); e < cuts.size(); ++e) {
        if (cuts[e] != 1) {
            // The error stream is shared by the charts of a parallel loop.
#pragma omp critical
            logError(3) << "Unexpected result during segmentation of overlapping UV chart." << std::endl;
            break;
        }
    }
    // The cuts belong to pairs of triangles, while the fill walks halfedges, so each cut is
    // carried over to the halfedges between the pair.
    std::vector<bool> opened(opposite.size(), false);
    for (std::size_t e = 0; e < adjacency.size(); ++e) {
        if (cuts[e] != 1) continue;
        const std::uint64_t a = adjacency[e].a, b = adjacency[e].b;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t o = opposite[3 * a + k];
            // Halfedge o belongs to triangle o / 3, so this finds the side of a that faces b. Both
            // halfedges are marked because the fill can arrive from either triangle.
            if (o != kNoIndex && o / 3 == b) {
                opened[3 * a + k] = true;
                opened[o] = true;
                break;
            }
        }
    }
    std::vector<std::uint64_t> labels(n, kUnlabelled);
    std::uint64_t next = 0;
    if (chart.vertexIndices.size() >= 3) {
        std::vector<std::size_t> stack;
        for (std::size_t t = 0; t < n; ++t) {
            if (labels[t] != kUnlabelled) continue;
            stack.push_back(t);
            while (!stack.empty()) {
                const std::size_t s = stack.back();
                stack.pop_back();
                labels[s] = next;
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::uint32_t o = opposite[3 * s + k];
                    // A triangle can be pushed twice before it is labelled; it then gets the same
                    // label again, as next changes only once the stack is empty.
                    if (o != kNoIndex && labels[o / 3] == kUnlabelled && !opened[o]) stack.push_back(o / 3);
                }
            }
            ++next;
        }
        if (ids != nullptr) {
            for (std::size_t t = 0; t < n; ++t) {
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::uint32_t o = opposite[3 * t + k];
                    if (o == kNoIndex) continue;
                    const std::size_t x = o / 3;
                    // Only these two triangles move to the new label, not the pieces they came
                    // from. Later steps of the loop see the changed labels.
                    if (labels[x] != labels[t] && (*ids)[x] == (*ids)[t]) {
                        labels[t] = labels[x] = next;
                        ++next;
                    }
                }
            }
        }
    }
    faceLists.resize(next);
    // The list may already hold charts from earlier calls, so label j maps to sub-chart first + j,
    // while the face lists are indexed by the label itself.
    const std::size_t first = subCharts.size();
    for (std::uint64_t j = 0; j < next; ++j) subCharts.append(Chart::create());
    if (next == 0) return;
    for (std::size_t t = 0; t < n; ++t) {
        faceLists[labels[t]].push_back(faceOffset + t);
        Chart& sub = subCharts.at(first + labels[t]);
        for (std::size_t k = 0; k < 3; ++k) {
            sub.vertexIndices.push_back(chart.vertexIndices[3 * t + k]);
            sub.uvIndices.push_back(chart.uvIndices[3 * t + k]);
        }
    }
    for (std::size_t i = first; i < subCharts.size(); ++i) {
        Chart& sub = subCharts.at(i);
        sub.scale = chart.scale;
        Chart uvView;
        // The compaction works on vertex indices, so the UV indices are handed over in their place
        // in a temporary chart. The sub-chart's real vertex indices keep the numbering of the
        // source chart.
        uvView.vertexIndices = sub.uvIndices;
        UIntVector compact;
        std::vector<std::uint64_t> newToOld;
        const std::uint64_t used = compactChartVertices(uvView, compact, newToOld);
        // Relabelling can take every triangle from a label: if triangles labelled 0 and 1 both
        // move to 2, charts 0 and 1 may stay empty. They remain in the list so that positions
        // still match the labels.
        if (used == 0) continue;
        sub.uvIndices = compact;
        sub.uvs.resize(2 * used);
        for (std::uint64_t v = 0; v < used; ++v) {
            // Each UV vertex takes two doubles: with newToOld[0] = 7, entries 14 and 15 of the
            // source become entries 0 and 1.
            sub.uvs[2 * v] = chart.uvs[2 * newToOld[v]];
            sub.uvs[2 * v + 1] = chart.uvs[2 * newToOld[v] + 1];
        }
    }
}

} // namespace tsn
