/*
 * Drives the damped least-squares optimiser, its measurement class and the order-statistic helper
 * through small problems whose answers are known in closed form, from a library solver or from a
 * second code path. Problem structs own the pool memory, observations and data arrays, and their
 * fill methods hand addresses of these to the optimiser, so a problem has to stay alive and
 * unmoved while its optimiser runs. A run changes the parameter values in place, so each repeat
 * resets them or builds a new problem. Several callbacks are plain functions that record into
 * namespace-level variables, which have to be cleared before a run whose record is read. Expected
 * increments, damping factors and log texts are exact consequences of the step rules, so changing
 * those rules means deriving the numbers again.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "LMOptimization/KRVLMOptimizer2.h"
#include "LMOptimization/KRVOrderStatistic.h"
#include "Base/KRVLog.h"
#include "LMOptimization/KRVProjectionModelFunctions.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "Math/KRVRotationFunctions.h"

using namespace KRV;
namespace PM = KRV::ProjectionModel;

namespace {

// A linear model h_i(p) = a_i . p with observations b_i, one component each.
template <int P>
struct LinearProblem {
  // Holds the memory behind the parameter's three arrays, so it has to live as long as the
  // parameter is used.
  PseudoContiguousMemoryPool pool;
  std::vector<std::array<double, P>> rows;
  std::vector<double> observations;
  std::shared_ptr<OptimizationParameter> parameter;

  // The coefficients a_i arrive through data[0], the first array attached in fill. The observation
  // is not subtracted here; the callback delivers the bare prediction and the optimiser forms the
  // residual.
  static void error(const double* p, const double*, double* out, void** data) {
    const double* a = static_cast<const double*>(data[0]);
    double s = 0;
    for (int k = 0; k < P; ++k) s += a[k] * p[k];
    out[0] = s;
  }
  // Prediction and Jacobian come from one call. The prediction is delegated to error, so both
  // callbacks agree on the same p; for a linear model the Jacobian row is a_i itself, independent
  // of p.
  static void combined(const double* p, const double* q, double* out, double* J, double*, void** data) {
    error(p, q, out, data);
    const double* a = static_cast<const double*>(data[0]);
    for (int k = 0; k < P; ++k) J[k] = a[k];
  }
  static void update(const double* inc, double* v, void**) {
    for (int k = 0; k < P; ++k) v[k] += inc[k];
  }
  // Writes the squared length, without a square root; the other norm callbacks here follow the
  // same convention.
  static void norm(const double* v, double* out) {
    double s = 0;
    for (int k = 0; k < P; ++k) s += v[k] * v[k];
    *out = s;
  }

  // Rows and observations come from a seeded generator, so equal arguments give an equal problem
  // on the same standard library. Both vectors are filled completely here and not resized later,
  // which keeps the element addresses taken in fill valid.
  LinearProblem(int count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    rows.resize(std::size_t(count));
    for (auto& r : rows)
      for (double& v : r) v = u(rng);
    for (int i = 0; i < count; ++i) observations.push_back(u(rng));
    // Three blocks of P doubles are requested below: the values and two further arrays for the
    // parameter. The reset size has to grow along with the number of requests.
    pool.reset(3 * P);
    double* values = pool.requestMemory(P);
    for (int k = 0; k < P; ++k) values[k] = 0;
    // P appears twice because the stored values and the increment have the same length here; the
    // pose problem further down uses 12 and 6.
    parameter = std::make_shared<OptimizationParameter>(0, P, P, values, pool.requestMemory(P), pool.requestMemory(P));
    parameter->setUpdateFunctions(update, norm);
  }
  // Appends to lm.measurements without clearing it, so a second call on the same optimiser would
  // double the measurements. All of them share the one parameter.
  void fill(LMOptimizer2<P, 1>& lm) {
    lm.parameter = parameter;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      OptimizationMeasurementT<1> m(parameter);
      m.addData(rows[i].data());
      m.setCandidate(&observations[i], 1.0);
      m.setFunctions(error, nullptr, combined);
      lm.measurements.push_back(m);
    }
  }
};

}  // namespace

// Two incomplete set-ups have to end alike, with code 7, error -1 and no output: first no
// parameter at all, then a parameter without a measurement. The problem object is used only for
// its parameter; its fill is not called.
TEST(LMOptimizerTest, MissingParameterOrMeasurements) {
  LMOptimizer2<6, 1> lm;
  const LMOptimizerSettingsT<1> settings;
  testing::internal::CaptureStdout();
  LMOptimizerResult r = lm.LMOptimize(settings);
  EXPECT_EQ(r.stopCode, 7);
  EXPECT_EQ(r.error, -1.0);
  LinearProblem<6> problem(3, 1);
  lm.parameter = problem.parameter;
  r = lm.LMOptimize(settings);
  EXPECT_EQ(r.stopCode, 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Separates two runs that cannot improve anything. With a limit of zero iterations the result is
// code 1 and error 0; with measurements that all fail their check it is code 10 and error -1.
TEST(LMOptimizerTest, AllInvalidAndZeroIterations) {
  LinearProblem<2> problem(5, 2);
  LMOptimizer2<2, 1> lm;
  problem.fill(lm);
  LMOptimizerSettingsT<1> settings;
  settings.maxLMIter = 0;
  LMOptimizerResult r = lm.LMOptimize(settings);
  EXPECT_EQ(r.stopCode, 1);
  EXPECT_EQ(r.error, 0.0);
  double out = 0;
  const double in = 0;
  // The check returns false whatever it is given, so no measurement is left to contribute to the
  // error. The iteration limit is raised again below so that it cannot be what ends the run.
  for (auto& m : lm.measurements)
    m.setValidityCheck(MeasurementValidityCheck(&out, &in, {}, [](const double*, const uint64_t*, void**, double*) {
      return false;
    }));
  settings.maxLMIter = 60;
  r = lm.LMOptimize(settings);
  EXPECT_EQ(r.stopCode, 10);
  EXPECT_EQ(r.error, -1.0);
}

TEST(LMOptimizerTest, LinearLeastSquaresMatchesEigenAndInformationMatrix) {
  LinearProblem<6> problem(8, 3);
  LMOptimizer2<6, 1> lm;
  problem.fill(lm);
  lm.computeInformationMatrix = true;
  for (int method : {INVERSION_BUNCH_KAUFMAN, INVERSION_CHOLESKY}) {
    // The previous pass left the solution in the shared parameter. Without this reset the second
    // inversion method would start at the optimum and prove nothing.
    for (int k = 0; k < 6; ++k) problem.parameter->getValues()[k] = 0;
    LMOptimizerSettingsT<1> settings;
    settings.inversionMethod = method;
    const LMOptimizerResult r = lm.LMOptimize(settings);
    EXPECT_TRUE(r.stopCode == 2 || r.stopCode == 3) << r.stopCode;
    Eigen::Matrix<double, 8, 6> A;
    Eigen::Matrix<double, 8, 1> b;
    for (int i = 0; i < 8; ++i) {
      for (int k = 0; k < 6; ++k) A(i, k) = problem.rows[i][k];
      b[i] = problem.observations[i];
    }
    // The reference solves the rectangular system directly by QR, so it does not share the normal
    // equations with the code it is compared to.
    const Eigen::Matrix<double, 6, 1> x = A.colPivHouseholderQr().solve(b);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(problem.parameter->getValues()[k], x[k], 1e-6);
    const double E = (A * x - b).squaredNorm();
    // The reported error is the mean squared residual over the 8 measurements, not the sum E.
    EXPECT_NEAR(r.error, E / 8, 1e-9);
    ASSERT_TRUE(r.informationMatrix.has_value());
    // The residual variance is estimated as E / (8 - 6), measurements minus parameters. Dividing
    // A^T A by it gives 2 A^T A / E, so the factor 2 depends on the 8 and the 6 chosen here.
    const Eigen::Matrix<double, 6, 6> expected = 2 * A.transpose() * A / E;
    EXPECT_LT((*r.informationMatrix - expected).norm(), 1e-6 * expected.norm());
  }
  // Exactly DIM_P valid measurements: all zeros.
  LinearProblem<6> square(6, 4);
  LMOptimizer2<6, 1> lm6;
  square.fill(lm6);
  lm6.computeInformationMatrix = true;
  // With 6 equations for 6 unknowns the fit leaves no degrees of freedom for a variance estimate,
  // so the matrix is present but zero rather than the result of a division by zero.
  const LMOptimizerResult r6 = lm6.LMOptimize(LMOptimizerSettingsT<1>());
  ASSERT_TRUE(r6.informationMatrix.has_value());
  EXPECT_EQ(r6.informationMatrix->norm(), 0.0);
}

namespace {
// h(p) = (p, p) against two observed components.
void twiceError(const double* p, const double*, double* out, void**) { out[0] = out[1] = p[0]; }
// Both components predict the same scalar, so the 2x1 Jacobian is (1, 1). Observations that
// disagree between the components make the optimum depend on how these are weighted.
void twiceCombined(const double* p, const double* q, double* out, double* J, double*, void** d) {
  twiceError(p, q, out, d);
  J[0] = J[1] = 1.0;
}
void addScalarStep(const double* inc, double* v, void**) { v[0] += inc[0]; }
void scalarSquare(const double* v, double* out) { *out = v[0] * v[0]; }
}  // namespace

// The residual scale S premultiplies residual and Jacobian; the identity is
// the usual case, and any other scale must still move the optimum to the
// minimum of sum |S (obs - h(p))|^2, also in the robust mode.
TEST(LMOptimizerTest, ResidualScaleWeighsTheComponents) {
  const std::vector<std::array<double, 2>> observed = {{1.0, 5.0}, {2.0, -3.0}, {0.5, 4.0}};
  struct Case {
    const char* name;
    // Row by row: {1, 2, 0, 0} turns the residual (r1, r2) into (r1 + 2 r2, 0). Read column by
    // column it would yield (r1, 2 r1) and a different optimum, so the off-diagonal cases pin down
    // the storage order.
    double S[4];
    double optimum;  // closed form over the three observations
  };
  // The first components sum to 3.5 and the second ones to 6. For {2, 0, 0, 1} the squared weights
  // are 4 and 1, giving (4 * 3.5 + 6) / (3 * 5) = 20 / 15. For {1, 2, 0, 0} each scaled residual
  // is o1 + 2 o2 - 3p, so p = (3.5 + 12) / 9, about 1.72.
  const Case cases[] = {
      {"identity", {1, 0, 0, 1}, (1.0 + 5.0 + 2.0 - 3.0 + 0.5 + 4.0) / 6},
      {"first component only", {1, 0, 0, 0}, (1.0 + 2.0 + 0.5) / 3},
      {"first weighted twice", {2, 0, 0, 1}, (4 * (1.0 + 2.0 + 0.5) + (5.0 - 3.0 + 4.0)) / 15},
      {"first plus twice the second", {1, 2, 0, 0}, ((1.0 + 2.0 + 0.5) + 2 * (5.0 - 3.0 + 4.0)) / 9},
      {"second component only, off the diagonal", {0, 0, 1, 0}, (1.0 + 2.0 + 0.5) / 3},
  };
  for (const Case& c : cases) {
    for (const bool robust : {false, true}) {
      PseudoContiguousMemoryPool pool;
      pool.reset(3);
      double* value = pool.requestMemory(1);
      // Starts well away from the expected optima, which lie between about 1.17 and 1.72, so an
      // optimiser that does not move fails in each case.
      value[0] = 10.0;
      auto parameter =
          std::make_shared<OptimizationParameter>(0, 1, 1, value, pool.requestMemory(1), pool.requestMemory(1));
      parameter->setUpdateFunctions(addScalarStep, scalarSquare);
      LMOptimizer2<1, 2> lm;
      lm.parameter = parameter;
      for (const auto& o : observed) {
        OptimizationMeasurementT<2> m(parameter);
        m.setCandidate(o.data(), 1.0);
        m.setFunctions(twiceError, nullptr, twiceCombined);
        std::copy(c.S, c.S + 4, m.residualScale);
        lm.measurements.push_back(m);
      }
      LMOptimizerSettingsT<2> settings;
      settings.maxLMIter = 200;
      // A threshold far above the residuals: the pseudo-Huber optimum is
      // then the least-squares one to well within the tolerance below.
      if (robust) settings.mEstimatorSettings.setEstimatorType(ROBUSTIFIER_PSEUDOHUBERSYM);
      settings.mEstimatorSettings.threshold = 1e4;
      const LMOptimizerResult r = lm.LMOptimize(settings);
      // Code 1, the iteration limit, is accepted too, because the value check below decides
      // whether the optimum was reached.
      EXPECT_TRUE(r.stopCode >= 1 && r.stopCode <= 3) << c.name << " " << r.stopCode;
      EXPECT_NEAR(value[0], c.optimum, 1e-5) << c.name << (robust ? " robust" : "");
    }
  }
}

namespace {
// h(p) = p with a Jacobian of the wrong sign: every step raises the error.
std::vector<double> increments;
// Counts linearisations: only the combined callback increments it, the plain error callback does
// not.
int jacobianEvaluations = 0;
void identityError(const double* p, const double*, double* out, void**) { out[0] = p[0]; }
void wrongSign(const double* p, const double*, double* out, double* J, double*, void**) {
  out[0] = p[0];
  J[0] = -1;
  ++jacobianEvaluations;
}
// Logs each increment before applying it, so the list also holds trial steps that are undone
// afterwards. Restoring the old value does not show up in it.
void recordUpdate(const double* inc, double* v, void**) {
  increments.push_back(inc[0]);
  v[0] += inc[0];
}
void scalarNorm(const double* v, double* out) { *out = v[0] * v[0]; }

// One parameter starting at 0, one measurement of 1 with the wrong-sign
// Jacobian, a verbose optimiser; the recorded increments are cleared.
struct WrongSignProblem {
  // The two recording variables are shared by the whole file, so constructing a second problem
  // wipes the record of the first. Read the increments before building another one.
  WrongSignProblem() {
    pool.reset(3);
    values = pool.requestMemory(1);
    values[0] = 0;
    auto p = std::make_shared<OptimizationParameter>(0, 1, 1, values, pool.requestMemory(1), pool.requestMemory(1));
    p->setUpdateFunctions(recordUpdate, scalarNorm);
    lm.parameter = p;
    OptimizationMeasurementT<1> m(p);
    m.setCandidate(&observed, 1.0);
    m.setFunctions(identityError, nullptr, wrongSign);
    lm.measurements.push_back(m);
    lm.verbose = true;
    increments.clear();
    jacobianEvaluations = 0;
  }
  PseudoContiguousMemoryPool pool;
  double* values = nullptr;
  // Its address is handed to the measurement in the constructor, which works because member
  // initialisers run before the constructor body.
  const double observed = 1.0;
  LMOptimizer2<1, 1> lm;
};
}  // namespace

TEST(LMOptimizerTest, FailedStepsRaiseDampingThenStop) {
  WrongSignProblem problem;
  double* values = problem.values;
  testing::internal::CaptureStdout();
  // The error is (1 - p)^2, and the wrong sign sends p from 0 towards -1, where it is about 4
  // instead of 1. More damping only shortens the step without turning it round, so the run has to
  // give up.
  const LMOptimizerResult r = problem.lm.LMOptimize(LMOptimizerSettingsT<1>());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.stopCode, 9);
  EXPECT_EQ(values[0], 0.0);
  // The reported error is that of the last (rejected) trial step.
  EXPECT_NE(out.find("LM-Iterations stopped after 5 iterations, error: 3.87"), std::string::npos) << out;
  EXPECT_NE(out.find("LMOptimizer2<DIM_M>::LMOptimizeBase, No success 5 times in a row. Breaking iterations\n"),
            std::string::npos);
  // delta = g / (H + lambda) with H = 2, g = -2: lambda = -2/delta - 2.
  ASSERT_EQ(increments.size(), 6u);
  std::vector<double> lambdas;
  for (double d : increments) lambdas.push_back(-2 / d - 2);
  // The first damping is 1e-6 times H = 2. The factor itself doubles with each failure, so lambda
  // runs through 2e-6, 4e-6, 1.6e-5, 1.28e-4, 2.048e-3 and 6.5536e-2. The last gives a step of
  // about -0.968 and the error 1.968^2 = 3.87 found in the log.
  EXPECT_NEAR(lambdas[0], 2e-6, 1e-12);
  const double factors[] = {2, 4, 8, 16, 32};
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(lambdas[k + 1] / lambdas[k], factors[k], 1e-6 * factors[k]);
  // Every trial starts from the restored start value, whose normal equations
  // are built once.
  EXPECT_EQ(jacobianEvaluations, 1);
}

// Line-search mode on the same problem: the Gauss-Newton step -1 fails, the
// parabola through E(0) = 1, E(1/2) = 2.25 and E(1) = 4 gives the length -2,
// and the rescaled step lands on the other side of the minimum. After the
// fifth negative length in a row the run returns to the start and continues
// damped, beginning at 1e-4 times the diagonal of H.
TEST(LMOptimizerTest, LineSearchSwitchesToDampingAfterFiveNegativeLengths) {
  WrongSignProblem problem;
  double* values = problem.values;
  LMOptimizerSettingsT<1> settings;
  // An initial damping factor of zero is what selects the line-search mode.
  settings.initDampFac = 0;
  testing::internal::CaptureStdout();
  const LMOptimizerResult r = problem.lm.LMOptimize(settings);
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(r.stopCode, 9);
  EXPECT_EQ(values[0], 0.0);
  const auto count = [&out](const std::string& text) {
    int n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Line-Search: step length negative! dSL=-2\n"), 5) << out;
  EXPECT_EQ(count("No success 5 times in a row. Switching to LM\n"), 1) << out;
  // The rescaled step takes p from 0 to 2, where the error is again 1. It counts as a success
  // although nothing improved, and the next iteration mirrors it back from 2 to 0. Four such jumps
  // end at 0.
  EXPECT_EQ(count("Success (with linesearch)! it. nb  "), 4) << out;
  EXPECT_NE(out.find("Success (with linesearch)! it. nb  0, old err:1, err05: 2.25, err10: 4, err: 1, "
                     "step-length.:-2\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("LM-Iterations stopped after 10 iterations"), std::string::npos) << out;

  // Four line-search iterations of step, half step and rescaled step, the
  // fifth without the rescaled step, then six damped trial steps.
  const std::vector<double> lineSearch = {-1, -0.5, 2, 1, 0.5, -2, -1, -0.5, 2, 1, 0.5, -2, -1, -0.5};
  ASSERT_EQ(increments.size(), lineSearch.size() + 6);
  // Compared exactly, since all these steps are small multiples of powers of two and carry no
  // rounding. The damped step below needs a tolerance.
  for (std::size_t k = 0; k < lineSearch.size(); ++k) EXPECT_EQ(increments[k], lineSearch[k]) << k;
  const double lambda = -2 / increments[lineSearch.size()] - 2;
  EXPECT_NEAR(lambda, 1e-4 * 2, 1e-12);
}

namespace {
// Predicts 0 at the start value and NaN anywhere else, so the initial error is the finite value 1
// and the first step of any size breaks it.
void nanAfterStep(const double* p, const double*, double* out, void**) { out[0] = p[0] == 0 ? 0.0 : std::nan(""); }
void nanCombined(const double* p, const double* q, double* out, double* J, double*, void** d) {
  nanAfterStep(p, q, out, d);
  // A non-zero slope is needed to make the optimiser leave the start value at all.
  J[0] = 1;
}
}  // namespace

TEST(LMOptimizerTest, NaNErrorStopsWithCode10) {
  PseudoContiguousMemoryPool pool;
  pool.reset(3);
  double* values = pool.requestMemory(1);
  values[0] = 0;
  auto p = std::make_shared<OptimizationParameter>(0, 1, 1, values, pool.requestMemory(1), pool.requestMemory(1));
  p->setUpdateFunctions(recordUpdate, scalarNorm);
  LMOptimizer2<1, 1> lm;
  lm.parameter = p;
  const double observed = 1.0;
  OptimizationMeasurementT<1> m(p);
  m.setCandidate(&observed, 1.0);
  m.setFunctions(nanAfterStep, nullptr, nanCombined);
  lm.measurements.push_back(m);
  const LMOptimizerResult r = lm.LMOptimize(LMOptimizerSettingsT<1>());
  // A NaN compares false with everything and so can be mistaken for neither progress nor a
  // rejected step. It ends the run with its own code, where the failing steps above end with 9 and
  // a restored value.
  EXPECT_EQ(r.stopCode, 10);
  EXPECT_TRUE(std::isnan(r.error));
  EXPECT_NE(values[0], 0.0);  // the NaN trial step stays
}

TEST(LMOptimizerTest, UnsolvedInversionMethodsStepAlongTheGradient) {
  LinearProblem<2> problem(6, 5);
  LMOptimizer2<2, 1> lm;
  problem.fill(lm);
  lm.verbose = true;
  LMOptimizerSettingsT<1> settings;
  settings.inversionMethod = INVERSION_GAUSS_JORDAN;
  // One iteration is enough to attempt the solve once. Only the logged message is checked; the
  // returned result is ignored.
  settings.maxLMIter = 1;
  testing::internal::CaptureStdout();
  lm.LMOptimize(settings);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Inversion failed!\n"), std::string::npos);
}

namespace {
// Keeps the threshold of each error call and leaves the computation to the least-squares base
// class, so recording does not alter the run.
class RecordingEstimator : public MELeastSquares1 {
 public:
  double error(const double* r, double t) override {
    thresholds.push_back(t);
    return MELeastSquares1::error(r, t);
  }
  std::vector<double> thresholds;
};
// The prediction stays 0 whatever the parameter is, which fixes the residual magnitudes at 1, 2, 3
// and 4 for the whole run. The slope of 1 in the combined callback still gives a solvable system.
void constantError(const double*, const double*, double* out, void**) { out[0] = 0; }
void constantCombined(const double*, const double*, double* out, double* J, double*, void**) {
  out[0] = 0;
  J[0] = 1;
}
}  // namespace

TEST(LMOptimizerTest, AdaptiveMedianThreshold) {
  PseudoContiguousMemoryPool pool;
  pool.reset(3);
  double* values = pool.requestMemory(1);
  values[0] = 0;
  auto p = std::make_shared<OptimizationParameter>(0, 1, 1, values, pool.requestMemory(1), pool.requestMemory(1));
  p->setUpdateFunctions(recordUpdate, scalarNorm);
  LMOptimizer2<1, 1> lm;
  lm.parameter = p;
  const double observed[4] = {1, -2, 3, 4};
  // The loop variable is a reference so that &o is the address of the array element. With a copy
  // it would point to a variable that ends with each pass.
  for (const double& o : observed) {
    OptimizationMeasurementT<1> m(p);
    m.setCandidate(&o, 1.0);
    m.setFunctions(constantError, nullptr, constantCombined);
    lm.measurements.push_back(m);
  }
  LMOptimizerSettingsT<1> settings;
  settings.maxLMIter = 1;
  settings.mEstimatorSettings.threshold = 2.0;
  settings.mEstimatorSettings.parameterMode = PARAMETER_ADAPTIVEMEDIAN;
  // The settings take ownership through reset below. The raw pointer is kept only to read the
  // record and is valid as long as the settings still hold this estimator, so it must not be
  // deleted here.
  auto* recorder = new RecordingEstimator();
  settings.mEstimatorSettings.estimator.reset(recorder);
  lm.LMOptimize(settings);
  ASSERT_FALSE(recorder->thresholds.empty());
  // Only the first call is checked. The value is 12, not the configured 2, which shows that the
  // threshold was derived from the residuals before the first error was computed.
  EXPECT_EQ(recorder->thresholds.front(), 4.0 * 3);
}

TEST(LMOptimizerTest, RobustCandidatesWithEqualErrorsKeepTheFirst) {
  OptimizationMeasurementT<1> m;
  const double a = -0.5, b = 0.5;
  // The callback returns the candidate itself as the error, so the two errors are -0.5 and 0.5
  // with equal norms. The stored error has to keep its sign, which reveals which one was taken.
  m.addCandidate(&a, 1.0);
  m.addCandidate(&b, 1.0);
  m.setRobustFunctions([](const double*, const double*, void**, const double* c, double* out) { out[0] = c[0]; },
                       nullptr);
  m.updateState();
  EXPECT_EQ(m.getSelectedCandidateIndex(), 0);
  EXPECT_EQ(m.robustError[0], -0.5);
}

// The one-call errors of all candidates select what the per-candidate
// function selects: the smallest norm, the first of equal ones, never NaN,
// with the same robust error; past 32 candidates the per-candidate path runs.
TEST(LMOptimizerTest, CandidateErrorsInOneCallSelectLikeOneByOne) {
  const auto one = [](const double*, const double*, void**, const double* c, double* out) {
    out[0] = c[0];
    out[1] = 2.0 * c[1];
  };
  // Errors are packed per candidate: candidate k fills out[2k] and out[2k + 1]. It has to compute
  // exactly what the single-candidate function does, or the comparison below loses its meaning.
  const auto all = [](const double*, const double*, void**, const double* const* c, std::size_t n, double* out) {
    for (std::size_t k = 0; k < n; ++k) {
      out[2 * k] = c[k][0];
      out[2 * k + 1] = 2.0 * c[k][1];
    }
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::vector<std::array<double, 2>>> cases = {
      {{3, 0}, {0, 1}, {1, 1}, {-2, 0}},      // (0, 2) and (-2, 0): equal norms, the first wins
      {{nan, 0}, {5, 5}, {-1, 0.25}},         // a NaN first candidate
      {{1, 1}, {nan, nan}, {0.5, -0.5}},      // NaN in the middle
  };
  std::vector<std::array<double, 2>> many;
  // Candidate 39 yields (1, 0), the smallest norm of the 40. The winner thus lies beyond position
  // 32, and a selection that looked only at the first 32 would be noticed.
  for (int k = 0; k < 40; ++k) many.push_back({double(40 - k), double(k % 3)});
  cases.push_back(many);
  for (const auto& candidates : cases) {
    OptimizationMeasurementT<2> single, batched;
    for (const auto& c : candidates) {
      single.addCandidate(c.data(), 1.0);
      batched.addCandidate(c.data(), 1.0);
    }
    single.setRobustFunctions(one, nullptr);
    batched.setRobustFunctions(one, nullptr);
    // Both measurements have the per-candidate function; this extra one is their only difference.
    batched.setRobustErrorsFunction(all);
    single.updateState();
    batched.updateState();
    EXPECT_EQ(batched.getSelectedCandidateIndex(), single.getSelectedCandidateIndex());
    // Compared as bytes because NaN is unequal to itself, so an ordinary comparison would fail
    // even for identical results. It also tells 0.0 from -0.0.
    EXPECT_EQ(std::memcmp(batched.robustError, single.robustError, sizeof single.robustError), 0);
  }
}

// One-component errors: the batched selection picks without branches on
// the magnitudes. It must agree with the one-by-one path where |e| and
// sqrt(e * e) differ (squares that underflow), on NaN and on equal magnitudes.
TEST(LMOptimizerTest, OneComponentCandidateErrorsInOneCallSelectLikeOneByOne) {
  const auto one = [](const double*, const double*, void**, const double* c, double* out) { out[0] = c[0]; };
  const auto all = [](const double*, const double*, void**, const double* const* c, std::size_t n, double* out) {
    for (std::size_t k = 0; k < n; ++k) out[k] = c[k][0];
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Squares decide the order. 3e-162 and 2.9e-162 square to about 9e-324 and 8.4e-324, which both
  // round to twice the smallest subnormal, so they tie although the magnitudes differ. In the last
  // list 1e300 squared overflows to infinity while 7e151 squared, about 4.9e303, stays finite.
  const std::vector<std::vector<double>> cases = {
      {0.5, -0.25, 0.25, 3.0},  // equal magnitudes: the first wins
      {3e-162, 2.9e-162},       // both squares round to the same subnormal: the first wins
      {1e-170, -1e-171, 0.0},   // squares that vanish
      {nan, 1.0, 0.5},          // a NaN first candidate is kept
      {2.0, nan, -1.5},         // NaN in the middle is never chosen
      {inf, -inf, 1e300, 7e151},
  };
  for (const auto& candidates : cases) {
    OptimizationMeasurementT<1> single, batched;
    for (const double& c : candidates) {
      single.addCandidate(&c, 1.0);
      batched.addCandidate(&c, 1.0);
    }
    single.setRobustFunctions(one, nullptr);
    batched.setRobustFunctions(one, nullptr);
    batched.setRobustErrorsFunction(all);
    single.updateState();
    batched.updateState();
    EXPECT_EQ(batched.getSelectedCandidateIndex(), single.getSelectedCandidateIndex()) << candidates[0];
    EXPECT_EQ(std::memcmp(batched.robustError, single.robustError, sizeof single.robustError), 0) << candidates[0];
  }
}

// Every position of lists that stress the split: sorted either way, all
// equal, few distinct values, organ pipe, infinities, short lists that go
// straight to the standard selection, and a random list.
TEST(OrderStatisticTest, EveryPositionMatchesTheSortedList) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> lists;
  std::vector<double> up, down, equal, few, pipe, infinite, random;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-10, 10);
  for (int i = 0; i < 200; ++i) {
    up.push_back(i * 0.5);
    down.push_back(-i * 0.25);
    equal.push_back(1.5);
    few.push_back(double(i % 3));
    // Rises from 0 to 99 and falls back to 0, so each value occurs twice, once in either half.
    pipe.push_back(double(std::min(i, 199 - i)));
    // The test for 7 comes first, so indices divisible by both 7 and 11, such as 77, become
    // +infinity.
    infinite.push_back(i % 7 == 0 ? inf : i % 11 == 0 ? -inf : u(rng));
    random.push_back(u(rng));
  }
  lists = {up, down, equal, few, pipe, infinite, random, {2.0}, {3.0, -1.0}, {4, 1, 3, 1, 2}};
  std::vector<double> tail(up.begin(), up.begin() + 30);
  tail.push_back(-1.0);  // one small value behind a sorted run
  lists.push_back(tail);
  for (const auto& list : lists) {
    std::vector<double> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < list.size(); ++k) {
      // The function gets writable pointers and may reorder its input, so each position starts
      // from a fresh copy. The scratch buffer is as long as the list.
      std::vector<double> values = list, scratch(list.size());
      // Exact equality is right because the result has to be an element of the list, not an
      // interpolated value.
      EXPECT_EQ(orderStatistic(values.data(), scratch.data(), list.size(), k), sorted[k])
          << "list of " << list.size() << " starting " << list[0] << ", position " << k;
    }
  }
}

namespace {
struct PoseProblem {
  PseudoContiguousMemoryPool pool;
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<double, 2>> pixels;
  double intrinsics[4] = {500, 500, 320, 240};
  std::shared_ptr<OptimizationParameter> parameter;
  std::vector<std::array<void*, 2>> data;

  // Builds pixels by projecting random points with a known pose and adding noise, then sets the
  // parameter to a different pose. The translation entries 9 to 11 are (0.1, -0.05, 4) in the
  // truth and (0.3, 0.1, 3.5) at the start; the tests compare against the former.
  PoseProblem(int count, unsigned seed, double noise) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::normal_distribution<double> n(0, noise);
    const auto R = rotationMatrixFromRotationVector({0.1, -0.2, 0.05});
    const double t[3] = {0.1, -0.05, 4};
    double truth[12];
    for (int i = 0; i < 9; ++i) truth[i] = R[i];
    for (int i = 0; i < 3; ++i) truth[9 + i] = t[i];
    for (int i = 0; i < count; ++i) {
      // Coordinates within [-1, 1] keep a rotated point within sqrt(3) of the origin. With the
      // third translation entry at 4 the depth stays above 2.2, and at the start pose with 3.5
      // above 1.7, so the projection does not divide by a value near zero.
      points.push_back({u(rng), u(rng), u(rng)});
      double uv[2];
      PM::projectPinhole(truth, intrinsics, points.back().data(), uv);
      pixels.push_back({uv[0] + n(rng), uv[1] + n(rng)});
    }
    // Three blocks of 12 doubles, although an increment has only 6 entries.
    pool.reset(36);
    double* values = pool.requestMemory(12);
    const auto R0 = rotationMatrixFromRotationVector({0.15, -0.1, 0.0});
    for (int i = 0; i < 9; ++i) values[i] = R0[i];
    values[9] = 0.3;
    values[10] = 0.1;
    values[11] = 3.5;
    parameter =
        std::make_shared<OptimizationParameter>(0, 12, 6, values, pool.requestMemory(12), pool.requestMemory(12));
    parameter->setUpdateFunctions(PM::applyPoseIncrement, PM::poseNormSquared);
    // Sized once for all points, because fill hands out the addresses of the inner arrays. Growing
    // the vector while measurements are added would move them.
    data.resize(points.size());
  }
  void fill(LMOptimizer2<6, 2>& lm) {
    lm.parameter = parameter;
    for (std::size_t i = 0; i < points.size(); ++i) {
      // The order is a contract with the callbacks: slot 0 holds the intrinsics and slot 1 the
      // point.
      data[i] = {intrinsics, points[i].data()};
      OptimizationMeasurementT<2> m(parameter);
      m.addDataArray(data[i].data(), 2);
      m.setCandidate(pixels[i].data(), 1.0);
      m.setFunctions(PM::projectPinholeError, nullptr, PM::projectPinholeCombinedPose);
      lm.measurements.push_back(m);
    }
  }
};
}  // namespace

TEST(LMOptimizerTest, PoseRefinementConvergesFromPerturbedStart) {
  for (bool robust : {false, true}) {
    // Without noise the true pose fits perfectly, so the error has to vanish and the translation
    // can be checked to 1e-8. A new problem per mode restores the perturbed start.
    PoseProblem problem(100, 9, 0.0);
    LMOptimizer2<6, 2> lm;
    problem.fill(lm);
    const LMOptimizerSettings settings = robust ? LMOptimizerSettings::makeRobust() : LMOptimizerSettings();
    const LMOptimizerResult r = lm.LMOptimize(settings);
    EXPECT_TRUE(r.stopCode >= 1 && r.stopCode <= 3) << r.stopCode;
    EXPECT_LT(r.error, 1e-12);
    const double* v = problem.parameter->getValues();
    EXPECT_NEAR(v[11], 4.0, 1e-8);
    EXPECT_NEAR(v[9], 0.1, 1e-8);
  }
  // Line-search mode also converges on this problem.
  PoseProblem problem(50, 10, 0.0);
  LMOptimizer2<6, 2> lm;
  problem.fill(lm);
  LMOptimizerSettings settings;
  settings.initDampFac = 0;
  const LMOptimizerResult r = lm.LMOptimize(settings);
  EXPECT_TRUE(r.stopCode >= 1 && r.stopCode <= 3) << r.stopCode;
  EXPECT_NEAR(problem.parameter->getValues()[11], 4.0, 1e-6);
}

namespace {
// Robust pinhole measurements with two candidates each (the noisy pixel and
// a far outlier), counting their error evaluations.
int robustEvaluations = 0;
// The residual is prediction minus candidate, so its derivative is the Jacobian of the projection
// with unchanged sign. Swapping the subtraction would require negating the Jacobian below.
void robustPinholeError(const double* pose, const double*, void** data, const double* candidate, double* out) {
  ++robustEvaluations;
  double uv[2];
  PM::projectPinhole(pose, static_cast<const double*>(data[0]), static_cast<const double*>(data[1]), uv);
  out[0] = uv[0] - candidate[0];
  out[1] = uv[1] - candidate[1];
}
// A candidate only shifts the residual by a constant and drops out of the derivative, hence the
// unnamed argument. The projected pixel is computed along the way and discarded.
void robustPinholeJacobian(const double* pose, const double*, void** data, const double*, double* J, double*) {
  double uv[2];
  PM::projectPinholeCombinedPose(pose, nullptr, uv, J, nullptr, data);
}
}  // namespace

TEST(LMOptimizerTest, RejectedStepsReuseTheCandidateChoicesWithTheSameResult) {
  // Putting the saved candidate choices back after a rejected step must give
  // exactly what evaluating them again at the restored values gives, with
  // fewer evaluations; a measurement with a validity check is evaluated again.
  std::vector<double> values[2];
  LMOptimizerResult results[2];
  int evaluations[2] = {0, 0};
  for (int reuse = 0; reuse < 2; ++reuse) {
    PoseProblem problem(80, 21, 1.5);
    // Given its full size up front because the addresses of its elements are passed on as
    // candidates.
    std::vector<std::array<double, 2>> outliers(problem.points.size());
    LMOptimizer2<6, 2> lm;
    lm.parameter = problem.parameter;
    lm.reuseStatesOnRejection = reuse == 1;
    for (std::size_t i = 0; i < problem.points.size(); ++i) {
      problem.data[i] = {problem.intrinsics, problem.points[i].data()};
      // The horizontal offset cycles through -50, -25, 0, 25 and 50 pixels while the vertical one
      // stays 9. For i % 5 == 2 the outlier is therefore only 9 pixels off, which makes the choice
      // depend on the current pose.
      outliers[i] = {problem.pixels[i][0] + 25.0 * double(i % 5) - 50.0, problem.pixels[i][1] + 9.0};
      OptimizationMeasurementT<2> m(problem.parameter);
      m.addDataArray(problem.data[i].data(), 2);
      // The outlier comes first and the real pixel second, so keeping the first candidate by
      // default would pick the wrong one.
      m.addCandidate(outliers[i].data(), 0.5);
      m.addCandidate(problem.pixels[i].data(), 1.0);
      m.setRobustFunctions(robustPinholeError, robustPinholeJacobian);
      // One measurement with a check that accepts everything brings the re-evaluation case into
      // the run without excluding any data.
      if (i == 0) {
        m.setValidityCheck(MeasurementValidityCheck(nullptr, nullptr, {}, [](auto...) { return true; }));
      }
      lm.measurements.push_back(m);
    }
    LMOptimizerSettings settings = LMOptimizerSettings::makeRobust();
    settings.initDampFac = 1e-6;  // bold first steps that get rejected
    settings.maxLMIter = 9;       // stopped on the way, before both runs settle on the minimum
    // The counter is shared by both runs, so it is cleared just before each one and saved right
    // after.
    robustEvaluations = 0;
    results[reuse] = lm.LMOptimize(settings);
    evaluations[reuse] = robustEvaluations;
    values[reuse].assign(problem.parameter->getValues(), problem.parameter->getValues() + 12);
  }
  EXPECT_EQ(results[1].stopCode, results[0].stopCode);
  // Compared bit by bit: reuse is meant to skip work, not to approximate, so even a difference in
  // the last digit counts as a failure.
  EXPECT_EQ(std::memcmp(&results[1].error, &results[0].error, sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(values[1].data(), values[0].data(), 12 * sizeof(double)), 0);
  EXPECT_LT(evaluations[1], evaluations[0]) << "no step was rejected";
}

TEST(LMOptimizerTest, ReweightedModeConverges) {
  PoseProblem problem(60, 11, 0.5);
  LMOptimizer2<6, 2> lm;
  problem.fill(lm);
  LMOptimizerSettings settings;
  settings.mEstimatorSettings.estimationMode = ESTIMATION_REWEIGHTED;
  settings.mEstimatorSettings.setEstimatorType(ROBUSTIFIER_GEMANMCCLURE);
  const LMOptimizerResult r = lm.LMOptimize(settings);
  EXPECT_TRUE(r.stopCode >= 1 && r.stopCode <= 3) << r.stopCode;
  // One weight per measurement has to be present after the run.
  EXPECT_EQ(lm.irlsWeights.size(), 60u);
  // The pixels carry noise with a deviation of 0.5, so the optimum itself is off the true 4.0 and
  // the tolerance is far wider than in the noise-free case.
  EXPECT_NEAR(problem.parameter->getValues()[11], 4.0, 0.05);
}

TEST(LMOptimizerTest, VerboseSuccessLinesAreLoggedOneEach) {
  std::vector<std::string> lines;
  // The log is a single shared object and the listener refers to a local vector. It has to be
  // removed before this function returns, or a later message would write to a destroyed object.
  Log::the().setListener([&lines](const char* text, int) { lines.push_back(text); });
  // The success lines carry the DEBUG prefix, so the level is lowered to let them through and set
  // to warning again after the run.
  Log::the().setLogLevel(LOG_DEBUG);
  PoseProblem problem(20, 12, 0.0);
  LMOptimizer2<6, 2> lm;
  problem.fill(lm);
  lm.verbose = true;
  testing::internal::CaptureStdout();
  lm.LMOptimize(LMOptimizerSettings());
  const std::string out = testing::internal::GetCapturedStdout();
  Log::the().setLogLevel(LOG_WARNING);
  Log::the().removeListener();
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with this prefix.
  EXPECT_EQ(out.rfind(" LMOptimizer2<DIM_M>::LMOptimize(), START\ninitial prediction error is: ", 0), 0u);
  // Without this an empty list would let the loop below pass unchecked.
  ASSERT_FALSE(lines.empty());
  for (const std::string& l : lines) {
    EXPECT_EQ(l.rfind("DEBUG: LMOptimizer2<DIM_M>::LMOptimizeBase, Success! it. nb  ", 0), 0u) << l;
    // The first line break has to be the last character, so a message holds exactly one line.
    EXPECT_EQ(l.find('\n'), l.size() - 1);
  }
}
