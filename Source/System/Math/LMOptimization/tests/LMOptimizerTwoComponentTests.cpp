// LMOptimizer<2u>: the stop rules and their status values, the robustifier
// choice and the consistency check of the model base.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "LMOptimization/KRVLMOptimizer.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using KRV::Testing::CapturedLog;

namespace {

// Fits an image offset (a, b): prediction = (a + x, b + y) of record (x, y).
class OffsetModel : public LMOptimizerModelBase {
 public:
  OffsetModel() {
    nParams = 2;
    nDof = 2;
    measDim = 2;
    recordSize = 2;
    params = {0.0, 0.0};
    // The alternating 0.1 cancels over the ten records, so the best offset is exactly (3, -2). The
    // deviations remain as residuals and the error does not reach zero, which leaves the small
    // change between iterations as the reason to stop.
    for (int i = 0; i < 10; ++i) {
      records.push_back(i);
      records.push_back(-i);
      measurements.push_back(i + 3.0 + (i % 2 ? 0.1 : -0.1));
      measurements.push_back(-i - 2.0);
    }
  }
  void predict(const double* p, const double* record, double* prediction) override {
    prediction[0] = p[0] + record[0];
    prediction[1] = p[1] + record[1];
  }
  // The prediction is linear in the offset with slope 1 in each component, so the Jacobian is the
  // identity everywhere and one barely damped step nearly reaches the optimum.
  void computeJacobian(const double*, const double*, double* j) override {
    j[0] = 1;
    j[1] = 0;
    j[2] = 0;
    j[3] = 1;
  }
  void updateParameters(const double* update, double* p) override {
    p[0] += update[0];
    p[1] += update[1];
  }
};

// Keeps only a pointer to the model, which the caller has to keep alive for as long as the
// returned optimiser is used.
LMOptimizer<2u> optimizerFor(LMOptimizerModelBase& model, uint32_t maxIter) {
  LMOptimizer<2u> o;
  o.maxIter = maxIter;
  o.initDampFac = 1e-6;
  o.minErrDiff = 1e-9;
  o.minParameterUpdateRatio = 1e-20;
  o.maxFailureCnt = 3;
  o.model = &model;
  return o;
}

}  // namespace

TEST(LMOptimizerTwoComponent, ConvergesAndStopsOnASmallErrorChange) {
  OffsetModel model;
  LMOptimizer<2u> o = optimizerFor(model, 20);
  EXPECT_EQ(o.LMOptimize(false), LM_ERROR_SMALL);
  EXPECT_NEAR(model.params[0], 3.0, 1e-9);
  EXPECT_NEAR(model.params[1], -2.0, 1e-9);
  EXPECT_LT(o.finalError, o.initialError);
  EXPECT_LT(o.iterations, 20u);
  EXPECT_EQ(lmStatusName(o.status), "ERROR_SMALL");
}

TEST(LMOptimizerTwoComponent, IterationLimits) {
  {
    OffsetModel model;
    LMOptimizer<2u> o = optimizerFor(model, 0);
    EXPECT_EQ(o.LMOptimize(false), LM_MAXITER_REACHED);
    // The counter ends at maxIter + 1 when the limit stops the run: 1 for a limit of 0 here, 2 for
    // a limit of 1 below.
    EXPECT_EQ(o.iterations, 1u);
    EXPECT_EQ(o.finalError, o.initialError);
  }
  {
    // The error-change rule fires in the second iteration: with a limit of 2
    // the status is still MAXITER_REACHED.
    OffsetModel model;
    LMOptimizer<2u> o = optimizerFor(model, 20);
    o.LMOptimize(false);
    const uint32_t needed = o.iterations;
    // The first model already holds the fitted offset, so the limited run needs a new one to
    // repeat the same iterations.
    OffsetModel again;
    LMOptimizer<2u> limited = optimizerFor(again, needed);
    EXPECT_EQ(limited.LMOptimize(false), LM_MAXITER_REACHED);
    EXPECT_EQ(limited.iterations, needed);
  }
  {
    // One iteration that does not stop: the counter runs out at maxIter + 1.
    OffsetModel model;
    LMOptimizer<2u> o = optimizerFor(model, 1);
    o.minErrDiff = 0.0;
    EXPECT_EQ(o.LMOptimize(false), LM_MAXITER_REACHED);
    EXPECT_EQ(o.iterations, 2u);
  }
  {
    OffsetModel model;
    LMOptimizer<2u> o = optimizerFor(model, 20);
    // With no failure allowed the run ends in its first iteration with the no-convergence status,
    // long before the limit of 20.
    o.maxFailureCnt = 0;
    o.minErrDiff = 0.0;
    EXPECT_EQ(o.LMOptimize(false), LM_NO_CONVERGENCE);
    EXPECT_EQ(o.iterations, 1u);
  }
}

