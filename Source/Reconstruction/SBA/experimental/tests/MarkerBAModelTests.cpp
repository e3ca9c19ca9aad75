// The bundle-adjustment models on their own: predictions and closed-form
// Jacobians against central differences of their update rules, the update
// rules, the parameter norms, the gauge regulariser, and a small
// structure-from-motion problem solved without a fixed camera.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "SBA/KRVSparseLMOptimizer.h"
#include "experimental/KRVSLMOMBundleAdjustment.h"
#include "experimental/KRVSLMOMMarkerBA.h"
#include "experimental/KRVSLMOMMarkerBAExtrOnly.h"
#include "MarkerBATestScene.h"
#include "SfMTestProblem.h"

using namespace KRV;
using namespace MarkerBATest;

namespace {

std::vector<double> poseBlock(std::mt19937& rng, const Eigen::Vector3d& t, double scale = 0.0) {
  std::vector<double> b;
  if (scale > 0.0) b.push_back(scale);
  const Eigen::Matrix3d R = rodrigues(randomRotation(rng, 40.0));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) b.push_back(R(r, c));
  for (int k = 0; k < 3; ++k) b.push_back(t[k]);
  return b;
}

struct ModelCase {
  const char* name;
  SparseLMOptimizerModelBase* model;
  bool combined;  // prediction and Jacobians in one call
};

// Central differences of the prediction along each update direction, using
// the model's own update rule, against its analytic Jacobians.
void checkJacobians(SparseLMOptimizerModelBase& m, bool combined, const std::vector<double>& a,
                    const std::vector<double>& b, const double* c, const double* d) {
  const uint32_t nA = m.dimA, nB = m.dimB;
  std::vector<double> JA(2 * nA), JB(2 * nB);
  double p[2];
  if (combined) {
    ASSERT_TRUE(m.computePredictionAndJacobians(a.data(), b.data(), p, JA.data(), JB.data(), c, d));
  } else {
    ASSERT_FALSE(m.computePredictionAndJacobians(a.data(), b.data(), p, JA.data(), JB.data(), c, d));
    m.computeJacobians(a.data(), b.data(), JA.data(), JB.data(), c, d);
  }
  double p0[2];
  m.computePrediction(a.data(), b.data(), p0, c, d);
  if (combined) {
    EXPECT_DOUBLE_EQ(p[0], p0[0]);
    EXPECT_DOUBLE_EQ(p[1], p0[1]);
  }
  const double h = 1e-6;
  auto numeric = [&](bool sideA, uint32_t k, double* out) {
    std::vector<double> inc(sideA ? nA : nB, 0.0);
    double plus[2], minus[2];
    for (double sign : {1.0, -1.0}) {
      std::vector<double> A = a, B = b;
      inc[k] = sign * h;
      if (sideA)
        m.updateParametersA(inc.data(), A.data());
      else
        m.updateParametersB(inc.data(), B.data());
      m.computePrediction(A.data(), B.data(), sign > 0 ? plus : minus, c, d);
    }
    out[0] = (plus[0] - minus[0]) / (2 * h);
    out[1] = (plus[1] - minus[1]) / (2 * h);
  };
  double scaleOf = 0.0;
  for (double v : JA) scaleOf = std::max(scaleOf, std::abs(v));
  for (double v : JB) scaleOf = std::max(scaleOf, std::abs(v));
  for (uint32_t k = 0; k < nA; ++k) {
    double n[2];
    numeric(true, k, n);
    EXPECT_NEAR(JA[k], n[0], 1e-6 * scaleOf) << "A column " << k;
    EXPECT_NEAR(JA[nA + k], n[1], 1e-6 * scaleOf) << "A column " << k;
  }
  for (uint32_t k = 0; k < nB; ++k) {
    double n[2];
    numeric(false, k, n);
    EXPECT_NEAR(JB[k], n[0], 1e-6 * scaleOf) << "B column " << k;
    EXPECT_NEAR(JB[nB + k], n[1], 1e-6 * scaleOf) << "B column " << k;
  }
}

}  // namespace

TEST(MarkerBAModels, JacobiansMatchCentralDifferences) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-0.2, 0.2);
  SLMOMMarkerBA scaled;
  SLMOMMarkerBAExtrOnly rigid;
  SLMOMBundleAdjustment sfm;
  const ModelCase cases[] = {{"scale", &scaled, true}, {"rigid", &rigid, true}, {"sfm", &sfm, false}};
  for (const ModelCase& mc : cases) {
    SCOPED_TRACE(mc.name);
    for (int trial = 0; trial < 20; ++trial) {
      const bool isSfm = mc.model == &sfm;
      // A camera 1.5 m in front of the origin; the marker (or point) near it.
      std::vector<double> cam = poseBlock(rng, Eigen::Vector3d(u(rng), u(rng), 1.5));
      std::vector<double> marker = poseBlock(rng, Eigen::Vector3d(u(rng), u(rng), u(rng)),
                                             mc.model == &scaled ? 0.8 + u(rng) : 0.0);
      const double X[3] = {u(rng), u(rng), u(rng)};
      const double K[4] = {610.0, 590.0, 330.0, 250.0};
      if (isSfm) {
        const double C[4] = {610.0, 330.0, 250.0, 590.0};
        checkJacobians(*mc.model, false, cam, std::vector<double>(X, X + 3), C, nullptr);
      } else {
        checkJacobians(*mc.model, true, marker, cam, X, K);
      }
    }
  }
}

