// Point reprojection measurements: residuals, the three Jacobian layouts
// against finite differences of the residual by P, the measurement set-up
// and the robust preset the point optimisers start from.
#include <gtest/gtest.h>

#include <random>

#include "EdgeTracker/KRVPointReprojectionMeasurement.h"
#include "LMOptimization/KRVMEstimator.h"

using namespace KRV;

// P holds a 3x3 matrix row by row in entries 0 to 8 and the translation column in 9 to 11. With
// the identity and no translation, X = (1, 2, 4) projects to (1/4, 2/4) = (0.25, 0.5). The
// residual is projection minus hypothesis, so a hypothesis at (0, 1) gives (0.25, -0.5).
TEST(PointReprojection, Residuals) {
  double P[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  double X[3] = {1, 2, 4};
  // The slots are P, its derivatives and the point. The residual needs no derivatives, so the
  // middle one may be null here.
  void* data[3] = {P, nullptr, X};
  struct Case {
    double hx, hy, r0, r1;
  };
  for (const Case& c : {Case{0.25, 0.5, 0.0, 0.0}, Case{0.5, 0.5, -0.25, 0.0}, Case{0.0, 1.0, 0.25, -0.5}}) {
    const double h[2] = {c.hx, c.hy};
    double r[2];
    computePointError(nullptr, nullptr, data, h, r);
    EXPECT_DOUBLE_EQ(r[0], c.r0);
    EXPECT_DOUBLE_EQ(r[1], c.r1);
  }
}

// The Jacobians are the chain rule: derivative of the residual by P, times the derivative of P by
// the parameters in D. Both are linear in D, so random numbers serve as well as the derivatives of
// a real pose.
TEST(PointReprojection, JacobiansContractTheDerivativeLayouts) {
  std::mt19937 random(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double P[12] = {600, 0.5, 320, 1, 610, 240, 0.01, -0.02, 1, 5, -3, 2};
  double X[3] = {0.1, -0.2, 0.3};
  double D[36];
  for (double& d : D) d = u(random);
  const double h[2] = {300, 200};
  // Numerical derivatives of both residuals by the twelve values of P.
  double dr[2][12];
  for (int e = 0; e < 12; ++e) {
    // The step grows with the entry: 6e-4 for 600, but 1e-6 for 0.01.
    const double step = 1e-6 * std::max(1.0, std::fabs(P[e]));
    double r[2][2];
    for (int side = 0; side < 2; ++side) {
      // Adding and subtracting the step may not give back the exact value, and the analytic
      // Jacobians below use the same P.
      const double saved = P[e];
      P[e] += side == 0 ? step : -step;
      void* data[3] = {P, D, X};
      computePointError(nullptr, nullptr, data, h, r[side]);
      P[e] = saved;
    }
    for (int k = 0; k < 2; ++k) dr[k][e] = (r[0][k] - r[1][k]) / (2 * step);
  }
  void* data[3] = {P, D, X};
  const auto expectNear = [](double a, double b, const char* what, int k, int j) {
    EXPECT_NEAR(a, b, 1e-6 * std::max(1.0, std::fabs(b))) << what << " row " << k << " column " << j;
  };
  double J1[2], J4[8], J6[12];
  computePointJacobian1(nullptr, nullptr, data, h, J1, nullptr);
  computePointJacobian4(nullptr, nullptr, data, h, J4, nullptr);
  computePointJacobian6(nullptr, nullptr, data, h, J6, nullptr);
  for (int k = 0; k < 2; ++k) {
    double one = 0;
    // With one parameter, D is just the derivative of the translation column, three values.
    for (int r = 0; r < 3; ++r) one += dr[k][9 + r] * D[r];
    expectNear(J1[k], one, "1", k, 0);
    double theta = 0;
    // With four parameters, D[0..8] belongs to the angle and a 3x3 block for the translation
    // starts at 9.
    for (int e = 0; e < 9; ++e) theta += dr[k][e] * D[e];
    expectNear(J4[4 * k], theta, "4", k, 0);
    for (int c = 0; c < 3; ++c) {
      double tau4 = 0, tau6 = 0, omega = 0;
      for (int r = 0; r < 3; ++r) {
        tau4 += dr[k][9 + r] * D[9 + 3 * r + c];
        tau6 += dr[k][9 + r] * D[27 + 3 * r + c];
      }
      // With six parameters, D starts with nine rows of three, one row per matrix entry, so entry
      // 4 and column 1 read D[13]. The translation block follows at 27.
      for (int e = 0; e < 9; ++e) omega += dr[k][e] * D[3 * e + c];
      expectNear(J4[4 * k + 1 + c], tau4, "4", k, 1 + c);
      expectNear(J6[6 * k + c], omega, "6", k, c);
      expectNear(J6[6 * k + 3 + c], tau6, "6", k, 3 + c);
    }
  }
}

TEST(PointReprojection, MeasurementSetUp) {
  HomgPointsCorrespondency c;
  // Homogeneous (2, 3, 2) must be divided by its last coordinate, which gives the candidate (1,
  // 1.5).
  c.set2DPoint(HomgPoint2d(2.0, 3.0, 2.0));
  c.get3DPoint() = HomgPoint3d(1.0, 2.0, 4.0, 1.0);
  PseudoContiguousMemoryPool pool;
  pool.reset(64);
  auto parameter = OptimizationParameter::create();
  double P[12] = {}, D[36] = {};
  OptimizationMeasurementT<2> m;
  makePointReprojectionMeasurement(m, c, parameter, nullptr, P, D, {computePointError, computePointJacobian6}, pool);
  ASSERT_EQ(m.getCandidateCount(), 1u);
  EXPECT_EQ(m.getSelectedCandidate()[0], 1.0);
  EXPECT_EQ(m.getSelectedCandidate()[1], 1.5);
  EXPECT_EQ(m.getSelectedWeight(), 1.0);
  // The measurement keeps the addresses of P and D, not copies, so both arrays must outlive its
  // use.
  EXPECT_EQ(m.getData()[0], P);
  EXPECT_EQ(m.getData()[1], D);
  EXPECT_EQ(static_cast<double*>(m.getData()[2])[2], 4.0);
  EXPECT_TRUE(m.hasRobustFunctions());
  EXPECT_EQ(m.getParameter1(), parameter);
}

TEST(PointReprojection, RobustPresetChangesOnlyItsThreeSettings) {
  const LMOptimizerSettings robust = LMOptimizerSettings::makeRobust();
  const LMOptimizerSettings plain;
  EXPECT_EQ(robust.maxFailureCnt, 15);
  EXPECT_EQ(robust.mEstimatorSettings.threshold, 2.0);
  EXPECT_EQ(robust.mEstimatorSettings.estimatorType.getId(), ROBUSTIFIER_PSEUDOHUBERSYM);
  EXPECT_TRUE(robust.mEstimatorSettings.useExactHessian);
  EXPECT_TRUE(robust.mEstimatorSettings.estimator->useExactHessian);  // one flag, handed to the estimator
  EXPECT_EQ(robust.mEstimatorSettings.estimator->type, ROBUSTIFIER_PSEUDOHUBERSYM);
  EXPECT_FALSE(plain.mEstimatorSettings.useExactHessian);
  EXPECT_EQ(robust.maxLMIter, 60u);
  EXPECT_EQ(robust.initDampFac, 1e-6);
  EXPECT_EQ(robust.dampFacRatio, 3.0);
  EXPECT_EQ(robust.dampFacIncr, 2.0);
  EXPECT_EQ(robust.minErrDiff, 1e-9);
  EXPECT_EQ(robust.minParameterUpdateRatio, 1e-20);
  EXPECT_EQ(robust.inversionMethod.getId(), INVERSION_BUNCH_KAUFMAN);
  // These two modes are compared with a default-constructed object, whereas the values above are
  // literals and also fail when a shared default changes.
  EXPECT_EQ(robust.mEstimatorSettings.parameterMode.getId(), plain.mEstimatorSettings.parameterMode.getId());
  EXPECT_EQ(robust.mEstimatorSettings.estimationMode.getId(), plain.mEstimatorSettings.estimationMode.getId());
}
