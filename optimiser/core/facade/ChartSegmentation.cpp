/*
 * Turns an indexed triangle mesh into charts and cuts those that are closed or not discs.
 * computeCharts runs its stages in a fixed order: segmentation, separation of repeated triangles,
 * splitting of non-manifold UV vertices, then cutting. Separation and cutting change the chart
 * list and the triangle order together, because the order must stay laid out like the list: chart
 * after chart, each chart's triangles consecutive. A running offset relies on that layout to find
 * a chart's triangles and their polygon ids. cleanupTriangles works on the plain mesh arrays and
 * touches no chart.
 */
#include "facade/ChartSegmentation.h"

#include "atlas/ChartChecks.h"
#include "atlas/ChartSplitting.h"
#include "atlas/FanSplit.h"
#include "atlas/Segmentation.h"
#include "base/CoreLog.h"
#include "geometry/Adjacency.h"
#include "geometry/Halfedges.h"
#include "geometry/MeshGeometry.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

namespace tsn {
namespace {

// Takes the core lock itself, and that is a plain std::mutex, so a caller must not already hold
// it.
void report(CommonProgressUpdate* progress, double percent) {
    if (!progress) return;
    std::lock_guard<std::mutex> guard(coreLock());
    progress->update(nullptr, percent);
}

// Six rounds in which every vertex moves to the plain mean of its neighbours.
DoubleVector smoothedPositions(const UIntVector& indices, const DoubleVector& positions) {
    const std::size_t vertexCount = positions.size() / 3;
    VertexAdjacency adjacency;
    computeVertexAdjacency(indices, vertexCount, adjacency);
    // Both buffers start as full copies, so a vertex without neighbours, which the loop skips,
    // keeps its position in whichever buffer is returned.
    DoubleVector current = positions, next = positions;
    for (int round = 0; round < 6; ++round) {
        for (std::size_t v = 0; v < vertexCount; ++v) {
            const std::uint64_t count = adjacency.neighbourCount[v];
            if (count == 0) continue;
            double sum[3] = {0.0, 0.0, 0.0};
            for (std::uint64_t k = 0; k < count; ++k) {
                const std::size_t n = adjacency.neighbours[adjacency.firstNeighbour[v] + k];
                for (int i = 0; i < 3; ++i) sum[i] += current[3 * n + i];
            }
            // Every round reads current and writes next, so the result does not depend on vertex
            // numbering. The vertex's own position has no weight: with neighbours at x = 3 and x =
            // 6 it moves to 4.5 wherever it was.
            for (int i = 0; i < 3; ++i) next[3 * v + i] = sum[i] / double(count);
        }
        std::swap(current, next);
    }
    return current;
}

// Entries [offset, offset + local.size()) of order become order[offset + local[k]].
void composeOrder(UIntVector& order, std::size_t offset, const UIntVector& local) {
    // The old entries are copied out first, since writing in place would overwrite values still to
    // be read. With offset 0, order [5, 7, 2] and local [2, 0, 1], the result is [2, 5, 7].
    std::vector<std::uint32_t> range(local.size());
    for (std::size_t k = 0; k < local.size(); ++k) range[k] = order[offset + local[k]];
    for (std::size_t k = 0; k < local.size(); ++k) order[offset + k] = range[k];
}

} // namespace

void cleanupTriangles(UIntVector& indices, DoubleVector& positions, UIntVector& polygonIds,
                      std::uint64_t& replacedNaNs, std::uint64_t& removedTriangles) {
    replacedNaNs = 0;
    removedTriangles = 0;
    for (double& value : positions) {
        // Only NaN is replaced; infinite coordinates pass through and are not counted.
        if (std::isnan(value)) {
            value = 0.0;
            ++replacedNaNs;
        }
    }
    const std::size_t vertexCount = positions.size() / 3;
    const std::size_t triangles = indices.size() / 3;
    const bool withIds = !polygonIds.empty();
    UIntVector keptIndices, keptIds;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        // Vertices are not compacted when triangles go, so the indices of the kept triangles
        // remain valid without renumbering.
        if (a == b || b == c || a == c || a >= vertexCount || b >= vertexCount || c >= vertexCount) {
            ++removedTriangles;
            continue;
        }
        keptIndices.push_back(a);
        keptIndices.push_back(b);
        keptIndices.push_back(c);
        // A polygon id list that is too short is padded with id 0, which keeps the kept ids
        // parallel to the kept triangles.
        if (withIds) keptIds.push_back(t < polygonIds.size() ? polygonIds[t] : 0u);
    }
    // With nothing removed the input arrays stay exactly as they were, including a short polygon
    // id list, which is then not padded.
    if (removedTriangles == 0) return;
    indices = std::move(keptIndices);
    if (withIds) polygonIds = std::move(keptIds);
}

