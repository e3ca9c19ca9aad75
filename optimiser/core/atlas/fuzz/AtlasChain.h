#pragma once
// The atlas chain in the order the unwrapping run applies it, for the fuzz
// target and the scenario test: segmentation, fan splitting, splitting of
// manifold charts that are not discs, one flattening method, overlap
// splitting, orientation, rotation and masks.
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "atlas/ChartChecks.h"
#include "atlas/ChartGeometry.h"
#include "atlas/ChartMask.h"
#include "atlas/ChartSplitting.h"
#include "atlas/FanSplit.h"
#include "atlas/FastConformal.h"
#include "atlas/FixedBoundary.h"
#include "atlas/ForwardBijective.h"
#include "atlas/MinimalBoxRotation.h"
#include "atlas/OverlapChecks.h"
#include "atlas/OverlapSegmentation.h"
#include "atlas/Segmentation.h"
#include "atlas/UnwrapMethod.h"
#include "geometry/Halfedges.h"
#include "geometry/MeshGeometry.h"

namespace atlaschain {

struct ChartResult {
    std::unique_ptr<tsn::Chart> chart;
    int code = 0; // status of the flattening method
};

// Splits non-disc manifold charts until every piece is a disc or cannot be
// split further; non-manifold charts are kept as they are.
inline void cutIfNeeded(std::unique_ptr<tsn::Chart> chart, std::vector<std::unique_ptr<tsn::Chart>>& out,
                        int depth, std::size_t& nonManifold) {
    std::uint64_t added = 0;
    tsn::splitNonManifoldVertices(chart->uvIndices, chart->uvs, 2, added);
    tsn::HalfedgeMesh mesh;
    if (!tsn::buildHalfedgeMesh(chart->uvIndices, chart->uvs.size() / 2, mesh).ok()) {
        ++nonManifold;
        out.push_back(std::move(chart));
        return;
    }
    if (tsn::isDiscChart(*chart, mesh) || depth >= 12 || chart->uvIndices.size() <= 3) {
        out.push_back(std::move(chart));
        return;
    }
    tsn::ChartList pieces;
    pieces.create();
    tsn::splitChart(*chart, nullptr, pieces, nullptr, nullptr);
    if (pieces.size() < 2) {
        out.push_back(std::move(chart));
        return;
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        auto piece = tsn::Chart::create(pieces.at(i).vertexIndices, pieces.at(i).uvIndices, pieces.at(i).uvs);
        cutIfNeeded(std::move(piece), out, depth + 1, nonManifold);
    }
}

inline std::vector<std::unique_ptr<tsn::Chart>> segmentAndCut(const tsn::UIntVector& indices,
                                                              const tsn::DoubleVector& positions,
                                                              const tsn::UIntVector* primitiveIds,
                                                              std::size_t& nonManifold) {
    std::vector<double> normals, areas;
    tsn::DoubleVector centroids;
    tsn::computeTriangleNormals(indices, positions, normals, &areas, nullptr);
    tsn::computeTriangleCentroids(indices, positions, centroids);
    tsn::ChartList charts;
    charts.create();
    std::vector<tsn::ChartTopology> topology;
    std::uint64_t processed = 0;
    tsn::segmentCharts(indices, &normals, &areas, positions, &centroids, primitiveIds, positions.size() / 3, charts,
                       nullptr, topology, {}, {}, true, processed, indices.size() / 3, nullptr, true, nullptr);
    std::vector<std::unique_ptr<tsn::Chart>> cut;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const tsn::Chart& c = charts.at(i);
        cutIfNeeded(tsn::Chart::create(c.vertexIndices, c.uvIndices, c.uvs), cut, 0, nonManifold);
    }
    return cut;
}

// Flattens every chart with the method; for the methods other than the fixed
// boundary charts that overlap themselves are cut, single-triangle pieces
// flattened again. With parallel set the charts are flattened in a parallel
// loop as the unwrapping run does it (dynamic schedule, four charts per
// chunk); the results keep the charts' order whatever the thread count.
inline std::vector<ChartResult> flatten(std::vector<std::unique_ptr<tsn::Chart>> charts,
                                        const tsn::DoubleVector& positions, tsn::UnwrapMethod method,
                                        bool parallel = false) {
    auto run = [&](tsn::Chart& chart) {
        switch (method) {
        case tsn::UnwrapMethod::FastConformal: return tsn::unwrapChartFastConformal(chart, positions).code();
        case tsn::UnwrapMethod::ForwardBijective: return tsn::unwrapChartForwardBijective(chart, positions).code();
        default: return tsn::unwrapChartFixedBoundary(chart, positions, nullptr).code();
        }
    };
    std::vector<std::vector<ChartResult>> perChart(charts.size());
    std::exception_ptr failure;
    const std::int64_t count = static_cast<std::int64_t>(charts.size());
#pragma omp parallel for schedule(dynamic, 4) if (parallel)
    for (std::int64_t i = 0; i < count; ++i) {
        try {
            std::unique_ptr<tsn::Chart>& chart = charts[std::size_t(i)];
            std::vector<ChartResult>& out = perChart[std::size_t(i)];
            const int code = run(*chart);
            if (code == 0 && method != tsn::UnwrapMethod::FixedBoundary && tsn::chartHasUVOverlap(*chart)) {
                tsn::ChartList subs;
                std::vector<std::vector<std::uint64_t>> faces;
                tsn::segmentOverlappingChart(*chart, nullptr, subs, faces, 0);
                for (std::size_t k = 0; k < subs.size(); ++k) {
                    if (subs.at(k).uvIndices.empty()) continue;
                    ChartResult piece{
                        tsn::Chart::create(subs.at(k).vertexIndices, subs.at(k).uvIndices, subs.at(k).uvs), 0};
                    if (piece.chart->uvIndices.size() == 3) piece.code = run(*piece.chart);
                    out.push_back(std::move(piece));
                }
                continue;
            }
            out.push_back({std::move(chart), code});
        } catch (...) {
#pragma omp critical
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    std::vector<ChartResult> results;
    for (auto& list : perChart) {
        for (ChartResult& r : list) results.push_back(std::move(r));
    }
    for (ChartResult& r : results) {
        tsn::orientChartUVs(*r.chart);
        tsn::rotateChartToMinimalBox(*r.chart);
    }
    return results;
}

} // namespace atlaschain