TEST(LMOptimizerTwoComponent, RobustifierIdsAndOutlierRecords) {
  CapturedLog log;
  LMOptimizer<2u> o;
  o.setRobustifier(5);
  EXPECT_EQ(o.robustifier->type, ROBUSTIFIER_TUKEY);
  o.setRobustifier(10);
  // An id that is not known falls back to least squares and logs it, rather than keeping the Tukey
  // robustifier set before.
  EXPECT_EQ(o.robustifier->type, ROBUSTIFIER_LEASTSQUARES);
  EXPECT_NE(log.lines.find("LMOptimizerModelBase::setRobustifier(): unknown robustifier id, using ordinary least "
                           "squares\n"),
            std::string::npos);

  OffsetModel model;
  o.model = &model;
  double total = 0;
  o.computeError(total);
  // No flags are produced until a threshold is set; afterwards there is one per record.
  EXPECT_TRUE(o.outlierFlags.empty());
  o.outlierThres = 10.0;
  o.computeError(total);
  ASSERT_EQ(o.outlierFlags.size(), 10u);
  // At offset (0, 0) the first record predicts (0, 0) against (2.9, -2), so its error is 8.41 + 4
  // = 12.41. That exceeds 10, whereas the unsquared distance of about 3.5 would not.
  EXPECT_NEAR(o.measurementErrors[0], 2.9 * 2.9 + 2.0 * 2.0, 1e-12);
  EXPECT_TRUE(o.outlierFlags[0]);
}

TEST(LMOptimizerTwoComponent, InconsistentModels) {
  struct Case {
    const char* name;
    // A plain function pointer suffices because the lambdas capture nothing.
    void (*spoil)(OffsetModel&);
    const char* message;
  };
  // Each entry breaks one rule of an otherwise valid model. Removing one value leaves 19, not a
  // multiple of 2, and resizing the records to 4 values leaves 2 records for 10 measurements.
  const Case cases[] = {
      {"no measurements", [](OffsetModel& m) { m.measurements.clear(); }, "Measurement or parameter vector have not been set.\n"},
      {"no dimensions", [](OffsetModel& m) { m.nDof = 0; }, "Dimensions have not been set.\n"},
      {"odd measurements", [](OffsetModel& m) { m.measurements.pop_back(); }, "Measurement vector size corrupt.\n"},
      {"odd records", [](OffsetModel& m) { m.records.pop_back(); }, "Additional data vector size corrupt.\n"},
      {"counts differ", [](OffsetModel& m) { m.records.resize(4); }, "size mismatch.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, so a message from an earlier one cannot satisfy the search.
    CapturedLog log;
    OffsetModel model;
    c.spoil(model);
    LMOptimizer<2u> o = optimizerFor(model, 5);
    EXPECT_EQ(o.LMOptimize(false), LM_NOT_INITIALIZED);
    EXPECT_NE(log.lines.find(c.message), std::string::npos) << log.lines;
    EXPECT_NE(log.lines.find("LMOptimizer::LMOptimize(): dimension / vector size mismatch!\n"), std::string::npos);
    // The model has to be refused before any step changes its parameters.
    EXPECT_EQ(model.params[0], 0.0);
  }
  CapturedLog log;
  LMOptimizer<2u> o;
  EXPECT_EQ(o.LMOptimize(false), LM_NOT_INITIALIZED);
  EXPECT_NE(log.lines.find("LMOptimizer::LMOptimize(): no OptimizationModel given!"), std::string::npos);
}

TEST(LMOptimizerTwoComponent, StatusNames) {
  const char* names[] = {"UNKNOWN", "MAXITER_REACHED", "ERROR_SMALL", "UPDATE_SMALL", "NO_CONVERGENCE",
                         "SINGULAR_SYSTEM", "SIZE_MISMATCH", "MEMORY_ALLOC", "NOT_INITIALIZED"};
  // The position in the list is the status value, so reordering the status constants breaks this
  // loop. Values outside 0 to 8 share the name of status 0.
  for (int s = 0; s <= 8; ++s) EXPECT_EQ(lmStatusName(s), names[s]);
  EXPECT_EQ(lmStatusName(9), "UNKNOWN");
  EXPECT_EQ(lmStatusName(-1), "UNKNOWN");
}