// Walks the original charts with an offset into the incoming order and collects one list of order
// entries per chart, new single-triangle charts included. Joining the lists at the end gives an
// order that matches the grown chart list. For one chart with order [10, 11, 12, 13] whose
// triangle 2 repeats triangle 0, the result is [10, 11, 13, 12].
void separateDuplicateTriangles(ChartList& charts, UIntVector* triangleOrder) {
    const std::size_t originalCount = charts.size();
    std::vector<std::vector<std::uint32_t>> lists;
    std::size_t offset = 0;
    for (std::size_t c = 0; c < charts.size(); ++c) {
        Chart& chart = charts.at(c);
        const std::size_t t = chart.vertexIndices.size() / 3;
        if (c >= originalCount) continue; // a separated triangle; its list is set
        // Triangles keyed by their sorted vertices; a repeat joins S.
        std::vector<std::pair<std::array<std::uint32_t, 3>, std::size_t>> keys(t);
        for (std::size_t k = 0; k < t; ++k) {
            std::array<std::uint32_t, 3> key{chart.vertexIndices[3 * k], chart.vertexIndices[3 * k + 1],
                                             chart.vertexIndices[3 * k + 2]};
            // Sorting the corners makes the key independent of starting corner and winding, so a
            // triangle facing the other way also counts as a repeat.
            std::sort(key.begin(), key.end());
            keys[k] = {key, k};
        }
        // Equal keys become neighbours, ordered by triangle number, so the lowest one of a run is
        // kept. If triangle 0 is (4, 7, 9) and triangle 3 is (9, 4, 7), both have key (4, 7, 9)
        // and triangle 3 is marked.
        std::sort(keys.begin(), keys.end());
        std::vector<bool> duplicate(t, false);
        bool any = false;
        for (std::size_t k = 1; k < t; ++k) {
            if (keys[k].first == keys[k - 1].first) {
                duplicate[keys[k].second] = true;
                any = true;
            }
        }
        std::vector<std::uint32_t> own;
        // Gives the order entry of the chart's triangle k. Without an order, or past its end, the
        // triangle's position in the concatenated charts stands in.
        auto inputEntry = [&](std::size_t k) -> std::uint32_t {
            return triangleOrder && offset + k < triangleOrder->size() ? (*triangleOrder)[offset + k]
                                                                      : std::uint32_t(offset + k);
        };
        if (!any) {
            for (std::size_t k = 0; k < t; ++k) own.push_back(inputEntry(k));
        } else {
            // Only the index lists shrink; the chart's uvs array is left whole, so the kept UV
            // indices still point at the right coordinates.
            UIntVector keptVertices, keptUVs;
            for (std::size_t k = 0; k < t; ++k) {
                if (!duplicate[k]) {
                    for (int i = 0; i < 3; ++i) {
                        keptVertices.push_back(chart.vertexIndices[3 * k + i]);
                        keptUVs.push_back(k * 3 + i < chart.uvIndices.size() ? chart.uvIndices[3 * k + i] : 0u);
                    }
                    own.push_back(inputEntry(k));
                    continue;
                }
                auto piece = Chart::create();
                for (int i = 0; i < 3; ++i) {
                    piece->vertexIndices.push_back(chart.vertexIndices[3 * k + i]);
                    // The piece owns exactly three UV pairs, copied from the chart's corners, so
                    // its UV indices are simply 0, 1 and 2. A corner whose UV is not there gets
                    // (0, 0).
                    piece->uvIndices.push_back(std::uint32_t(i));
                    const std::size_t uv = 3 * k + i < chart.uvIndices.size() ? chart.uvIndices[3 * k + i] : 0;
                    piece->uvs.push_back(2 * uv + 1 < chart.uvs.size() ? chart.uvs[2 * uv] : 0.0);
                    piece->uvs.push_back(2 * uv + 1 < chart.uvs.size() ? chart.uvs[2 * uv + 1] : 0.0);
                }
                piece->scale = chart.scale;
                // The piece will land at index charts.size(), so its list must be stored under
                // that index before the append changes the size.
                lists.resize(std::max(lists.size(), charts.size() + 1));
                lists[charts.size()] = {inputEntry(k)};
                charts.append(std::move(piece));
            }
            Chart& kept = charts.at(c); // the list may have grown
            kept.vertexIndices = std::move(keptVertices);
            kept.uvIndices = std::move(keptUVs);
        }
        lists.resize(std::max(lists.size(), charts.size()));
        lists[c] = std::move(own);
        // Advances by the triangle count from before the separation, because the incoming order
        // still has the old layout.
        offset += t;
    }
    if (!triangleOrder) return;
    UIntVector order;
    for (const auto& list : lists)
        for (std::uint32_t entry : list) order.push_back(entry);
    *triangleOrder = std::move(order);
}

