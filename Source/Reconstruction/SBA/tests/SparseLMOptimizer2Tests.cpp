/*
 * Checks the sparse Levenberg-Marquardt optimiser on one-value problems small enough to work out
 * by hand and on a planar bundle problem whose true solution is known. Blocks own the parameter
 * values, addBlock registers them and numbers the free ones, and measurements tie blocks to
 * callbacks that write predictions and Jacobians; LMOptimize then changes the values in place and
 * returns a stop code. Parameters and callbacks refer to the blocks and problem structs by
 * address, so these must stay where they are and outlive the run. The small problems pin down stop
 * codes, damping and line search, the bundle problem compares solvers and elimination orders.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LMOptimization/KRVMEstimatorSettings.h"
#include "SBA/KRVSparseLMOptimizer2.h"

using namespace KRV;

namespace {

/// A parameter block with its own value, backup and secondary backup arrays.
struct Block {
  // Three runs of n values, the current ones first, so value(i) reads what the optimiser last
  // wrote. For {1.0, 0.0} there are 6 entries and the backups start at 2 and 4.
  std::vector<double> storage;
  std::shared_ptr<OptimizationParameter> parameter;

  Block(std::vector<double> values, uint64_t freeDimension, uint32_t id = 0) {
    const std::size_t n = values.size();
    storage.resize(3 * n);
    std::copy(values.begin(), values.end(), storage.begin());
    // The parameter works directly on this buffer, so the vector must not be resized from here on.
    // freeDimension may be below n: 0 makes the block fixed, and 1 of 2 leaves the second value
    // constant.
    parameter = std::make_shared<OptimizationParameter>(id, n, freeDimension, storage.data(), storage.data() + n,
                                                        storage.data() + 2 * n);
    parameter->setUpdateFunctions(
        [](const double* increment, double* v, void** data) {
          // data[0] is the Block handed to addData below. Moving a Block would keep the storage
          // buffer but leave this pointer at the old object.
          const auto* self = static_cast<const Block*>(data[0]);
          for (uint64_t i = 0; i < self->parameter->getFreeDimension(); ++i) v[i] += increment[i];
        },
        [](const double* v, double* out) {
          // The sum of squares of the first two values (every test block has them).
          *out += v[0] * v[0] + v[1] * v[1];
        });
    parameter->addData(this);
  }
  double value(std::size_t i) const { return storage[i]; }
};

/// Registers a block in a group the way a model's set-up does.
template <int N>
void addBlock(SparseLMOptimizer2<N>& o, bool first, Block& b) {
  auto& group = first ? o.firstGroup : o.secondGroup;
  auto& count = first ? o.freeBlockCountFirst : o.freeBlockCountSecond;
  // Free blocks are numbered consecutively within their group and fixed ones get no number, so
  // number and position can differ: a free block behind a fixed one has number 0 at position 1.
  if (b.parameter->getFreeDimension() != 0) b.parameter->setUserValue(count++);
  group.push_back(b.parameter);
}

// ---- a one-value problem with an error curve the test chooses ------------------

/// One free value x (block values x, 0) and one measurement with observation
/// 0: the prediction is the callback's, the Jacobian constant, so the step
/// the optimiser takes is prediction / Jacobian.
struct CurveProblem {
  // Both callbacks are looked up at each evaluation, so a test may set them after construction.
  // They must be set before LMOptimize reaches them, because calling an empty std::function
  // throws.
  std::function<double(double)> prediction;
  std::function<double(double)> jacobian;
  // The second value is padding: the norm callback of Block reads two values, but only the first
  // is free.
  Block x{{0.0, 0.0}, 1};
  double observed = 0.0;
  SparseLMOptimizer2<1> optimizer;
  std::vector<double> dampings;

  explicit CurveProblem(double start) {
    x.storage[0] = start;
    addBlock(optimizer, true, x);
    auto m = std::make_shared<OptimizationMeasurementT<1>>(x.parameter);
    m->setCandidate(&observed, 1.0);
    // The callback writes the prediction, not the residual; the optimiser brings in the
    // observation itself. A prediction of -2 with Jacobian 1 against the observation 0 gives an
    // undamped step of +2.
    m->setFunctions(
        [](const double* v, const double*, double* e, void** d) {
          e[0] = static_cast<CurveProblem*>(d[0])->prediction(v[0]);
        },
        [](const double* v, const double*, double* j1, double*, void** d) {
          j1[0] = static_cast<CurveProblem*>(d[0])->jacobian(v[0]);
        },
        nullptr);
    // Supplies d[0] for the two callbacks. It ties the measurement to the address of this object,
    // so a CurveProblem must not be copied or moved once it is built.
    m->addData(this);
    optimizer.measurements.push_back(m);
    // The optimiser does not derive this count from the vector, so whoever adds measurements has
    // to keep the two in step.
    optimizer.measurementCount = 1;
    optimizer.robustifier = MEstimator<1>::make(ROBUSTIFIER_LEASTSQUARES);
    optimizer.Verbose = true;
  }
};

/// Records the damping value of every iteration.
class RecordingOptimizer : public SparseLMOptimizer2<1> {
 public:
  bool addDamping(BlockMatrices& reduced, BlockMatrices& eliminated, double damping) override {
    // Noted before the base class does the actual work, so the run itself is the same as with the
    // plain optimiser.
    dampings.push_back(damping);
    return SparseLMOptimizer2<1>::addDamping(reduced, eliminated, damping);
  }
  std::vector<double> dampings;
};

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one character after the last hit, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(SparseLMOptimizer2, Defaults) {
  const SparseLMOptimizer2<2> o;
  EXPECT_EQ(o.MaxLMIter, 60u);
  EXPECT_EQ(o.InitDampFac, 1e-6);
  EXPECT_EQ(o.DampFacRatio, 3.0);
  EXPECT_EQ(o.DampFacIncr, 2.0);
  EXPECT_EQ(o.MinErrDiff, 1e-9);
  EXPECT_EQ(o.MinParameterUpdateRatio, 1e-20);
  EXPECT_EQ(o.inversionMethod.get(), "BUNCH_KAUFMAN");
  EXPECT_EQ(o.RobustifierThres, 3.0);
  EXPECT_EQ(o.EstimatorParameterMode.get(), "FIXED");
  EXPECT_EQ(o.MaxFailureCnt, 5.0);
  EXPECT_TRUE(o.Verbose);
  EXPECT_TRUE(o.reduceFirstGroup);
  // A mean squared error cannot be negative, so -1 marks that no run has produced a result yet.
  EXPECT_EQ(o.finalMeanError, -1.0);
}

TEST(SparseLMOptimizer2, NothingToOptimiseStopsWithSevenBeforeAnyEvaluation) {
  CurveProblem noMeasurement(1.0);
  noMeasurement.prediction = [](double) -> double { ADD_FAILURE() << "evaluated"; return 0.0; };
  // The measurement is still in the vector; the zero count alone has to stop the run. The Jacobian
  // can stay unset because no callback is reached.
  noMeasurement.optimizer.measurementCount = 0;
  EXPECT_EQ(noMeasurement.optimizer.LMOptimize(), 7);
  EXPECT_EQ(noMeasurement.optimizer.finalMeanError, -1.0);

  CurveProblem fixedOnly(1.0);
  fixedOnly.prediction = noMeasurement.prediction;
  // The free block x remains in the group, yet with a count of 0 and an empty second group there
  // is nothing to move.
  fixedOnly.optimizer.freeBlockCountFirst = 0;
  EXPECT_EQ(fixedOnly.optimizer.LMOptimize(), 7);
  EXPECT_EQ(fixedOnly.optimizer.stopCode, 7);
  EXPECT_EQ(fixedOnly.optimizer.finalMeanError, -1.0);
}

TEST(SparseLMOptimizer2, StopCodes) {
  struct Case {
    const char* name;
    uint32_t maxIter;
    double minErrDiff;
    double minUpdateRatio;
    std::function<double(double)> prediction;
    int32_t expected;
  };
  // The prediction x has its minimum at x = 3 for the observation 3 written
  // as prediction x - 3 against 0.
  const auto linear = [](double x) { return x - 3.0; };
  // Each case leaves one reason to stop. Thresholds of 0 keep the small-change tests from ending
  // the run early, while 1e10 is far above any change in a problem whose error starts at 4. The
  // NaN case is finite only at the start x = 1, so the first step of about +2 lands on NaN.
  const std::vector<Case> cases = {
      {"no iteration", 0, 1e-9, 1e-20, linear, 1},
      {"iteration limit", 1, 0.0, 0.0, linear, 1},
      {"error change small", 60, 1e10, 0.0, linear, 2},
      {"step small", 60, 1e-9, 1e10, linear, 3},
      {"not a number", 60, 1e-9, 1e-20, [](double x) { return x == 1.0 ? -2.0 : std::nan(""); }, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurveProblem p(1.0);
    p.prediction = c.prediction;
    p.jacobian = [](double) { return 1.0; };
    p.optimizer.MaxLMIter = c.maxIter;
    p.optimizer.MinErrDiff = c.minErrDiff;
    p.optimizer.MinParameterUpdateRatio = c.minUpdateRatio;
    // GoogleTest allows one stdout capture at a time, so nothing between here and
    // GetCapturedStdout may leave the loop; that is why the check in between is an EXPECT and not
    // an ASSERT.
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.optimizer.LMOptimize(), c.expected);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.maxIter == 0) {
      EXPECT_EQ(p.x.value(0), 1.0);
      EXPECT_EQ(p.optimizer.finalMeanError, 4.0) << "the initial error (1 - 3)^2";
    }
    if (c.expected == 10) {
      // Comparing the whole output also shows that no success line was printed before the run
      // broke off.
      EXPECT_EQ(out,
                "Breaking due to NAN-Values during optimization. Check for (spurious) outliers, or no-baseline "
                "points!\n");
      EXPECT_TRUE(std::isnan(p.optimizer.finalMeanError));
    }
  }
}

TEST(SparseLMOptimizer2, RejectedStepsRestoreTheValuesAndRaiseTheDampingUntilNine) {
  // The Jacobian points away from the minimum at 0, so every step raises the
  // error. The eliminated group starts with a fixed block, then a free one
  // whose value the steps also move; both must come back exactly.
  RecordingOptimizer o;
  // The start predictions are 1 + 0.1 * 2 = 1.2 and 1 + 0.1 * 5 = 1.5, an error sum of 3.69. With
  // the wrong signs an undamped step is x + 1.5 and z - 3, giving 2.4 and 3.0 and a sum of 14.76,
  // so the step is rejected.
  Block x({1.0, 0.0}, 1);
  Block fixedZ({5.0, 0.0}, 0);
  Block z({2.0, 0.0}, 1);
  addBlock(o, true, x);
  // Registered ahead of z so that the position of z in the group (1) differs from its number among
  // the free blocks (0). Restoring by the wrong index would show up in the values checked below.
  addBlock(o, false, fixedZ);
  addBlock(o, false, z);
  const double observed = 0.0;
  for (int k = 0; k < 2; ++k) {
    auto m = std::make_shared<OptimizationMeasurementT<1>>(x.parameter);
    m->setParameter2(k == 0 ? z.parameter : fixedZ.parameter);
    m->setCandidate(&observed, 1.0);
    m->setFunctions(
        [](const double* a, const double* b, double* e, void**) { e[0] = a[0] + 0.1 * b[0]; },
        [](const double* a, const double* b, double* ja, double* jb, void**) {
          // The true derivatives are 1 and 0.1; these have the wrong sign.
          ja[0] = a[0] > 0 ? -1.0 : 1.0;
          // The sign follows the current value, so the derivative stays wrong on either side of
          // zero.
          jb[0] = b[0] > 0 ? -0.1 : 0.1;
        },
        nullptr);
    o.measurements.push_back(m);
  }
  o.measurementCount = 2;
  o.robustifier = MEstimator<1>::make(ROBUSTIFIER_LEASTSQUARES);
  o.Verbose = false;

  EXPECT_EQ(o.LMOptimize(), 9);
  EXPECT_EQ(x.value(0), 1.0);
  EXPECT_EQ(z.value(0), 2.0);
  EXPECT_EQ(fixedZ.value(0), 5.0);
  // Five rejections in a row continue, the sixth stops; after the k-th the
  // damping has grown by 2^(1 + ... + k).
  ASSERT_EQ(o.dampings.size(), 6u);
  // The factor itself doubles with each rejection: 2, 4, 8, 16, 32.
  for (std::size_t k = 1; k < o.dampings.size(); ++k)
    EXPECT_DOUBLE_EQ(o.dampings[k], o.dampings[k - 1] * std::pow(2.0, double(k)));
  // Without this check a run whose dampings were all 0 would pass the ratio test above.
  EXPECT_GT(o.dampings[0], 0.0);
}

TEST(SparseLMOptimizer2, AcceptedStepOfHalfThePredictedReductionDividesTheDampingByThree) {
  // A linear problem with tiny damping: the error falls by almost exactly
  // half the predicted reduction, so q is 1 up to rounding and 1 - q^3 is
  // below 1/3.
  RecordingOptimizer o;
  // The start residual is 2 * 1 - 6 = -4, so the error is 16; one nearly undamped step of 2
  // reaches x = 3, where it is about 0.
  Block x({1.0, 0.0}, 1);
  addBlock(o, true, x);
  const double observed = 0.0;
  auto m = std::make_shared<OptimizationMeasurementT<1>>(x.parameter);
  m->setCandidate(&observed, 1.0);
  m->setFunctions([](const double* a, const double*, double* e, void**) { e[0] = 2.0 * a[0] - 6.0; },
                  [](const double*, const double*, double* ja, double*, void**) { ja[0] = 2.0; }, nullptr);
  o.measurements.push_back(m);
  o.measurementCount = 1;
  o.robustifier = MEstimator<1>::make(ROBUSTIFIER_LEASTSQUARES);
  o.InitDampFac = 1e-10;
  // The damping is adjusted after the first step, so a second iteration is needed to record the
  // new value. The zero thresholds below keep the run from stopping before that.
  o.MaxLMIter = 2;
  o.MinErrDiff = 0.0;
  o.MinParameterUpdateRatio = 0.0;
  o.Verbose = false;
  o.LMOptimize();
  ASSERT_GE(o.dampings.size(), 2u);
  EXPECT_DOUBLE_EQ(o.dampings[0], 1e-10 * 8.0) << "InitDampFac times the largest diagonal element 2 * 2 * 2";
  EXPECT_DOUBLE_EQ(o.dampings[1], o.dampings[0] / 3.0);
  EXPECT_NEAR(x.value(0), 3.0, 1e-9);
}

TEST(SparseLMOptimizer2, LineSearchStepLengths) {
  // Without damping, x = 0 and a Jacobian of sqrt(10) against the residual
  // sqrt(10) give the step 1. The prediction -sqrt(q(x)) makes the errors at
  // the lengths 0, 0.5 and 1 the values of q.
  struct Case {
    const char* name;
    std::function<double(double)> q;
    double length;
    const char* output;
  };
  // The err value printed last is q at the chosen length: 10 - 6 * 0.75 + 8 * 0.5625 = 10 in the
  // first case and 10 - 1 + 1 = 10 in the second. A negative length is reported but still applied.
  const std::vector<Case> cases = {
      {"10, 9, 12", [](double t) { return 10.0 - 6.0 * t + 8.0 * t * t; }, 0.75,
       "Success (with linesearch)! it. nb  0, old err:10, err05: 9, err10: 12, err: 10, step-length.:0.75\n"},
      {"10, 12, 16", [](double t) { return 10.0 + 2.0 * t + 4.0 * t * t; }, -0.5,
       "Line-Search: step length negative! dSL=-0.5\n"
       "Success (with linesearch)! it. nb  0, old err:10, err05: 12, err10: 16, err: 10, step-length.:-0.5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurveProblem p(0.0);
    const auto q = c.q;
    p.prediction = [q](double x) { return -std::sqrt(q(x)); };
    p.jacobian = [](double) { return std::sqrt(10.0); };
    // A start factor of 0 selects the line search in place of damping, which noDamping confirms at
    // the end.
    p.optimizer.InitDampFac = 0.0;
    p.optimizer.MaxLMIter = 1;
    // The error ends where it began, at 10, so a positive threshold could stop the run with code 2
    // instead of 1.
    p.optimizer.MinErrDiff = 0.0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.optimizer.LMOptimize(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_NEAR(p.x.value(0), c.length, 1e-12);
    EXPECT_TRUE(p.optimizer.noDamping);
  }
}

TEST(SparseLMOptimizer2, FifthNegativeStepLengthSwitchesToDamping) {
  // Errors 10 + (x - 0)^2 · 1 with steps pointing away from the minimum:
  // the parabola's vertex lies behind the start, every step length is -2.
  CurveProblem p(1.0);
  p.prediction = [](double x) { return -std::sqrt(10.0 + x * x); };
  // This makes the full step equal to x, away from 0. From x = 1 the errors at the lengths 0, 0.5
  // and 1 are 11, 12.25 and 14; the length -2 then leads to x = -1, and the next one back to 1.
  p.jacobian = [](double x) { return std::sqrt(10.0 + x * x) / x; };
  p.optimizer.InitDampFac = 0.0;
  p.optimizer.MaxLMIter = 5;
  // Each applied step only swaps 1 and -1 and leaves the error at 11, so any positive threshold
  // could end the run before the fifth step.
  p.optimizer.MinErrDiff = 0.0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(p.optimizer.LMOptimize(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(countOf(out, "Line-Search: step length negative! dSL=-2\n"), 5);
  // One fewer than the negative lengths: the fifth is reported but not applied, because it
  // triggers the switch.
  EXPECT_EQ(countOf(out, "Success (with linesearch)!"), 4);
  EXPECT_NE(out.find("No success 5 times in a row. Switching to LM\n"), std::string::npos);
  // The switch overwrites the caller's setting of 0, so another run of this object would start
  // with damping.
  EXPECT_EQ(p.optimizer.InitDampFac, 1e-4);
  EXPECT_FALSE(p.optimizer.noDamping);
  EXPECT_EQ(p.x.value(0), 1.0) << "the start values come back";
}

// ---- a small two-dimensional bundle problem -------------------------------------------

namespace {

/// Three planar poses (angle, tx, ty; the first fixed) observing six points:
/// observation = R(angle) p + t. Poses are the first group, points the second.
struct BundleProblem {
  std::vector<Block> poses;
  std::vector<Block> points;
  std::vector<std::array<double, 2>> observations;
  std::vector<std::array<double, 3>> truePoses{{0.0, 0.0, 0.0}, {0.3, 1.0, -0.5}, {-0.2, -0.7, 0.4}};
  std::vector<std::array<double, 2>> truePoints{{1, 2}, {-1, 0.5}, {0.3, -1.2}, {2, 1}, {-0.5, -0.5}, {1.5, -2}};

  static std::array<double, 2> transform(const double* pose, const double* p) {
    const double c = std::cos(pose[0]);
    const double s = std::sin(pose[0]);
    return {c * p[0] - s * p[1] + pose[1], s * p[0] + c * p[1] + pose[2]};
  }

  BundleProblem() {
    // Needed for correctness, not just speed: each Block has stored its own address in its
    // parameter, and a reallocation would move the blocks away from it.
    poses.reserve(truePoses.size());
    points.reserve(truePoints.size());
    for (std::size_t k = 0; k < truePoses.size(); ++k) {
      const auto& t = truePoses[k];
      // The first pose starts at its true values and is fixed, which pins the rotation and
      // translation of the whole scene. The other poses and all points start off the truth.
      const double d = k == 0 ? 0.0 : 1.0;
      poses.emplace_back(std::vector<double>{t[0] + 0.1 * d, t[1] + 0.2 * d, t[2] - 0.15 * d}, k == 0 ? 0 : 3);
    }
    for (const auto& p : truePoints) points.emplace_back(std::vector<double>{p[0] + 0.1, p[1] - 0.1}, 2);
    observations.reserve(truePoses.size() * truePoints.size());
    // Ordered by pose, then by point, so pose k and point j share index 6k + j; pose 1 with point
    // 2 is entry 8. The loops in fill must run in the same order.
    for (const auto& t : truePoses)
      for (const auto& p : truePoints) observations.push_back(transform(t.data(), p.data()));
  }

  void fill(SparseLMOptimizer2<2>& o, int copies = 1) {
    for (Block& b : poses) addBlock(o, true, b);
    for (Block& b : points) addBlock(o, false, b);
    std::size_t i = 0;
    for (Block& pose : poses)
      for (Block& point : points) {
        // Copies repeat the same pose and point pair with the same observation, so the observation
        // index advances only after this loop.
        for (int c = 0; c < copies; ++c) {
          auto m = std::make_shared<OptimizationMeasurementT<2>>(pose.parameter);
          m->setParameter2(point.parameter);
          m->setCandidate(observations[i].data(), 1.0);
          m->setFunctions(
              [](const double* a, const double* b, double* e, void**) {
                const auto v = transform(a, b);
                e[0] = v[0];
                e[1] = v[1];
              },
              [](const double* a, const double* b, double* ja, double* jb, void**) {
                const double c = std::cos(a[0]);
                const double s = std::sin(a[0]);
                // Rows: x, y; pose columns (angle, tx, ty), point columns (x, y).
                ja[0] = -s * b[0] - c * b[1];
                ja[1] = 1.0;
                ja[2] = 0.0;
                ja[3] = c * b[0] - s * b[1];
                ja[4] = 0.0;
                ja[5] = 1.0;
                // At angle 0 this block is the identity, and for the point (1, 2) the pose rows
                // above are (-2, 1, 0) and (1, 0, 1).
                jb[0] = c;
                jb[1] = -s;
                jb[2] = s;
                jb[3] = c;
              },
              nullptr);
          o.measurements.push_back(m);
          ++o.measurementCount;
        }
        ++i;
      }
  }

  void expectAtTruth(double tolerance) const {
    for (std::size_t k = 0; k < poses.size(); ++k)
      for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(poses[k].value(i), truePoses[k][i], tolerance) << k;
    for (std::size_t j = 0; j < points.size(); ++j)
      for (std::size_t i = 0; i < 2; ++i) EXPECT_NEAR(points[j].value(i), truePoints[j][i], tolerance) << j;
  }
};

}  // namespace

TEST(SparseLMOptimizer2, BundleProblemConvergesInEveryConfiguration) {
  struct Case {
    const char* name;
    std::function<void(SparseLMOptimizer2<2>&)> configure;
  };
  const std::vector<Case> cases = {
      {"Bunch-Kaufman", [](SparseLMOptimizer2<2>&) {}},
      {"Cholesky", [](SparseLMOptimizer2<2>& o) { o.inversionMethod.set("CHOLESKY"); }},
      {"QR for the other methods", [](SparseLMOptimizer2<2>& o) { o.inversionMethod.set("GAUSS_JORDAN"); }},
      {"sparse products", [](SparseLMOptimizer2<2>& o) { o.UseSparseMult = true; }},
      {"points reduced, poses eliminated", [](SparseLMOptimizer2<2>& o) { o.reduceFirstGroup = false; }},
      {"line search", [](SparseLMOptimizer2<2>& o) { o.InitDampFac = 0.0; }},
      {"robust, adaptive median threshold",
       [](SparseLMOptimizer2<2>& o) {
         o.robustifier = MEstimator<2>::make(ROBUSTIFIER_PSEUDOHUBERSYM);
         o.EstimatorParameterMode.set("ADAPTIVEMEDIAN");
         o.RobustifierThres = 2.0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BundleProblem problem;
    SparseLMOptimizer2<2> o;
    o.robustifier = MEstimator<2>::make(ROBUSTIFIER_LEASTSQUARES);
    o.Verbose = false;
    o.MinErrDiff = 1e-20;
    problem.fill(o);
    // Runs after the common settings and after fill, so a case can replace the robustifier or the
    // thresholds.
    c.configure(o);
    const int32_t code = o.LMOptimize();
    // Only the two convergence codes count; reaching the iteration limit (1) or giving up after
    // failures (9) would be an error here.
    EXPECT_TRUE(code == 2 || code == 3) << code;
    problem.expectAtTruth(1e-6);
    EXPECT_LT(o.finalMeanError, 1e-12);
  }
}

TEST(SparseLMOptimizer2, SparseProductsEqualDenseOnesWhenPairsShareSeveralMeasurements) {
  std::vector<std::vector<double>> after;
  for (bool sparse : {false, true}) {
    BundleProblem problem;
    SparseLMOptimizer2<2> o;
    o.robustifier = MEstimator<2>::make(ROBUSTIFIER_LEASTSQUARES);
    o.Verbose = false;
    // A single step is compared because full runs would reach the same optimum even if the two
    // kinds of product differed.
    o.MaxLMIter = 1;
    o.UseSparseMult = sparse;
    // Two measurements for each of the 18 pairs, 36 in all, so the contributions of a pair have to
    // be summed in both variants.
    problem.fill(o, 2);
    EXPECT_EQ(o.LMOptimize(), 1);
    std::vector<double> values;
    // Takes the current values only; the backups behind them in storage are left out.
    for (const Block& b : problem.poses) values.insert(values.end(), b.storage.begin(), b.storage.begin() + 3);
    for (const Block& b : problem.points) values.insert(values.end(), b.storage.begin(), b.storage.begin() + 2);
    after.push_back(values);
  }
  ASSERT_EQ(after[0].size(), after[1].size());
  for (std::size_t i = 0; i < after[0].size(); ++i) EXPECT_NEAR(after[0][i], after[1][i], 1e-12) << i;
}

TEST(SparseLMOptimizer2, ResetEmptiesTheProblemAndParameterErrorsAreCollected) {
  BundleProblem problem;
  SparseLMOptimizer2<2> o;
  o.robustifier = MEstimator<2>::make(ROBUSTIFIER_LEASTSQUARES);
  o.Verbose = false;
  // No step is taken, so the errors collected are those of the perturbed start.
  o.MaxLMIter = 0;
  o.collectParameterErrors = true;
  problem.fill(o);
  EXPECT_EQ(o.LMOptimize(), 1);
  // Every point is seen by three poses, two of them perturbed.
  EXPECT_GT(problem.points[0].parameter->getMeanError(), 0.0);
  EXPECT_GT(problem.poses[1].parameter->getMeanError(), 0.0);

  o.resetProblem(4, 5);
  EXPECT_TRUE(o.firstGroup.empty());
  EXPECT_TRUE(o.secondGroup.empty());
  EXPECT_TRUE(o.measurements.empty());
  EXPECT_EQ(o.measurementCount, 0u);
  EXPECT_EQ(o.freeBlockCountFirst, 0u);
  EXPECT_EQ(o.freeBlockCountSecond, 0u);
  EXPECT_EQ(o.LMOptimize(), 7);
}

TEST(SparseLMOptimizer2, SingularReducedSystemsFallBackToQR) {
  // With every pose free and no damping the reduced system has the gauge
  // of the whole scene in its null space. Where the chosen solver reports
  // the singular system the QR solve takes over; either way the error still
  // reaches zero.
  for (const char* method : {"CHOLESKY", "BUNCH_KAUFMAN"}) {
    SCOPED_TRACE(method);
    BundleProblem problem;
    // The fixed pose gets a free parameter on the same storage, with the backups at offsets 3 and
    // 6. This has to happen before fill, which reads the free dimension and shares the parameter
    // with the optimiser. The new update callback needs no data pointer because its dimension is
    // written out.
    problem.poses[0].parameter = std::make_shared<OptimizationParameter>(
        0, 3, 3, problem.poses[0].storage.data(), problem.poses[0].storage.data() + 3,
        problem.poses[0].storage.data() + 6);
    problem.poses[0].parameter->setUpdateFunctions(
        [](const double* increment, double* v, void**) {
          for (int i = 0; i < 3; ++i) v[i] += increment[i];
        },
        [](const double* v, double* out) { *out += v[0] * v[0] + v[1] * v[1]; });
    SparseLMOptimizer2<2> o;
    o.robustifier = MEstimator<2>::make(ROBUSTIFIER_LEASTSQUARES);
    o.Verbose = false;
    o.InitDampFac = 0.0;
    o.MinErrDiff = 1e-20;
    o.inversionMethod.set(method);
    problem.fill(o);
    EXPECT_EQ(o.freeBlockCountFirst, 3u);
    o.LMOptimize();
    // Only the error is checked: a solution rotated or shifted as a whole fits equally well, so
    // the values need not match the true ones.
    EXPECT_LT(o.finalMeanError, 1e-10);
  }
}
