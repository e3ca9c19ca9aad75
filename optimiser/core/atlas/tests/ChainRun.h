#pragma once
// The atlas chain as the scenario tests run it: segmentation and cutting,
// flattening of every chart (in a parallel loop on request) and, on request,
// fast packing of the charts that were flattened.
#include "../fuzz/AtlasChain.h"
#include "TestMeshes.h"
#include "atlas/FastPacking.h"

#include <gtest/gtest.h>

#include <vector>

namespace atlastest {

struct ChainResult {
    std::vector<atlaschain::ChartResult> charts;
    std::size_t nonManifold = 0;
    std::size_t triangles = 0;
};

inline ChainResult runChain(const TestMesh& mesh, tsn::UnwrapMethod method, bool pack, int resolution = 1024,
                              bool parallel = false) {
    ChainResult result;
    auto cut = atlaschain::segmentAndCut(mesh.indices, mesh.positions, nullptr, result.nonManifold);
    for (const auto& chart : cut) {
        tsn::HalfedgeMesh halfedges;
        if (tsn::buildHalfedgeMesh(chart->uvIndices, chart->uvs.size() / 2, halfedges).ok()) {
            EXPECT_TRUE(tsn::isDiscChart(*chart, halfedges));
        }
        result.triangles += chart->uvIndices.size() / 3;
    }
    result.charts = atlaschain::flatten(std::move(cut), mesh.positions, method, parallel);
    if (pack) {
        std::vector<tsn::Chart*> packed;
        tsn::DoubleVector areas;
        for (auto& r : result.charts) {
            if (r.code != 0) continue;
            packed.push_back(r.chart.get());
            areas.push_back(tsn::Chart::area(*r.chart, mesh.positions));
        }
        tsn::packChartsFast(packed, areas, 2, resolution, nullptr, nullptr, 1.0);
    }
    return result;
}

} // namespace atlastest
