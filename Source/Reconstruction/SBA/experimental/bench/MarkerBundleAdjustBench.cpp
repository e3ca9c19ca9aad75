// The whole-history marker adjustment (rigid markers and frame cameras, one
// marker fixed, 9 markers seen from 150 frames, 0.3 px noise) by the sparse
// optimiser with the action's settings, next to Ceres with its dense Schur
// solver on the same residuals and starts, the frame poses eliminated first,
// one thread. The counters show the mean squared residual per corner.
// The "Large" pair does the same on 50 markers on a 3 x 2 m patch seen from
// 300 frames.
#include <benchmark/benchmark.h>

#include "KwBenchBrief.h"
#include "MarkerAdjustmentRuns.h"
#include "SBA/KRVSparseLMOptimizer.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"
#include "../tests/MarkerBATestScene.h"

using namespace KRV;

namespace {

const SLMOMMarkerBAExtrOnly& problem() {
  static const SLMOMMarkerBAExtrOnly model = [] {
    MarkerBATest::SceneOptions o;
    o.frames = kw::benchSize(150, 30);
    MarkerBATest::Scene s = MarkerBATest::makeScene(o);
    SLMOMMarkerBAExtrOnly m;
    m.setSFHData(s.history, true);
    return m;
  }();
  return model;
}

const SLMOMMarkerBAExtrOnly& largeProblem() {
  static const SLMOMMarkerBAExtrOnly model = [] {
    MarkerBATest::SceneOptions o;
    o.markersX = 10;
    o.markersY = 5;
    o.patchX = 3.0;
    o.patchY = 2.0;
    o.frames = kw::benchSize(300, 30);
    o.radius = 1.5;
    o.heightLow = 1.8;
    o.heightHigh = 2.2;
    MarkerBATest::Scene s = MarkerBATest::makeScene(o);
    SLMOMMarkerBAExtrOnly m;
    m.setSFHData(s.history, true);
    return m;
  }();
  return model;
}

void BM_MarkerBundleAdjust(benchmark::State& state) {
  MarkerBABench::runSparseAdjustment(state, problem());
}

void BM_MarkerBundleAdjust_Reference(benchmark::State& state) {
  MarkerBABench::runCeresAdjustment(state, problem());
}

void BM_MarkerBundleAdjustLarge(benchmark::State& state) {
  MarkerBABench::runSparseAdjustment(state, largeProblem());
  state.counters["corners"] = double(largeProblem().measurements.size());
}

void BM_MarkerBundleAdjustLarge_Reference(benchmark::State& state) {
  MarkerBABench::runCeresAdjustment(state, largeProblem());
}

}  // namespace

BENCHMARK(BM_MarkerBundleAdjust)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerBundleAdjust_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerBundleAdjustLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerBundleAdjustLarge_Reference)->Unit(benchmark::kMillisecond);