TEST(MarkerBAModels, PredictionsOfTheOriginAndUpdates) {
  // Identity marker and camera, camera 1 m away: the marker origin is the
  // principal point, also with the camera turned about its optical axis.
  std::vector<double> rigidBlock = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::vector<double> scaledBlock = {1.0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::vector<double> cam = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
  std::vector<double> turned = {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1};
  const double X[3] = {0, 0, 0};
  const double K[4] = {600, 610, 321, 239};
  SLMOMMarkerBA scaled;
  SLMOMMarkerBAExtrOnly rigid;
  for (const auto* c : {&cam, &turned}) {
    double p[2];
    scaled.computePrediction(scaledBlock.data(), c->data(), p, X, K);
    EXPECT_DOUBLE_EQ(p[0], 321.0);
    EXPECT_DOUBLE_EQ(p[1], 239.0);
    rigid.computePrediction(rigidBlock.data(), c->data(), p, X, K);
    EXPECT_DOUBLE_EQ(p[0], 321.0);
    EXPECT_DOUBLE_EQ(p[1], 239.0);
  }
  // A zero update leaves the block; ds alone changes only the scale.
  std::vector<double> block = scaledBlock;
  const double zero[7] = {0, 0, 0, 0, 0, 0, 0};
  scaled.updateParametersA(zero, block.data());
  EXPECT_EQ(block, scaledBlock);
  const double ds[7] = {0.25, 0, 0, 0, 0, 0, 0};
  scaled.updateParametersA(ds, block.data());
  std::vector<double> expected = scaledBlock;
  expected[0] = 1.25;
  EXPECT_EQ(block, expected);
}

TEST(MarkerBAModels, ParameterNorms) {
  const double c = 2.4674012660980225;
  SLMOMMarkerBA scaled;
  SLMOMMarkerBAExtrOnly rigid;
  SLMOMBundleAdjustment sfm;
  std::vector<double> a13(13), b12(12);
  for (int k = 0; k < 13; ++k) a13[k] = k + 1;  // values 9..12 are 10, 11, 12, 13
  for (int k = 0; k < 12; ++k) b12[k] = k + 1;  // values 9..11 are 10, 11, 12
  scaled.paramsA = {a13, a13};
  scaled.paramsB = {b12};
  double nA = 0, nB = 0;
  scaled.computeParameterNorms(nA, nB);
  EXPECT_DOUBLE_EQ(nA, 2 * c + 2 * (100 + 121 + 144 + 169));
  EXPECT_DOUBLE_EQ(nB, c + 100 + 121 + 144);
  rigid.paramsA = {b12, b12, b12};
  rigid.paramsB = {b12, b12};
  rigid.computeParameterNorms(nA, nB);
  EXPECT_DOUBLE_EQ(nA, 3 * c + 3 * 365);
  EXPECT_DOUBLE_EQ(nB, 2 * c + 2 * 365);
  sfm.paramsA = {b12};
  sfm.paramsB = {{1, 2, 3}, {4, 5, 6}};
  sfm.computeParameterNorms(nA, nB);
  EXPECT_DOUBLE_EQ(nA, c + 365);
  EXPECT_DOUBLE_EQ(nB, 1 + 4 + 9 + 16 + 25 + 36);
}

TEST(MarkerBAModels, GaugeRegulariser) {
  SLMOMBundleAdjustment sfm;
  std::mt19937 rng(5);
  for (int i = 0; i < 3; ++i) sfm.paramsA.push_back(poseBlock(rng, Eigen::Vector3d(0.1 * i, 0.2, 1.0)));
  // Three cameras but a 12 x 12 matrix: refused, unchanged.
  DynamicMatrix wrong(12, 12);
  for (std::size_t k = 0; k < wrong.size(); ++k) wrong[k] = double(k);
  const DynamicMatrix before = wrong;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(sfm.processReducedSystem(wrong));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "addGaugeRegulizer(), failure: size of mS not dividable by 6\n");
  EXPECT_TRUE(wrong == before);

  // One camera: I3 on the rotation block, G^T G on the translation block.
  sfm.paramsA.resize(1);
  const double* a = sfm.paramsA[0].data();
  Eigen::Matrix<double, 3, 4> M;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) M(r, c) = -a[3 * r + c];
    M(r, 3) = a[9 + r];
  }
  const Eigen::Matrix<double, 4, 3> G = M.completeOrthogonalDecomposition().pseudoInverse();
  const Eigen::Matrix3d GtG = G.transpose() * G;
  DynamicMatrix S(6, 6);
  EXPECT_TRUE(sfm.processReducedSystem(S));
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) {
      double want = 0.0;
      if (r < 3 && c < 3) want = r == c ? 1.0 : 0.0;
      if (r >= 3 && c >= 3) want = GtG(r - 3, c - 3);
      EXPECT_NEAR(S(r, c), want, 1e-12) << r << "," << c;
    }
}

// Five cameras around 100 points, no camera fixed: with the gauge
// regulariser the reduced system stays solvable and the run reaches the
// noise floor of the exact residuals.
TEST(MarkerBAModels, StructureFromMotionWithoutFixedCamera) {
  SLMOMBundleAdjustment sfm = MarkerBATest::structureFromMotionProblem();
  SparseLMOptimizer opt;
  opt.setRobustifier(0);
  opt.useReducedSystemHook = true;
  opt.MaxLMIter = 100;
  opt.model = &sfm;
  const int32_t status = opt.LMOptimize();
  EXPECT_TRUE(status == 1 || status == 2 || status == 3) << status;
  // Noise of 0.3 px: the mean squared residual per measurement is about
  // 2 * 0.09 less what the free parameters absorb.
  EXPECT_GT(opt.meanError, 0.05);
  EXPECT_LT(opt.meanError, 0.2);
}
