// Chart flattening and packing at the sizes the atlas is judged at: a noisy
// spherical cap of about 9,500 triangles and the scanned bunny's charts
// flattened by both methods (with the distortion figures as counters), and 300 and 3,000 synthetic charts
// (rectangles, L-shapes and discs) packed by both packers (with the covered
// fraction of the unit square as a counter).
#include "AtlasBenchCharts.h"
#include "XatlasPeer.h"
#include "../tests/PackingFixtures.h"
#include "atlas/CellPyramid.h"
#include "atlas/ConformalUnwrap.h"
#include "atlas/FastPacking.h"
#include "atlas/HierarchicalPacking.h"
#include "atlas/IsometricUnwrap.h"

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using tsn::bench::cap;
using tsn::bench::flattenCounters;

void BM_UnwrapConformal(benchmark::State& state) {
    const tsn::test::MeshChart input = cap();
    tsn::test::MeshChart mesh = input;
    for (auto _ : state) {
        mesh.chart = input.chart;
        benchmark::DoNotOptimize(tsn::unwrapConformal(mesh.chart, mesh.positions).code());
    }
    flattenCounters(state, mesh);
}

void BM_UnwrapIsometric(benchmark::State& state) {
    const tsn::test::MeshChart input = cap();
    tsn::test::MeshChart mesh = input;
    for (auto _ : state) {
        mesh.chart = input.chart;
        benchmark::DoNotOptimize(tsn::unwrapIsometric(mesh.chart, mesh.positions, nullptr, 0.0).code());
    }
    flattenCounters(state, mesh);
}

// Every chart of the bunny flattened by one method, one after the other.
template <typename Unwrap>
void flattenBunny(benchmark::State& state, const Unwrap& unwrap) {
    const tsn::test::BunnyCharts& bunny = tsn::bench::bunny();
    if (bunny.charts.empty()) {
        state.SkipWithError("npm bunny is not installed");
        return;
    }
    std::vector<tsn::Chart> charts;
    for (auto _ : state) {
        state.PauseTiming();
        charts = bunny.charts;
        state.ResumeTiming();
        for (tsn::Chart& chart : charts) benchmark::DoNotOptimize(unwrap(chart, bunny.positions).code());
    }
    tsn::bench::flattenCounters(state, charts, bunny.positions);
}

void BM_UnwrapConformalBunny(benchmark::State& state) {
    flattenBunny(state, [](tsn::Chart& c, const tsn::DoubleVector& p) { return tsn::unwrapConformal(c, p); });
}

void BM_UnwrapIsometricBunny(benchmark::State& state) {
    flattenBunny(state, [](tsn::Chart& c, const tsn::DoubleVector& p) { return tsn::unwrapIsometric(c, p, nullptr, 0.0); });
}

// The set's size is the benchmark's argument; a brief run packs a thirtieth.
int chartCount(const benchmark::State& state) {
    const int full = static_cast<int>(state.range(0));
    return kw::benchSize(full, full / 30);
}

void BM_PackFast64(benchmark::State& state) {
    double covered = 0.0;
    for (auto _ : state) {
        tsn::test::ChartSet set = tsn::test::syntheticCharts(chartCount(state), 1);
        const auto start = std::chrono::steady_clock::now();
        tsn::packChartsFast(set.charts, set.areas, 2, 1024, nullptr, nullptr, 1.0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        covered = tsn::test::coverage(set.charts);
    }
    state.counters["charts"] = chartCount(state);
    state.counters["coverage"] = covered;
}

void BM_PackHierarchy(benchmark::State& state) {
    double covered = 0.0;
    for (auto _ : state) {
        tsn::test::ChartSet set = tsn::test::syntheticCharts(chartCount(state), 1);
        tsn::CellPyramid pyramid;
        pyramid.build(256, 256);
        const auto start = std::chrono::steady_clock::now();
        tsn::packChartsHierarchical(set.charts, set.areas, false, pyramid, nullptr, nullptr, 1.0, 2.0 / 1024);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        covered = tsn::test::coverage(set.charts);
    }
    state.counters["charts"] = chartCount(state);
    state.counters["coverage"] = covered;
}

// xatlas packing the same charts; the two packers' pairs share it.
void packReference(benchmark::State& state) {
    tsn::test::ChartSet set = tsn::test::syntheticCharts(chartCount(state), 1);
    tsn::bench::packWithXatlas(state, set.charts);
}
void BM_PackFast64_Reference(benchmark::State& state) { packReference(state); }
void BM_PackHierarchy_Reference(benchmark::State& state) { packReference(state); }

} // namespace

BENCHMARK(BM_UnwrapConformal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnwrapIsometric)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnwrapConformalBunny)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnwrapIsometricBunny)->Unit(benchmark::kMillisecond)->Iterations(1);
// Manual time on both sides of a pair, so that the pair keeps one name suffix:
// the packing call alone, and xatlas's own time of its call.
BENCHMARK(BM_PackFast64)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PackHierarchy)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PackFast64_Reference)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_PackHierarchy_Reference)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
