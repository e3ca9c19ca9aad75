// Stages of the atlas chain on their own (no peer measures them alone):
// segmentation of a large bumpy torus, reported per million triangles; the
// three flattening methods on one 9,000-triangle disc chart; the raster mask
// of a flattened chart at 1024 pixels per unit; and the whole chain with the
// bijective method and the fast packer on a 40,000-triangle bumpy torus.
#include "../fuzz/AtlasChain.h"
#include "../tests/TestMeshes.h"
#include "XatlasPeer.h"
#include "atlas/FastPacking.h"
#include "atlas/ForwardBijective.h"
#include "base/CoreServices.h"
#include "atlas/ChartGeometry.h"
#include "atlas/ChartMask.h"
#include "atlas/FastConformal.h"
#include "atlas/FixedBoundary.h"
#include "atlas/Segmentation.h"
#include "geometry/MeshGeometry.h"

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace {

using atlastest::bumpyTorus;

// A wavy disc chart of about 9,000 triangles.
tsn::Chart discChart(atlastest::TestMesh& mesh) {
    mesh = atlastest::quadGrid(67, 67);
    for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
        mesh.positions[i + 2] = 0.1 * std::sin(6 * mesh.positions[i]) * std::cos(5 * mesh.positions[i + 1]);
    }
    tsn::Chart chart;
    chart.vertexIndices = mesh.indices;
    tsn::initChartUVIndices(chart);
    return chart;
}

void BM_SegmentCharts(benchmark::State& state) {
    const int nv = kw::benchSize(500, 50);
    const atlastest::TestMesh mesh = bumpyTorus(2 * nv, nv); // 4 nv^2 triangles: 1 M at full size
    std::vector<double> normals, areas;
    tsn::DoubleVector centroids;
    tsn::computeTriangleNormals(mesh.indices, mesh.positions, normals, &areas, nullptr);
    tsn::computeTriangleCentroids(mesh.indices, mesh.positions, centroids);
    const double millions = static_cast<double>(mesh.indices.size() / 3) / 1e6;
    for (auto _ : state) {
        tsn::ChartList charts;
        charts.create();
        std::vector<tsn::ChartTopology> topology;
        std::uint64_t processed = 0;
        tsn::segmentCharts(mesh.indices, &normals, &areas, mesh.positions, &centroids, nullptr, mesh.vertexCount(),
                           charts, nullptr, topology, {}, {}, true, processed, mesh.indices.size() / 3, nullptr, true,
                           nullptr);
        benchmark::DoNotOptimize(charts.size());
        state.counters["charts"] = static_cast<double>(charts.size());
    }
    state.counters["ms_per_million_triangles"] =
        benchmark::Counter(1e3 / millions, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
}

void BM_FixedBoundary(benchmark::State& state) {
    atlastest::TestMesh mesh;
    const tsn::Chart start = discChart(mesh);
    for (auto _ : state) {
        tsn::Chart chart = start;
        benchmark::DoNotOptimize(tsn::unwrapChartFixedBoundary(chart, mesh.positions, nullptr).code());
    }
    state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
}

void BM_FastConformal(benchmark::State& state) {
    atlastest::TestMesh mesh;
    const tsn::Chart start = discChart(mesh);
    for (auto _ : state) {
        tsn::Chart chart = start;
        benchmark::DoNotOptimize(tsn::unwrapChartFastConformal(chart, mesh.positions).code());
    }
    state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
}

void BM_ForwardBijective(benchmark::State& state) {
    atlastest::TestMesh mesh;
    const tsn::Chart start = discChart(mesh);
    for (auto _ : state) {
        tsn::Chart chart = start;
        benchmark::DoNotOptimize(tsn::unwrapChartForwardBijective(chart, mesh.positions).code());
    }
    state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
}

// The chain in the order the unwrapping run applies it, one chart per
// iteration of a dynamic parallel loop over the charts for the flattening.
void BM_UnwrapAtlas(benchmark::State& state) {
    const int nv = kw::benchSize(100, 20);
    const atlastest::TestMesh mesh = bumpyTorus(2 * nv, nv); // 40,000 triangles at full size
    tsn::setThreadCount(8);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::size_t nonManifold = 0;
        auto charts = atlaschain::segmentAndCut(mesh.indices, mesh.positions, nullptr, nonManifold);
        std::vector<int> codes(charts.size(), 0);
        const std::int64_t count = static_cast<std::int64_t>(charts.size());
#pragma omp parallel for schedule(dynamic, 4)
        for (std::int64_t i = 0; i < count; ++i) {
            codes[i] = tsn::unwrapChartForwardBijective(*charts[i], mesh.positions).code();
        }
        std::vector<tsn::Chart*> packed;
        tsn::DoubleVector areas;
        for (std::size_t i = 0; i < charts.size(); ++i) {
            tsn::orientChartUVs(*charts[i]);
            tsn::rotateChartToMinimalBox(*charts[i]);
            if (codes[i] != 0) continue;
            packed.push_back(charts[i].get());
            areas.push_back(tsn::Chart::area(*charts[i], mesh.positions));
        }
        tsn::packChartsFast(packed, areas, 2, 1024, nullptr, nullptr, 1.0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["charts"] = static_cast<double>(charts.size());
        double covered = 0.0;
        for (const tsn::Chart* chart : packed) covered += tsn::computeChartUVArea(*chart);
        state.counters["coverage"] = covered;
    }
    tsn::setThreadCount(0);
    state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
}

// xatlas charting, flattening and packing the same torus in one wasm thread.
void BM_UnwrapAtlas_Reference(benchmark::State& state) {
    if (const std::string missing = tsn::bench::xatlasMissing(); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    const int nv = kw::benchSize(100, 20);
    const atlastest::TestMesh mesh = bumpyTorus(2 * nv, nv);
    tsn::bench::XatlasResult result;
    for (auto _ : state) {
        if (!tsn::bench::runXatlas("unwrap", mesh.positions, mesh.indices, nullptr, result)) {
            state.SkipWithError("the xatlas script failed");
            return;
        }
        state.SetIterationTime(result.milliseconds / 1e3);
    }
    state.counters["charts"] = static_cast<double>(tsn::bench::uvChartCount(result.indices, result.uvs.size() / 2));
    state.counters["coverage"] = tsn::bench::uvCoverage(result.indices, result.uvs);
    state.counters["triangles"] = static_cast<double>(mesh.indices.size() / 3);
}

void BM_ChartMask(benchmark::State& state) {
    atlastest::TestMesh mesh;
    tsn::Chart chart = discChart(mesh);
    tsn::unwrapChartFixedBoundary(chart, mesh.positions, nullptr);
    tsn::normalizeChartUVs(chart);
    std::vector<int> mask;
    std::vector<tsn::MaskPixel> edges;
    for (auto _ : state) {
        int w = 0, h = 0, count = 0;
        tsn::rasterizeChartMask(chart, 1, 2147483647, mask, w, h, 1024.0, 1024.0, count, 2, &edges);
        benchmark::DoNotOptimize(count);
    }
}

} // namespace

BENCHMARK(BM_SegmentCharts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FixedBoundary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastConformal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForwardBijective)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ChartMask)->Unit(benchmark::kMillisecond);
// Manual time on both sides of the pair (one name suffix): the wall time of
// the chain at 8 threads against xatlas's own time of its call.
BENCHMARK(BM_UnwrapAtlas)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_UnwrapAtlas_Reference)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
