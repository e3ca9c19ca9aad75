// The whole-history marker adjustment (rigid markers and frame cameras, one
// marker fixed, 9 markers seen from 150 frames, 0.3 px noise) by the sparse
// optimiser with the action's settings, next to Ceres with its dense Schur
// solver on the same residuals and starts, the frame poses eliminated first,
// one thread. The counters show the mean squared residual per corner.
#include <benchmark/benchmark.h>

#include "KwBenchBrief.h"
#include "MarkerCeresReference.h"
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

void BM_MarkerBundleAdjust(benchmark::State& state) {
  for (auto _ : state) {
    SLMOMMarkerBAExtrOnly model = problem();
    SparseLMOptimizer o;
    o.MaxFailureCnt = 15;
    o.DampFacRatio = 3.0;
    o.DampFacIncr = 2.0;
    o.UseSparseMult = true;
    o.setRobustifier(0);
    o.model = &model;
    const int32_t status = o.LMOptimize();
    if (status < 1 || status > 3) {
      state.SkipWithError("the optimiser did not converge");
      break;
    }
    state.counters["meanError"] = o.meanError;
  }
}

void BM_MarkerBundleAdjust_Reference(benchmark::State& state) {
  const SLMOMMarkerBAExtrOnly& m = problem();
  for (auto _ : state) {
    ceres::Solver::Summary summary;
    if (!MarkerBABench::solveWithCeres(m, summary)) {
      state.SkipWithError(summary.message.c_str());
      break;
    }
    state.counters["iterations"] = double(summary.num_successful_steps + summary.num_unsuccessful_steps);
    state.counters["meanError"] = 2.0 * summary.final_cost / double(m.measurements.size());
  }
}

}  // namespace

BENCHMARK(BM_MarkerBundleAdjust)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerBundleAdjust_Reference)->Unit(benchmark::kMillisecond);
