/*
 * Checks two calibration models against OpenCV and against their own increment rules: first the
 * projection, then the analytic derivatives, the increments, damping and norms, and last whole
 * optimizer runs. For those runs fillScene loads a synthetic problem into the model and can hand
 * the same noisy corners to OpenCV, so both solvers work on one data set. A camera is a vector of
 * nine values and a pose a block of twelve, a row-major rotation followed by the translation. The
 * scene's random engine has a fixed seed, so repeated runs see the same data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "CameraCalibration/KRVSLMOMCameraCalibrationLH.h"
#include "CameraCalibration/KRVSLMOMCameraCalibrationLH_NoDist.h"
#include "LMOptimization/KRVMEstimator.h"
#include "Math/KRVRotationFunctions.h"
#include "SBA/KRVSparseLMOptimizer.h"

using namespace KRV;

namespace {

// Order: fx, fy, cx, cy, k1, k2, p1, p2, k3. The last five are in OpenCV's coefficient order, so
// they can be passed on as they stand. fx and fy differ, so mixing up the two axes would change
// the results.
const std::vector<double> kCamera{800.0, 820.0, 322.0, 236.0, -0.21, 0.06, 0.0012, -0.0007, -0.01};

std::vector<double> modelPoseBlock(double wx, double wy, double wz, double tx, double ty, double tz) {
  const auto R = rotationMatrixFromRotationVector(OXM::Math::VectorF<double, 3>{wx, wy, wz});
  std::vector<double> b(12);
  // Row-major: R(1, 2) lands at index 5. The translation follows at 9 to 11.
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) b[3 * r + c] = R(r, c);
  b[9] = tx;
  b[10] = ty;
  b[11] = tz;
  return b;
}

/// A 9 x 6 corner board of 3 cm squares seen from `views` poses, with
/// Gaussian noise on the corners; the model starts from `start`.
template <typename Model>
void fillScene(Model& m, int views, double noise, const std::vector<double>& start,
               std::vector<std::vector<cv::Point3f>>* objectPoints = nullptr,
               std::vector<std::vector<cv::Point2f>>* imagePoints = nullptr) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> n(0.0, noise);
  // Corners, poses and observations are appended, so the model must come in empty. With x running
  // fastest, corner k sits at column k % 9 and row k / 9: k = 10 is (0.03, 0.03, 0).
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 9; ++x) m.paramsC.push_back({0.03 * x, 0.03 * y, 0.0});
  // There is one camera for all views, which is why each observation below has camera index 0.
  m.paramsA = {start};
  for (int v = 0; v < views; ++v) {
    const std::vector<double> truth =
        modelPoseBlock(0.6 * u(rng), 0.6 * u(rng), 0.5 * u(rng), -0.12 + 0.03 * u(rng), -0.08 + 0.03 * u(rng), 0.55 + 0.15 * u(rng));
    std::vector<double> startPose = truth;
    const double d[6] = {0.02 * u(rng), 0.02 * u(rng), 0.02 * u(rng), 0.01 * u(rng), 0.01 * u(rng), 0.02 * u(rng)};
    // The start pose is the truth moved by up to 0.02 in each rotation component and 1 to 2 cm in
    // translation, applied through the model's own increment rule.
    m.updateParametersB(d, startPose.data());
    m.paramsB.push_back(startPose);
    std::vector<cv::Point3f> objects;
    std::vector<cv::Point2f> images;
    for (std::size_t k = 0; k < m.paramsC.size(); ++k) {
      double p[2];
      // Observations come from kCamera and the true pose, not from the start values stored in the
      // model; that gap is what the optimizer has to close.
      m.computePrediction(kCamera.data(), truth.data(), p, m.paramsC[k].data(), nullptr);
      p[0] += n(rng);
      p[1] += n(rng);
      // The measurement and the three index lists grow together and must stay parallel. Entry n
      // belongs to view n / 54 and corner n % 54, so entry 60 is corner 6 of view 1.
      m.measurements.push_back({p[0], p[1]});
      m.indexA.push_back(0);
      m.indexB.push_back(uint32_t(v));
      m.indexC.push_back(uint32_t(k));
      // OpenCV gets the corners with the noise already added, so the two solvers differ in input
      // only by the rounding to float.
      objects.emplace_back(float(m.paramsC[k][0]), float(m.paramsC[k][1]), 0.0f);
      images.emplace_back(float(p[0]), float(p[1]));
    }
    if (objectPoints) objectPoints->push_back(objects);
    if (imagePoints) imagePoints->push_back(images);
  }
}

}  // namespace

// The prediction is OpenCV's projectPoints with the same five coefficients.
TEST(CameraCalibrationModel, PredictionMatchesOpenCV) {
  SLMOMCameraCalibrationLH m;
  const std::vector<double> pose = modelPoseBlock(0.3, -0.4, 0.2, -0.1, 0.05, 0.6);
  // The pose block and the Matx33d constructor are both row-major, so the nine values go over in
  // order. projectPoints wants a rotation vector, hence the Rodrigues step.
  const cv::Matx33d R(pose[0], pose[1], pose[2], pose[3], pose[4], pose[5], pose[6], pose[7], pose[8]);
  cv::Vec3d rvec;
  cv::Rodrigues(R, rvec);
  const cv::Vec3d tvec(pose[9], pose[10], pose[11]);
  const cv::Matx33d K(kCamera[0], 0, kCamera[2], 0, kCamera[1], kCamera[3], 0, 0, 1);
  const std::vector<double> dist{kCamera[4], kCamera[5], kCamera[6], kCamera[7], kCamera[8]};
  // The last point lies off the board plane, so the third column of the rotation is tested too.
  for (const auto& P : std::vector<cv::Point3d>{{0, 0, 0}, {0.2, 0.1, 0}, {0.25, -0.1, 0.02}}) {
    std::vector<cv::Point2d> projected;
    cv::projectPoints(std::vector<cv::Point3d>{P}, rvec, tvec, K, dist, projected);
    const double point[3] = {P.x, P.y, P.z};
    double p[2];
    m.computePrediction(kCamera.data(), pose.data(), p, point, nullptr);
    EXPECT_NEAR(p[0], projected[0].x, 1e-9);
    EXPECT_NEAR(p[1], projected[0].y, 1e-9);
  }
}

// The Jacobians of both models against central differences of the
// prediction through the models' own increment rules.
TEST(CameraCalibrationModel, JacobiansMatchNumericDerivatives) {
  SLMOMCameraCalibrationLH full;
  SLMOMCameraCalibrationLH_NoDist noDist;
  const std::vector<double> pose = modelPoseBlock(0.3, -0.4, 0.2, -0.1, 0.05, 0.6);
  const double P[3] = {0.21, 0.12, 0.0};
  for (SparseLMOptimizerModelBase* m : {static_cast<SparseLMOptimizerModelBase*>(&full),
                                        static_cast<SparseLMOptimizerModelBase*>(&noDist)}) {
    const unsigned D = m->dimA;
    // Both Jacobians are row-major with two rows, x then y: 2 x D for the camera and 2 x 6 for the
    // pose. D is 9 with distortion and 4 without.
    std::vector<double> JA(2 * D), JB(12);
    m->computeJacobians(kCamera.data(), pose.data(), JA.data(), JB.data(), P, nullptr);
    for (unsigned i = 0; i < D + 6; ++i) {
      // Focal lengths and principal point are in the hundreds, where a step of 1e-7 would lose too
      // many digits in the difference; the small distortion and pose values need the finer step.
      const double h = i < D ? (i < 4 ? 1e-4 : 1e-7) : 1e-7;
      std::vector<double> increment(i < D ? D : 6, 0.0);
      const auto evaluate = [&](double s) {
        // Each evaluation moves fresh copies, so steps don't add up. Columns below D change the
        // camera and the rest the pose: with D = 9, i = 11 is pose increment 2.
        std::vector<double> a = kCamera, b = pose;
        increment.assign(increment.size(), 0.0);
        increment[i < D ? i : i - D] = s * h;
        if (i < D)
          m->updateParametersA(increment.data(), a.data());
        else
          m->updateParametersB(increment.data(), b.data());
        std::array<double, 2> p{};
        m->computePrediction(a.data(), b.data(), p.data(), P, nullptr);
        return p;
      };
      const auto plus = evaluate(1.0), minus = evaluate(-1.0);
      for (int r = 0; r < 2; ++r) {
        const double numeric = (plus[std::size_t(r)] - minus[std::size_t(r)]) / (2 * h);
        const double analytic = i < D ? JA[r * D + i] : JB[std::size_t(r * 6) + (i - D)];
        // The tolerance is relative for derivatives above 1 and an absolute 1e-5 below that.
        EXPECT_NEAR(analytic, numeric, 1e-5 * std::max(1.0, std::fabs(numeric))) << "dimA " << D << " column " << i
                                                                                  << " row " << r;
      }
    }
  }
}

// Increments, damping and parameter norms.
TEST(CameraCalibrationModel, IncrementsDampingAndNorms) {
  SLMOMCameraCalibrationLH m;
  std::vector<double> pose = modelPoseBlock(0.3, -0.4, 0.2, -0.1, 0.05, 0.6);
  const std::vector<double> before = pose;
  const double step[6] = {0, 0, 0, 1, 2, 3};
  m.updateParametersB(step, pose.data());
  // A zero rotation increment must leave the matrix bit for bit as it was, hence the exact
  // comparison.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pose[std::size_t(i)], before[std::size_t(i)]);
  EXPECT_DOUBLE_EQ(pose[9], before[9] + 1);
  EXPECT_DOUBLE_EQ(pose[10], before[10] + 2);
  EXPECT_DOUBLE_EQ(pose[11], before[11] + 3);

  m.paramsB = {modelPoseBlock(0.1, 0, 0, 0, 0, 0), modelPoseBlock(0, 2.0, 0, 0, 0, 0)};
  m.paramsA = {kCamera};
  double NA = 0, NB = 0;
  m.computeParameterNorms(NA, NB);
  EXPECT_EQ(NB, 4.934802532196045);
  // The camera norm is the sum of squares over all nine values, without a root.
  double squares = 0;
  for (double v : kCamera) squares += v * v;
  EXPECT_DOUBLE_EQ(NA, squares);

  // Five different weights show which one each diagonal entry received: with factor 0.5, weights 1
  // to 5 give 0.5, 1, 1.5, 2 and 2.5.
  m.dampingWeightFocal = 1;
  m.dampingWeightPrincipalPoint = 2;
  m.dampingWeightDistortion = 3;
  m.dampingWeightRotation = 4;
  m.dampingWeightTranslation = 5;
  std::vector<DynamicMatrix> U{DynamicMatrix(9, 9)}, V{DynamicMatrix(6, 6), DynamicMatrix(6, 6)};
  EXPECT_TRUE(m.addDamping(U, V, 0.5));
  const double u[9] = {0.5, 0.5, 1, 1, 1.5, 1.5, 1.5, 1.5, 1.5};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(U[0](i, i), u[i]);
  for (const auto& v : V)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v(i, i), i < 3 ? 2.0 : 2.5);
  EXPECT_EQ(U[0](0, 1), 0.0);

  SLMOMCameraCalibrationLH_NoDist n;
  std::vector<double> a = kCamera;
  // Only four increments exist here; entries 4 to 8, the distortion, must stay untouched.
  const double da[4] = {1, 2, 3, 4};
  n.updateParametersA(da, a.data());
  EXPECT_EQ(a[0], kCamera[0] + 1);
  EXPECT_EQ(a[3], kCamera[3] + 4);
  for (std::size_t i = 4; i < 9; ++i) EXPECT_EQ(a[i], kCamera[i]);
  std::vector<DynamicMatrix> U4{DynamicMatrix(4, 4)}, V6{DynamicMatrix(6, 6)};
  EXPECT_TRUE(n.addDamping(U4, V6, 0.25));
  EXPECT_EQ(U4[0](3, 3), 0.25);
  EXPECT_EQ(V6[0](5, 5), 0.25);
}

// Calibrating 12 noisy views in line-search mode (as the calibration does)
// reaches the minimum OpenCV's calibrateCamera reaches on the same corners;
// the no-distortion model keeps the coefficients it was given.
TEST(CameraCalibrationModel, CalibrationAgreesWithOpenCV) {
  SLMOMCameraCalibrationLH m;
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<std::vector<cv::Point2f>> images;
  fillScene(m, 12, 0.3, {760, 760, 330, 245, 0, 0, 0, 0, 0}, &objects, &images);
  SparseLMOptimizer o;
  o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
  o.robustEstimator->useExactHessian = false;
  o.InitDampFac = 0.0;
  o.MaxLMIter = 200;
  // A tight stopping threshold lets the run get close enough to the minimum for the narrow
  // comparisons with OpenCV below.
  o.MinErrDiff = 1e-12;
  o.model = &m;
  const int status = o.LMOptimize();
  ASSERT_TRUE(status >= 1 && status <= 3) << status;

  cv::Mat K, dist;
  std::vector<cv::Mat> rvecs, tvecs;
  // With flags 0 OpenCV estimates its own start values, so the two solvers reach the minimum from
  // different places.
  const double rms = cv::calibrateCamera(objects, images, cv::Size(640, 480), K, dist, rvecs, tvecs, 0,
                                         cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 200, 1e-12));
  const auto& A = m.paramsA[0];
  std::cout << "ours fx " << A[0] << " fy " << A[1] << " cx " << A[2] << " cy " << A[3] << " k1 " << A[4]
            << "; OpenCV fx " << K.at<double>(0, 0) << " fy " << K.at<double>(1, 1) << " cx " << K.at<double>(0, 2)
            << " cy " << K.at<double>(1, 2) << " k1 " << dist.at<double>(0) << "; rms ours "
            << std::sqrt(o.meanError) << " OpenCV " << rms << std::endl;
  EXPECT_NEAR(A[0], K.at<double>(0, 0), 0.05);
  EXPECT_NEAR(A[1], K.at<double>(1, 1), 0.05);
  EXPECT_NEAR(A[2], K.at<double>(0, 2), 0.05);
  EXPECT_NEAR(A[3], K.at<double>(1, 2), 0.05);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(A[std::size_t(4 + i)], dist.at<double>(i), 2e-4) << i;
  // meanError is a mean of squares, so its root is what compares with OpenCV's RMS.
  EXPECT_NEAR(std::sqrt(o.meanError), rms, 1e-4);
  // The truth gets a wider tolerance than OpenCV's result: the 0.3 px noise shifts the minimum
  // itself, and both solvers share that shift.
  EXPECT_NEAR(A[0], kCamera[0], 3.0);

  SLMOMCameraCalibrationLH_NoDist n;
  // The fixed coefficients differ from those in kCamera, so the focal length may settle away from
  // 800; hence the tolerance of 30 at the end.
  fillScene(n, 12, 0.3, {760, 760, 330, 245, -0.2, 0.05, 0, 0, 0});
  SparseLMOptimizer o2;
  o2.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
  o2.InitDampFac = 0.0;
  o2.model = &n;
  const int status2 = o2.LMOptimize();
  EXPECT_TRUE(status2 >= 1 && status2 <= 3) << status2;
  EXPECT_EQ(n.paramsA[0][4], -0.2);
  EXPECT_EQ(n.paramsA[0][5], 0.05);
  EXPECT_NEAR(n.paramsA[0][0], kCamera[0], 30.0);
}
