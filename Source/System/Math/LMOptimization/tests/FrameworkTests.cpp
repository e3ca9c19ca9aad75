/*
 * Checks the building blocks of the least-squares framework one at a time, without running a full
 * solve: the memory pool, parameters, measurements, intermediates and the simplex search. Small
 * callbacks with hand-computable results stand in for real models, and some record their calls in
 * counters. Several tests capture the log or standard output and compare exact text, so changing a
 * message means changing the expectation here as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Base/KRVLog.h"
#include "LMOptimization/KRVOptimizationIntermediate.h"
#include "LMOptimization/KRVOptimizationMeasurement.h"
#include "LMOptimization/KRVOptimizationParameter.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "LMOptimization/KRVSimplexMinimizer.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {
using KRV::Testing::LogCapture;
}  // namespace

// Follows one pool of block size 10 through filling, growing, rewinding and growing again,
// comparing addresses to prove that requests are adjacent and blocks are reused.
TEST(MemoryPoolTest, PacksRequestsAndGrows) {
  LogCapture log;
  PseudoContiguousMemoryPool pool;
  pool.reset(10);
  double* start = pool.requestMemory(2);
  EXPECT_EQ(pool.requestMemory(3), start + 2);
  EXPECT_EQ(pool.requestMemory(5), start + 5);
  // 2 + 3 + 5 fill the block, yet a request for 0 still fits and returns the position just past
  // its end.
  EXPECT_EQ(pool.requestMemory(0), start + 10);
  double* second = pool.requestMemory(1);
  EXPECT_EQ(pool.getBlockCount(), 2u);
  EXPECT_TRUE(log.lines.empty());
  // The same size keeps both blocks and starts over.
  pool.reset(10);
  EXPECT_EQ(pool.requestMemory(10), start);
  pool.setVerbose(true);
  // The first block is full, so this moves to the kept second block. Nothing is allocated, and
  // therefore nothing is logged even though verbose is now on.
  EXPECT_EQ(pool.requestMemory(4), second);
  EXPECT_TRUE(log.lines.empty());
  // 4 + 7 exceeds 10 and no kept block follows, so a third is allocated, with two warnings.
  pool.requestMemory(7);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[1], "WARNING: KRV::PseudoContiguousMemoryPool::requestMemory,  there are now 3 pools.\n");
}

// Writes to every element it receives, so that a block smaller than its request would show up as
// an out-of-bounds access under a memory checker.
TEST(MemoryPoolTest, NeverHandsOutMemoryBeyondABlock) {
  PseudoContiguousMemoryPool fresh;
  double* p = fresh.requestMemory(5);  // before any reset
  for (int i = 0; i < 5; ++i) p[i] = i;
  PseudoContiguousMemoryPool pool;
  pool.reset(4);
  double* big = pool.requestMemory(100);
  for (int i = 0; i < 100; ++i) big[i] = i;  // AddressSanitizer guards this
  pool.reset(4);
  pool.requestMemory(4);
  // The first block is used up by the 4 doubles before, and the kept second block of 100 fits this
  // request exactly.
  double* again = pool.requestMemory(100);
  for (int i = 0; i < 100; ++i) again[i] = -i;
  // A kept block smaller than the request is replaced.
  pool.reset(4);
  pool.requestMemory(4);
  pool.requestMemory(3);
  pool.reset(4);
  pool.requestMemory(4);
  // The second block still has 100 doubles, too few for 200, which forces the replacement.
  double* larger = pool.requestMemory(200);
  for (int i = 0; i < 200; ++i) larger[i] = i;
}

namespace {
void addIncrement(const double* inc, double* values, void** data) {
  values[0] += inc[0];
  // Counts calls through the first data pointer, which shows that data added to a parameter
  // reaches its update function.
  if (data) *static_cast<int*>(data[0]) += 1;
}
void squareNorm(const double* values, double* out) { *out = values[0] * values[0]; }
}  // namespace

// Two values but one increment, so only the first value moves: 1 + 0.5 = 1.5 with squared norm
// 2.25, and the backup brings back 1. Without any errors added the mean is reported as -1.
TEST(OptimizationParameterTest, BackupsUpdatesAndErrors) {
  double values[2] = {1, 2}, backup[2] = {}, secondary[2] = {};
  OptimizationParameter p(4, 2, 1, values, backup, secondary);
  EXPECT_EQ(p.getMeanError(), -1.0);
  p.addError(1.0);
  p.addError(2.0);
  EXPECT_EQ(p.getMeanError(), 1.5);
  int calls = 0;
  p.addData(&calls);
  p.setUpdateFunctions(addIncrement, squareNorm);
  p.storeBackup();
  const double inc = 0.5;
  p.applyUpdate(&inc);
  EXPECT_EQ(values[0], 1.5);
  EXPECT_EQ(calls, 1);
  double n = 0;
  p.computeNorm(&n);
  EXPECT_EQ(n, 2.25);
  p.restoreBackup();
  EXPECT_EQ(values[0], 1.0);
  // An increment size of 0 marks a fixed parameter: applying an update must leave its values alone
  // although an update function is set.
  OptimizationParameter fixed(5, 2, 0, values, backup, secondary);
  fixed.setUpdateFunctions(addIncrement, squareNorm);
  fixed.applyUpdate(&inc);
  EXPECT_EQ(values[0], 1.0);
  auto placeholder = OptimizationParameter::create();
  EXPECT_EQ(placeholder->getValueCount(), 0u);
  // A placeholder has no values, and storing its backup must still be harmless.
  placeholder->storeBackup();
}

namespace {
// Robust error: candidate value minus the parameter value; the norms of the
// candidates decide the selection.
void robustError(const double* v1, const double*, void**, const double* candidate, double* out) {
  out[0] = candidate[0] - v1[0];
  // The second component stays 0, so the norm depends on the difference alone.
  out[1] = 0;
}
// Each callback stores one more than the other's counter, so the numbers encode order: starting
// from 0, error then Jacobian gives 1 and 2, while the reverse would give 2 and 1.
int errorCalls = 0, jacobianCalls = 0;
void errorFn(const double*, const double*, double* out, void**) {
  errorCalls = 1 + jacobianCalls;
  out[0] = 0;
}
void jacobianFn(const double*, const double*, double* out, double*, void**) {
  jacobianCalls = 1 + errorCalls;
  out[0] = 1;
}
}  // namespace

// With a parameter value of 0 the errors are 2, -1 and 1. Candidates 1 and 2 tie in magnitude, and
// index 1 with its weight of 0.5 is expected to be selected.
TEST(OptimizationMeasurementTest, RobustSelection) {
  double values[1] = {0}, b1[1], b2[1];
  auto p = std::make_shared<OptimizationParameter>(0, 1, 1, values, b1, b2);
  OptimizationMeasurement m;
  m.setParameter1(p);
  m.setParameter2(OptimizationParameter::create());
  m.setRobustErrorDimension(2);
  m.setRobustFunctions(robustError, nullptr);
  const double c0 = 2.0, c1 = -1.0, c2 = 1.0;
  m.addCandidate(&c0, 1.0);
  m.addCandidate(&c1, 0.5);
  m.addCandidate(&c2, 1.0);
  m.updateState();
  EXPECT_EQ(m.getSelectedCandidateIndex(), 1);
  EXPECT_EQ(m.getErrorValues()[0], -1.0);
  EXPECT_EQ(m.getSelectedWeight(), 0.5);
  // Setting a candidate replaces the whole list, unlike adding one, so the selection must return
  // to index 0.
  m.setCandidate(&c0, 1.0);
  EXPECT_FALSE(m.hasMultipleCandidates());
  m.updateState();
  EXPECT_EQ(m.getSelectedCandidateIndex(), 0);
  // A NaN norm never wins.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  m.addCandidate(&nan, 1.0);
  m.updateState();
  EXPECT_EQ(m.getSelectedCandidateIndex(), 0);
}

// No robust function is set, so there is no way to rank candidates. Two updates produce one
// message in total, and the selection stays at the first candidate.
TEST(OptimizationMeasurementTest, NonRobustWithSeveralCandidatesLogs) {
  LogCapture log;
  OptimizationMeasurement m;
  const double a = 1, b = 2;
  m.setCandidate(&a, 1.0);
  testing::internal::CaptureStdout();
  m.updateState();
  m.addCandidate(&b, 1.0);
  m.updateState();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(out,
            "SLMOMeasurement::updateState, best measurement selection not implemented in the case that there the "
            "delta measurement is not projected.\n");
  EXPECT_EQ(m.getSelectedCandidateIndex(), 0);
  EXPECT_EQ(m.getSelectedWeight(), 1.0);
}

TEST(OptimizationMeasurementTest, FunctionsDataAndValidity) {
  double values[1] = {3}, b1[1], b2[1];
  OptimizationMeasurement m;
  m.setParameter1(std::make_shared<OptimizationParameter>(0, 1, 1, values, b1, b2));
  m.setParameter2(OptimizationParameter::create());
  // With no combined function given, the error and Jacobian functions are called separately, error
  // first.
  m.setFunctions(errorFn, jacobianFn, nullptr);
  errorCalls = jacobianCalls = 0;
  double e, j;
  m.computeErrorAndJacobian(&e, &j, nullptr);
  EXPECT_EQ(errorCalls, 1);
  EXPECT_EQ(jacobianCalls, 2);
  EXPECT_EQ(m.getData(), nullptr);
  double checkOutput = 0;
  const double input = 5;
  MeasurementValidityCheck check(&checkOutput, &input, {1},
                                 [](const double* in, const uint64_t* counts, void**, double* out) {
                                   *out = in[0] * double(counts[0]);
                                   return in[0] > 4;
                                 });
  m.setValidityCheck(check);
  ASSERT_NE(m.getData(), nullptr);
  // Attaching a check puts its output address into the measurement's data, where model functions
  // can read the result.
  EXPECT_EQ(m.getData()[0], &checkOutput);
  // The check computes 5 * 1 = 5, and the input 5 is above 4, so the measurement is valid.
  m.updateValidity();
  EXPECT_TRUE(m.isValid());
  EXPECT_EQ(checkOutput, 5);
  OptimizationMeasurement copy = m;
  // A copied measurement must be able to run its check by itself.
  copy.updateValidity();
  EXPECT_TRUE(copy.isValid());
  MeasurementValidityCheck empty(&checkOutput, &input, {}, nullptr);
  EXPECT_THROW(empty.evaluate(), std::bad_function_call);
}

// Both outputs come from the same pool, so the product's two values directly follow the sum's
// single one.
TEST(OptimizationIntermediateTest, ComputeAndPool) {
  PseudoContiguousMemoryPool pool;
  pool.reset(8);
  const double a = 2, b = 3;
  const double* inputs[2] = {&a, &b};
  auto [sum, product] = OptimizationIntermediate::createPair(
      1, [](const double** in, double* out) { out[0] = *in[0] + *in[1]; }, 2,
      [](const double** in, double* out) { out[0] = out[1] = *in[0] * *in[1]; }, inputs, 2, pool);
  sum->compute();
  product->compute();
  EXPECT_EQ(sum->getOutput()[0], 5);
  EXPECT_EQ(product->getOutput()[1], 6);
  EXPECT_EQ(product->getOutput(), sum->getOutput() + 1);
  OptimizationIntermediate none(pool.requestMemory(1));
  // Without inputs the function receives a null array, which the output 1 confirms.
  none.setComputeFunction([](const double** in, double* out) { out[0] = in == nullptr ? 1 : 0; });
  none.compute();
  EXPECT_EQ(none.getOutput()[0], 1);
}

// Only one step is given, so the second coordinate uses 1.0. The three start vertices are
// evaluated in order, the undisplaced start point last, before the search moves towards the
// minimum at (1, -2).
TEST(SimplexMinimizerTest, VerticesAndConvergence) {
  SimplexMinimizer s;
  std::vector<std::vector<double>> calls;
  s.setObjective([&calls](const std::vector<double>& p) {
    calls.push_back(p);
    return float((p[0] - 1) * (p[0] - 1) + (p[1] + 2) * (p[1] + 2));
  });
  s.setStartPoint({0, 0});
  s.setStepSizes({0.5});
  s.setTolerance(1e-6f);
  testing::internal::CaptureStdout();
  s.minimize();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, 29), "p0 = 0.5, 0, \np1 = 0, 1, \np2 ");
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], (std::vector<double>{0.5, 0}));
  EXPECT_EQ(calls[1], (std::vector<double>{0, 1}));
  EXPECT_EQ(calls[2], (std::vector<double>{0, 0}));
  EXPECT_NEAR(s.getResult()[0], 1, 1e-2);
  EXPECT_NEAR(s.getResult()[1], -2, 1e-2);
}

// Covers the ends of the search other than ordinary convergence.
TEST(SimplexMinimizerTest, ConstantObjectiveBudgetAndEmptyStart) {
  SimplexMinimizer s;
  s.setObjective([](const std::vector<double>&) { return 1.0f; });
  s.setStartPoint({3, 4});
  testing::internal::CaptureStdout();
  s.minimize();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("              rtol = 0\n"), std::string::npos);
  // All values tie, so the last vertex, the unshifted start point, ranks as best and is swapped
  // into slot 0. The result is therefore exactly (3, 4).
  EXPECT_EQ(s.getResult(), (std::vector<double>{3, 4}));
  // An objective that never settles exhausts the budget.
  int counter = 0;
  // The value depends on the number of calls, not on the point, so moving vertices cannot bring
  // the values together.
  s.setObjective([&counter](const std::vector<double>&) { return float((counter++ % 7) * 1000); });
  testing::internal::CaptureStdout();
  s.minimize();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("nMax exceeded (nMax=5000)\n"), std::string::npos);
  s.setStartPoint({});
  s.minimize();
  // The result of the previous run must be cleared, not kept.
  EXPECT_TRUE(s.getResult().empty());
  SimplexMinimizer empty;
  empty.setStartPoint({1});
  EXPECT_THROW(empty.minimize(), std::bad_function_call);
}