// The returned status carries no verdict on the cut; cutChartIfNeeded judges it by the number of
// pieces and the length of localOrder.
Status cutChart(const Chart& chart, const UIntVector& chartPolygonIds, ChartList& pieces, UIntVector& localOrder,
                Metrics* metrics) {
    if (!pieces.isCreated()) pieces.create();
    localOrder.clear();
    splitChart(chart, chartPolygonIds.empty() ? nullptr : &chartPolygonIds, pieces, &localOrder, metrics);
    return Status();
}

// Returns true only when the chart was replaced. On false, charts and localOrder are untouched, so
// the caller can keep its own order entries as they are.
bool cutChartIfNeeded(ChartList& charts, const UIntVector& chartPolygonIds, std::size_t index, UIntVector* localOrder,
                      Metrics* metrics, int depth) {
    Chart& chart = charts.at(index);
    const std::size_t triangles = chart.uvIndices.size() / 3;
    if (triangles < 2) return false;
    HalfedgeMesh mesh;
    // Connectivity is taken from the UV indices, not the mesh vertices, so a UV seam counts as an
    // open border here.
    if (!buildHalfedgeMesh(chart.uvIndices, chart.uvs.size() / 2, mesh).ok() || !mesh.isManifold) return false;
    if (std::find(mesh.vertexIsManifold.begin(), mesh.vertexIsManifold.end(), false) != mesh.vertexIsManifold.end())
        return false;
    if (isDiscChart(chart, mesh)) return false;
    // Tested after the disc check, so the limit is logged only for a piece that would otherwise
    // have been cut.
    if (depth >= kMaxChartCutDepth) {
        logInfo(4) << "Chart cutting stopped at depth " << kMaxChartCutDepth << "; the piece is left uncut."
                   << std::endl;
        return false;
    }
    ChartList pieces;
    pieces.create();
    UIntVector order;
    cutChart(chart, chartPolygonIds, pieces, order, metrics);
    // One piece would be no progress and could recurse on the same shape, and an order of the
    // wrong length could not be mapped back to the chart's triangles.
    if (pieces.size() < 2 || order.size() != triangles) return false;
    // Each piece once, recursively; the walk steps past the pieces that
    // replaced it.
    std::size_t s = 0, offset = 0;
    while (s < pieces.size()) {
        const std::size_t t = pieces.at(s).vertexIndices.size() / 3;
        UIntVector pieceIds;
        if (!chartPolygonIds.empty()) {
            // order leads from a piece triangle to the chart's triangle, which is the numbering
            // chartPolygonIds uses.
            for (std::size_t k = 0; k < t; ++k) pieceIds.push_back(chartPolygonIds[order[offset + k]]);
        }
        UIntVector local;
        const std::size_t before = pieces.size();
        if (cutChartIfNeeded(pieces, pieceIds, s, &local, metrics, depth + 1)) {
            if (local.size() == t) composeOrder(order, offset, local);
            // The recursive call already handled the replacements. If a piece became three, the
            // list grew by 2 and the walk moves on by 3. The offset still advances by t, since
            // those three share the same t triangles.
            s += 1 + (pieces.size() - before);
        } else {
            s += 1;
        }
        offset += t;
    }
    if (localOrder) *localOrder = std::move(order);
    // The first piece takes the chart's place, the others follow it.
    charts.replaceRange(index, 1, pieces, 0);
    if (!pieces.empty()) charts.insertRange(index + 1, pieces, 0, pieces.size());
    return true;
}

