#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "Base/KRVLog.h"
#include "LMOptimization/KRVMEstimator.h"
#include "SBA/KRVSparseLMOptimizer.h"
#include "SparseLMTestModels.h"

using namespace KRV;
using SBATest::LinearModel;
using SBATest::PinholeModel;
using SBATest::PinholeScene;

namespace {

/// Collects the log lines of one test.
struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() {
    Log::the().setListener([this](const char* text, int) { lines.emplace_back(text); });
  }
  ~LogCapture() { Log::the().removeListener(); }
  bool contains(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

/// 3 A blocks (the last anchored) of 2 values, 5 B blocks (the last
/// anchored) of 3 values; every free pair is measured `perPair` times, the
/// anchored blocks by measurements with their skip bits.
LinearModel makeLinear(int perPair, unsigned seed = 3) {
  std::mt19937 rng(seed);
  LinearModel m;
  m.dimA = 2;
  m.dimB = 3;
  for (int a = 0; a < 3; ++a) m.paramsA.push_back({0.1 * a, -0.2});
  for (int b = 0; b < 5; ++b) m.paramsB.push_back({0.3, 0.1 * b, -0.1});
  m.iNbA_Anch = 1;
  m.iNbB_Anch = 1;
  for (uint32_t a = 0; a < 3; ++a)
    for (uint32_t b = 0; b < 5; ++b)
      for (int k = 0; k < perPair; ++k) {
        m.addMeasurement(a, b, rng);
        m.skipA.push_back(a == 2);
        m.skipB.push_back(b == 4);
      }
  return m;
}

Eigen::VectorXd freeValues(const LinearModel& m) {
  std::vector<double> v;
  for (std::size_t a = 0; a + std::size_t(m.iNbA_Anch) < m.paramsA.size(); ++a)
    v.insert(v.end(), m.paramsA[a].begin(), m.paramsA[a].end());
  for (std::size_t b = 0; b + std::size_t(m.iNbB_Anch) < m.paramsB.size(); ++b)
    v.insert(v.end(), m.paramsB[b].begin(), m.paramsB[b].end());
  return Eigen::Map<Eigen::VectorXd>(v.data(), Eigen::Index(v.size()));
}

}  // namespace

// One undamped step of a linear problem lands on the least-squares optimum
// that the dense normal equations of the whole problem give, for every
// solver and both reduced-matrix variants; measured pairs repeated four
// times give the same step in the visibility variant as in the dense one.
TEST(SparseLMOptimizer, OneUndampedStepOfALinearProblemIsTheDenseSolution) {
  struct Case {
    int method;
    bool sparse;
    int perPair;
  };
  const Case cases[] = {{INVERSION_BUNCH_KAUFMAN, false, 1}, {INVERSION_CHOLESKY, false, 1},
                        {INVERSION_GAUSS_JORDAN, false, 1},  {INVERSION_PSEUDO_INV, false, 1},
                        {INVERSION_BUNCH_KAUFMAN, true, 1},  {INVERSION_BUNCH_KAUFMAN, true, 4},
                        {INVERSION_CHOLESKY, true, 4},       {INVERSION_GAUSS_JORDAN, false, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " sparse " << c.sparse << " perPair " << c.perPair);
    LinearModel m = makeLinear(c.perPair);
    const Eigen::VectorXd expected = m.denseOptimum();
    const auto anchoredA = m.paramsA.back();
    const auto anchoredB = m.paramsB.back();
    SparseLMOptimizer o;
    o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
    o.InitDampFac = 0.0;
    o.MaxLMIter = 1;
    o.UseSparseMult = c.sparse;
    o.numDroppedSingularValues = 0;
    o.InversionMethod.set(c.method);
    o.model = &m;
    EXPECT_EQ(o.LMOptimize(), 1);
    EXPECT_LT((freeValues(m) - expected).cwiseAbs().maxCoeff(), 1e-9);
    EXPECT_EQ(m.paramsA.back(), anchoredA);
    EXPECT_EQ(m.paramsB.back(), anchoredB);
    EXPECT_GT(o.meanError, 0.0);
  }
}

// Damped runs converge to the same optimum.
TEST(SparseLMOptimizer, DampedRunConvergesToTheLinearOptimum) {
  for (bool sparse : {false, true}) {
    LinearModel m = makeLinear(2);
    const Eigen::VectorXd expected = m.denseOptimum();
    SparseLMOptimizer o;
    o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
    o.UseSparseMult = sparse;
    o.model = &m;
    const int status = o.LMOptimize();
    EXPECT_TRUE(status == 1 || status == 2 || status == 3) << status;
    EXPECT_LT((freeValues(m) - expected).cwiseAbs().maxCoeff(), 1e-6);
    EXPECT_FALSE(o.lineSearchMode);
  }
}

// The pinhole camera with distortion: from a camera 10 % off and without
// distortion, both modes recover the true intrinsics and poses of noise-free
// corners; with 0.3 px noise the mean error is the noise's (2 sigma^2).
TEST(SparseLMOptimizer, RecoversPinholeCameraWithDistortion) {
  struct Case {
    double initDamp;
    uint32_t robustifier;
    double noise;
    double threshold = 3.0;
  };
  for (const Case& c : {Case{0.0, ROBUSTIFIER_LEASTSQUARES, 0.0}, Case{1e-6, ROBUSTIFIER_LEASTSQUARES, 0.0},
                        Case{1e-6, ROBUSTIFIER_GEMANMCCLURE, 0.0, 500.0}, Case{0.0, ROBUSTIFIER_LEASTSQUARES, 0.3}}) {
    SCOPED_TRACE(testing::Message() << "damp " << c.initDamp << " robustifier " << c.robustifier);
    PinholeScene scene(8, c.noise);
    SparseLMOptimizer o;
    o.setRobustifier(c.robustifier);
    // As the calibration runs them: the Hessian of the reweighting.
    o.robustEstimator->useExactHessian = false;
    o.RobustifierThres = c.threshold;
    o.InitDampFac = c.initDamp;
    o.MaxLMIter = 100;
    o.MinErrDiff = 1e-14;
    o.model = &scene.model;
    const int status = o.LMOptimize();
    EXPECT_TRUE(status == 1 || status == 2 || status == 3) << status;
    const auto& A = scene.model.paramsA[0];
    if (c.noise == 0.0) {
      for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(A[i], scene.trueCamera[i], 1e-6 * scene.trueCamera[i]);
      for (std::size_t i = 4; i < 9; ++i) EXPECT_NEAR(A[i], scene.trueCamera[i], 1e-7);
      for (std::size_t b = 0; b < scene.truePoses.size(); ++b)
        for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(scene.model.paramsB[b][i], scene.truePoses[b][i], 1e-8);
      EXPECT_LT(o.meanError, 1e-12);
    } else {
      EXPECT_NEAR(A[0], scene.trueCamera[0], 3.0);
      EXPECT_NEAR(A[2], scene.trueCamera[2], 2.0);
      EXPECT_NEAR(o.meanError, 2 * 0.3 * 0.3, 0.04);
    }
  }
}

// Runs that cannot start: status 7, parameters untouched, a warning naming
// the cause.
TEST(SparseLMOptimizer, RefusesRunsWithoutAConsistentProblem) {
  struct Case {
    std::string name;
    std::function<void(LinearModel&, SparseLMOptimizer&)> spoil;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no model", [](LinearModel&, SparseLMOptimizer& o) { o.model = nullptr; }, "Model not set!"},
      {"no estimator", [](LinearModel&, SparseLMOptimizer& o) { o.robustEstimator.reset(); },
       "Robust estimator not set!"},
      {"all A anchored", [](LinearModel& m, SparseLMOptimizer&) { m.iNbA_Anch = 3; }, "no parameters / measurements"},
      {"all B anchored", [](LinearModel& m, SparseLMOptimizer&) { m.iNbB_Anch = 5; }, "no parameters / measurements"},
      {"no measurements", [](LinearModel& m, SparseLMOptimizer&) { m.measurements.clear(); },
       "no parameters / measurements"},
      {"A index out of range", [](LinearModel& m, SparseLMOptimizer&) { m.indexA[7] = 3; },
       "measurement 7 refers to A block 3 of 3"},
      {"B index out of range", [](LinearModel& m, SparseLMOptimizer&) { m.indexB[2] = 9; },
       "measurement 2 refers to B block 9 of 5"},
      {"C index out of range", [](LinearModel& m, SparseLMOptimizer&) { m.indexC[4] = 1000; },
       "measurement 4 refers to C block 1000"},
      {"anchored A without skip bit", [](LinearModel& m, SparseLMOptimizer&) { m.skipA[10] = false; },
       "measurement 10 lies on anchored A block 2 without its skip bit"},
      {"anchored B without skip bits", [](LinearModel& m, SparseLMOptimizer&) { m.skipB.clear(); },
       "measurement 4 lies on anchored B block 4 without its skip bit"},
      {"short measurement", [](LinearModel& m, SparseLMOptimizer&) { m.measurements[1].resize(1); },
       "measurement 1 has 1 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinearModel m = makeLinear(1);
    const LinearModel original = m;
    SparseLMOptimizer o;
    o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
    o.model = &m;
    c.spoil(m, o);
    LogCapture log;
    EXPECT_EQ(o.LMOptimize(), 7);
    EXPECT_EQ(o.status, 7);
    EXPECT_EQ(o.meanError, -1.0);
    EXPECT_TRUE(log.contains(c.message)) << (log.lines.empty() ? "" : log.lines.front());
    EXPECT_TRUE(log.contains("WARNING"));
    EXPECT_EQ(m.paramsA, original.paramsA);
    EXPECT_EQ(m.paramsB, original.paramsB);
  }
}

namespace {

/// One value x (A block) and a dummy B block without influence; one
/// measurement 0 whose prediction the test gives as a table of x, and whose
/// Jacobian is 1, so that the full step is minus the prediction at x.
struct CurveModel : SparseLMOptimizerModelBase {
  std::function<double(double)> prediction;
  int addDampingCalls = 0;
  CurveModel() {
    dimA = 1;
    dimB = 1;
    paramsA = {{0.0}};
    paramsB = {{0.0}};
    measurements = {{0.0, 0.0}};
    indexA = {0};
    indexB = {0};
  }
  void computePrediction(const double* a, const double*, double* p, const double*, const double*) override {
    p[0] = prediction(a[0]);
    p[1] = 0.0;
  }
  void computeJacobians(const double*, const double*, double* JA, double* JB, const double*,
                        const double*) override {
    JA[0] = 1.0;
    JA[1] = 0.0;
    JB[0] = 0.0;
    JB[1] = 0.0;
  }
  void updateParametersA(const double* d, double* a) override { a[0] += d[0]; }
  void updateParametersB(const double* d, double* b) override { b[0] += d[0]; }
  bool addDamping(std::vector<DynamicMatrix>&, std::vector<DynamicMatrix>&, double) override {
    ++addDampingCalls;
    return false;
  }
  void computeParameterNorms(double& NA, double& NB) override {
    NA = paramsA[0][0] * paramsA[0][0];
    NB = 0.0;
  }
};

/// A prediction with given values at given x, `otherwise` elsewhere.
std::function<double(double)> table(std::map<double, double> values, double otherwise) {
  return [values, otherwise](double x) {
    for (const auto& [at, v] : values)
      if (std::fabs(x - at) < 1e-12) return v;
    return otherwise;
  };
}

}  // namespace

// The line search: E0 = 1, E1/2 = 0.5 and E1 = 1.5 give the step length 5/6
// of the full step (-1), applied; errors on a line (1, 25, 49) give a length
// that is not finite, which counts as negative and is not applied; a NaN
// error after the line search ends the run with status 10.
TEST(SparseLMOptimizer, LineSearchLengthsAndTheirFailures) {
  struct Case {
    std::string name;
    std::map<double, double> curve;
    double otherwise;
    int status;
    double x;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"parabola", {{0.0, 1.0}, {-0.5, std::sqrt(0.5)}, {-1.0, std::sqrt(1.5)}}, 5.0, 1, -5.0 / 6.0},
      {"errors on a line", {{0.0, 1.0}, {-0.5, 5.0}, {-1.0, 7.0}}, 9.0, 1, 0.0},
      {"NaN at the searched length", {{0.0, 1.0}, {-0.5, std::sqrt(0.5)}, {-1.0, std::sqrt(1.5)}}, nan, 10, -5.0 / 6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurveModel m;
    m.prediction = table(c.curve, c.otherwise);
    SparseLMOptimizer o;
    o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
    o.InitDampFac = 0.0;
    o.MaxLMIter = 1;
    o.model = &m;
    LogCapture log;
    EXPECT_EQ(o.LMOptimize(), c.status);
    EXPECT_NEAR(m.paramsA[0][0], c.x, 1e-12);
    EXPECT_EQ(m.addDampingCalls, 0);
    if (c.status == 10) {
      EXPECT_TRUE(log.contains("Breaking due to NAN-Values"));
    }
  }
}

// Five negative step lengths in a row: the fifth is not applied, the
// parameters go back to the best ones and the object stays in LM mode.
TEST(SparseLMOptimizer, FiveNegativeLengthsSwitchToDamping) {
  // A Jacobian of the wrong sign makes every step climb the convex curve
  // exp(x)^2, so the parabola through the three errors has its minimum
  // behind the start.
  struct UphillModel : CurveModel {
    void computeJacobians(const double*, const double*, double* JA, double* JB, const double*,
                          const double*) override {
      JA[0] = -1.0;
      JA[1] = JB[0] = JB[1] = 0.0;
    }
  };
  UphillModel m;
  m.prediction = [](double x) { return std::exp(x); };
  SparseLMOptimizer o;
  o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
  o.InitDampFac = 0.0;
  o.MaxLMIter = 4;
  o.model = &m;
  EXPECT_EQ(o.LMOptimize(), 1);
  // Four negative lengths were applied: x moved backwards.
  EXPECT_LT(m.paramsA[0][0], -0.1);
  EXPECT_TRUE(o.lineSearchMode);

  m.paramsA[0][0] = 0.0;
  o.MaxLMIter = 5;
  EXPECT_EQ(o.LMOptimize(), 1);
  EXPECT_EQ(m.paramsA[0][0], 0.0);
  EXPECT_FALSE(o.lineSearchMode);
  EXPECT_EQ(o.InitDampFac, 1e-4);
  EXPECT_EQ(m.addDampingCalls, 0);
}

// A reduced system without solution is never convergence: undamped, the run
// switches to damping at once; damped, every such step fails, and more than
// MaxFailureCnt of them end the run with status 9, the parameters unchanged.
TEST(SparseLMOptimizer, UnsolvableReducedSystemCountsAsFailedStep) {
  struct SingularModel : CurveModel {
    void computeJacobians(const double*, const double*, double* JA, double* JB, const double*,
                          const double*) override {
      JA[0] = JA[1] = JB[0] = JB[1] = 0.0;
    }
  };
  for (int method : {INVERSION_BUNCH_KAUFMAN, INVERSION_CHOLESKY, INVERSION_GAUSS_JORDAN}) {
    for (double initDamp : {0.0, 1e-6}) {
      SCOPED_TRACE(testing::Message() << "method " << method << " damp " << initDamp);
      SingularModel m;
      m.prediction = [](double x) { return 1.0 + x; };
      SparseLMOptimizer o;
      o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
      o.InversionMethod.set(method);
      o.InitDampFac = initDamp;
      o.model = &m;
      EXPECT_EQ(o.LMOptimize(), 9);
      EXPECT_EQ(m.paramsA[0][0], 0.0);
      EXPECT_FALSE(o.lineSearchMode);
      EXPECT_EQ(o.InitDampFac, initDamp > 0 ? initDamp : 1e-4);
      EXPECT_DOUBLE_EQ(o.meanError, 1.0);
    }
  }
}

// Damped steps that always raise the error: six failures end the run with
// status 9 and the start parameters.
TEST(SparseLMOptimizer, RepeatedFailuresInDampedMode) {
  CurveModel m;
  m.prediction = table({{0.0, 1.0}}, 10.0);
  SparseLMOptimizer o;
  o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
  o.model = &m;
  EXPECT_EQ(o.LMOptimize(), 9);
  EXPECT_EQ(m.paramsA[0][0], 0.0);
  EXPECT_DOUBLE_EQ(o.meanError, 1.0);
  EXPECT_GT(m.addDampingCalls, 5);
}

// The iteration limit and the stop flag: MaxLMIter 0 reports the start
// error; a flag set before or during the run returns 0 with meanError -1
// and the parameters of the last applied step.
TEST(SparseLMOptimizer, IterationLimitAndStopFlag) {
  {
    PinholeScene scene(3, 0.0);
    const auto start = scene.model.paramsA;
    SparseLMOptimizer o;
    o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
    o.MaxLMIter = 0;
    o.model = &scene.model;
    EXPECT_EQ(o.LMOptimize(), 1);
    EXPECT_EQ(scene.model.paramsA, start);
    EXPECT_GT(o.meanError, 1.0);
  }
  {
    PinholeScene scene(3, 0.0);
    const auto start = scene.model.paramsA;
    std::atomic<bool> stop{true};
    SparseLMOptimizer o;
    o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
    o.stopFlag = &stop;
    o.model = &scene.model;
    EXPECT_EQ(o.LMOptimize(), 0);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.meanError, -1.0);
    EXPECT_EQ(scene.model.paramsA, start);
  }
  {
    // Set from inside the model after a few hundred predictions.
    struct StoppingModel : PinholeModel {
      std::atomic<bool>* flag = nullptr;
      int calls = 0;
      void computePrediction(const double* A, const double* B, double* p, const double* P,
                             const double* D) override {
        if (++calls == 500) flag->store(true);
        PinholeModel::computePrediction(A, B, p, P, D);
      }
    };
    PinholeScene scene(3, 0.0);
    StoppingModel m;
    static_cast<SparseLMOptimizerModelBase&>(m) = scene.model;
    std::atomic<bool> stop{false};
    m.flag = &stop;
    SparseLMOptimizer o;
    o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
    o.stopFlag = &stop;
    o.model = &m;
    EXPECT_EQ(o.LMOptimize(), 0);
    EXPECT_EQ(o.meanError, -1.0);
  }
}

// The C and D blocks reach the model only when their lists hold one entry
// per measurement, D only together with C.
TEST(SparseLMOptimizer, AuxiliaryBlocksFollowTheirIndexLists) {
  struct Probe : CurveModel {
    bool sawC = false, sawD = false;
    void computePrediction(const double* a, const double* b, double* p, const double* c, const double* d) override {
      sawC = sawC || c;
      sawD = sawD || d;
      CurveModel::computePrediction(a, b, p, c, d);
    }
  };
  struct Case {
    std::size_t c, d;
    bool sawC, sawD;
  };
  for (const Case& k : {Case{1, 0, true, false}, Case{0, 1, false, false}, Case{1, 1, true, true}, Case{2, 1, false, false}}) {
    Probe m;
    m.prediction = [](double x) { return 1.0 + x; };
    m.paramsC = {{1.0}};
    m.paramsD = {{1.0}};
    m.indexC.assign(k.c, 0);
    m.indexD.assign(k.d, 0);
    SparseLMOptimizer o;
    o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
    o.MaxLMIter = 2;
    o.model = &m;
    o.LMOptimize();
    EXPECT_EQ(m.sawC, k.sawC) << k.c << " " << k.d;
    EXPECT_EQ(m.sawD, k.sawD) << k.c << " " << k.d;
  }
}

// The robustifier ids: 11 is Geman-McClure, 10 and unknown ids least squares.
TEST(SparseLMOptimizer, RobustifierTable) {
  SparseLMOptimizer o;
  const std::pair<uint32_t, const std::type_info*> cases[] = {
      {0, &typeid(MELeastSquares2)}, {1, &typeid(MELSCropped2)},   {3, &typeid(MEHuber2)},
      {5, &typeid(METukey2)},        {9, &typeid(MEPseudoHuberSymFactWithHess2)},
      {10, &typeid(MELeastSquares2)}, {11, &typeid(MEGemanMcClure2)}, {99, &typeid(MELeastSquares2)}};
  for (const auto& [id, type] : cases) {
    o.setRobustifier(id);
    ASSERT_TRUE(o.robustEstimator);
    EXPECT_EQ(typeid(*o.robustEstimator), *type) << id;
  }
}

// The verbose singular-value line of the pseudo-inverse shows the values
// before the smallest, all of them for a reduced system of fewer than ten.
TEST(SparseLMOptimizer, VerboseSingularValuesOfASmallSystem) {
  LinearModel m = makeLinear(1);
  SparseLMOptimizer o;
  o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
  o.InversionMethod.set(INVERSION_PSEUDO_INV);
  o.numDroppedSingularValues = 0;
  o.Verbose = true;
  o.MaxLMIter = 1;
  o.model = &m;
  testing::internal::CaptureStdout();
  o.LMOptimize();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::size_t at = out.find("svals=[");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string values = out.substr(at + 7, out.find(']', at) - at - 7);
  // Four reduced unknowns: the three largest singular values, each followed by a blank.
  EXPECT_EQ(std::count(values.begin(), values.end(), ' '), 3) << values;
  EXPECT_NE(out.find("LMSparseOptimizer Tempcout:iNbA_Full:3 iNbA_Anch:1,iNbB_Full:5,iNbB_Anch:1"), std::string::npos);
  EXPECT_NE(out.find("initial prediction error is: "), std::string::npos);
}
