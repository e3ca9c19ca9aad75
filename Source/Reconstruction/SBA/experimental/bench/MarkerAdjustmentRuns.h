/*
 * Gives either solver the same constant problem in every benchmark iteration and reports its mean
 * error as a counter, which keeps the value of the last iteration. A failed solve marks the run as
 * an error and ends the loop.
 */
#pragma once

// The timed loops both marker-adjustment benchmarks share: the sparse
// optimiser on a copy of the problem, and Ceres on the same residuals.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "MarkerCeresReference.h"
#include "SBA/KRVSparseLMOptimizer.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"

namespace MarkerBABench {

inline void runSparseAdjustment(benchmark::State& state, const KRV::SLMOMMarkerBAExtrOnly& problem) {
  for (auto _ : state) {
    // The optimiser gets a mutable model, so a fresh copy restores the start values; the copying
    // is part of the measured time.
    KRV::SLMOMMarkerBAExtrOnly model = problem;
    KRV::SparseLMOptimizer o;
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

inline void runCeresAdjustment(benchmark::State& state, const KRV::SLMOMMarkerBAExtrOnly& problem) {
  for (auto _ : state) {
    ceres::Solver::Summary summary;
    if (!solveWithCeres(problem, summary)) {
      state.SkipWithError(summary.message.c_str());
      break;
    }
    state.counters["iterations"] = double(summary.num_successful_steps + summary.num_unsuccessful_steps);
    // Ceres reports half the sum of squares, hence the factor 2: a cost of 10 over 40 corners
    // gives 0.5.
    state.counters["meanError"] = 2.0 * summary.final_cost / double(problem.measurements.size());
  }
}

}  // namespace MarkerBABench