Status computeCharts(const UIntVector& indices, const DoubleVector& positions, const UIntVector& polygonIds,
                     ChartList& charts, const SegmentationParams& params, UIntVector* triangleOrder,
                     CommonProgressUpdate* progress, Metrics* metrics) {
    // The conditions are written as negated comparisons so that a NaN angle, for which every
    // comparison is false, is rejected too.
    if (!(params.cutAngleDeg <= 180.0) || !(params.chartAngleDeg >= 0.0) || !(params.cutAngleDeg >= 0.0) ||
        !(params.chartAngleDeg <= 360.0))
        return Status(Status::Failure);
    if (!charts.isCreated()) charts.create();
    charts.clear();
    const auto start = std::chrono::steady_clock::now();
    // After the range check the first condition means a cut angle of exactly 180.
    const bool smooth = params.cutAngleDeg >= 180.0 && params.chartAngleDeg < 360.0;
    const DoubleVector smoothed = smooth ? smoothedPositions(indices, positions) : DoubleVector();
    const DoubleVector& seen = smooth ? smoothed : positions;
    report(progress, 0.0);

    std::vector<double> normals, areas;
    // Smoothing influences the segmentation through normals and areas only; the centroids and the
    // positions passed on are the real ones.
    computeTriangleNormals(indices, seen, normals, &areas, nullptr);
    DoubleVector centroids;
    computeTriangleCentroids(indices, positions, centroids);
    SegmentationOptions options;
    options.interleaveGrowth = false;
    options.reservedFlag = true;
    options.keepDiscTopology = params.segmentationFlag;
    options.seedsPerRound = 1;
    options.minDesiredChartCount = 1;
    SegmentationSettings settings;
    settings.cutAngleDeg = params.cutAngleDeg;
    settings.chartAngleDeg = params.chartAngleDeg;
    settings.maxPrimitivesPerChart = params.maxPrimitivesPerChart;
    std::vector<ChartTopology> topology;
    std::uint64_t processed = 0;
    UIntVector order;
    // Polygon ids are used only when there is exactly one per triangle; otherwise the segmentation
    // and the cutting run without them.
    const bool ids = polygonIds.size() == indices.size() / 3 && !polygonIds.empty();
    segmentCharts(indices, &normals, &areas, positions, &centroids, ids ? &polygonIds : nullptr, positions.size() / 3,
                  charts, &order, topology, options, settings, false, processed, indices.size() / 3, nullptr, true,
                  metrics);
    separateDuplicateTriangles(charts, &order);
    for (std::size_t c = 0; c < charts.size(); ++c) {
        std::uint64_t added = 0;
        Chart& chart = charts.at(c);
        // This has to precede the cutting, because cutChartIfNeeded leaves a chart with a
        // non-manifold UV vertex alone. The mesh vertex indices are not passed in, so the link to
        // the positions is unchanged.
        splitNonManifoldVertices(chart.uvIndices, chart.uvs, 2, added);
    }

    // Taken after the duplicates were separated, so the number of new charts logged below counts
    // cutting alone.
    const std::size_t initialCount = charts.size();
    std::size_t cut = 0, s = 0, offset = 0;
    while (s < charts.size()) {
        const std::size_t t = charts.at(s).vertexIndices.size() / 3;
        UIntVector chartIds;
        // chartIds stays empty when the order does not cover this chart, and the cut then runs
        // without polygon ids.
        if (ids && offset + t <= order.size()) {
            for (std::size_t k = 0; k < t; ++k) chartIds.push_back(polygonIds[order[offset + k]]);
        }
        UIntVector local;
        const std::size_t before = charts.size();
        if (cutChartIfNeeded(charts, chartIds, s, &local, metrics)) {
            // Counts top-level charts that were cut; cuts made inside the recursion are not added.
            ++cut;
            if (t >= 1 && local.size() == t && offset + t <= order.size()) composeOrder(order, offset, local);
            s += 1 + (charts.size() - before);
        } else {
            s += 1;
        }
        offset += t;
    }
    if (cut > 0) {
        logInfo(4) << cut << " charts were closed or did not have zero genus and needed to be cut." << std::endl;
        logInfo(4) << "Cutting led to " << (charts.size() - initialCount) << " new charts." << std::endl;
    } else {
        logInfo(4) << "All resulting charts were open and had zero genus, no chart was split." << std::endl;
    }
    report(progress, 100.0);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    logInfo(4) << "Obtained " << charts.size() << " charts, took " << seconds << "s. " << std::endl;
    if (triangleOrder) *triangleOrder = std::move(order);
    return Status();
}

} // namespace tsn
