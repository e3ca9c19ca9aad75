/*
 * Splits a chart by running the general segmentation on it alone. The vertex ids are first packed
 * into a dense range, the segmentation appends its pieces in those ids, and each new piece is then
 * translated back and given its own UV data.
 */
#include "atlas/ChartSplitting.h"

#include <algorithm>

#include "atlas/FanSplit.h"
#include "atlas/Segmentation.h"

namespace tsn {

std::uint64_t compactChartVertices(const Chart& chart, UIntVector& compact, std::vector<std::uint64_t>& newToOld) {
    const UIntVector& ids = chart.vertexIndices;
    if (ids.empty()) return 0;
    compact = ids;
    std::vector<std::uint32_t> distinct(ids.begin(), ids.end());
    // Ids 7, 3, 7, 9 give distinct 3, 7, 9, so compact becomes 1, 0, 1, 2, newToOld 3, 7, 9 and
    // the result is 3.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    newToOld.assign(distinct.size(), 0xFFFFFFFFull);
    for (std::uint32_t& v : compact) {
        const std::uint32_t old = v;
        v = static_cast<std::uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), old) - distinct.begin());
        newToOld[v] = old;
    }
    return distinct.size();
}

void splitChart(const Chart& chart, const UIntVector* primitiveIds, ChartList& pieces, UIntVector* triangleOrder,
                Metrics* metrics) {
    if (!pieces.isCreated()) pieces.create();
    // The list may already hold charts, and those carry real vertex ids. Only pieces from this
    // index on may be translated through newToOld.
    const std::size_t first = pieces.size();
    UIntVector compact;
    std::vector<std::uint64_t> newToOld;
    const std::uint64_t m = compactChartVertices(chart, compact, newToOld);
    SegmentationOptions options;
    options.interleaveGrowth = true;
    options.reservedFlag = true;
    options.keepDiscTopology = false;
    options.seedsPerRound = 2;
    options.minDesiredChartCount = 2;
    SegmentationSettings settings;
    settings.cutAngleDeg = 85.0;
    settings.chartAngleDeg = 160.0;
    settings.keepDisc = false;
    settings.maxPrimitivesPerChart = 10000;
    std::vector<ChartTopology> topology;
    std::uint64_t processed = 0;
    const DoubleVector noPositions;
    segmentCharts(compact, nullptr, nullptr, noPositions, nullptr, primitiveIds, m, pieces, triangleOrder, topology,
                  options, settings, true, processed, chart.uvIndices.size() / 3, nullptr, false, metrics);
    for (std::size_t i = first; i < pieces.size(); ++i) {
        Chart& piece = pieces.at(i);
        for (std::uint32_t& v : piece.vertexIndices) v = static_cast<std::uint32_t>(newToOld[v]);
        initChartUVIndices(piece);
        std::uint64_t added = 0;
        // This must follow initChartUVIndices, because it works on the UV indices and coordinates
        // of the finished piece.
        splitNonManifoldVertices(piece.uvIndices, piece.uvs, 2, added);
    }
}

} // namespace tsn
