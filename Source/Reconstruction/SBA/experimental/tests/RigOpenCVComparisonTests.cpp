// The three-camera rig with lens distortion calibrated jointly, next to
// OpenCV on the same corners: calibrateCamera per camera, then
// stereoCalibrate with the intrinsics as guess for the pairs (0, 1) and
// (0, 2). Both are printed against the truth; OpenCV is a yardstick only, so
// only loose bounds are checked on it. 12 board poses by default
// (KW_RIG_POSES sets another count, 30 for the full scene).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"
#include "experimental/KRVSLMOM2StereoCalibration.h"
#include "MarkerBATestScene.h"
#include "RigOpenCVCorners.h"
#include "RigTestScene.h"

using namespace KRV;
using namespace MarkerBATest;
using namespace RigTest;

namespace {

int poseCount() {
  const char* value = std::getenv("KW_RIG_POSES");
  // atoi gives 0 for text that is no number, so an unset, unreadable, zero or negative value falls
  // back to 12.
  const int count = value ? std::atoi(value) : 0;
  return count > 0 ? count : 12;
}

cv::Matx33d rotationOf(const EuclideanTransform& T) {
  const auto R = T.getRotationMatrix();
  cv::Matx33d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = R(r, c);
  return m;
}

double angleBetween(const cv::Matx33d& a, const cv::Matx33d& b) {
  // The relative rotation is the identity when both agree; the clamp keeps acos defined when
  // rounding lifts the cosine above 1.
  const cv::Matx33d d = a.t() * b;
  return std::acos(std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
}

}  // namespace

TEST(StereoCalibration, SideBySideWithOpenCV) {
  RigScene s(3, poseCount());
  SLMOM2StereoCalibration model;
  model.setSFHData(s.histories, false);
  model.DampFacRatio = 3.0;
  model.DampFacIncr = 2.0;
  model.MaxFailureCnt = 15;
  model.Verbose = false;
  model.robustifier = std::shared_ptr<MEstimator<2>>(MEstimator<2>::makeEstimator(0));
  model.robustifier->useExactHessian = false;
  const int32_t code = model.LMOptimize();
  ASSERT_TRUE(code == 1 || code == 2 || code == 3) << code;
  std::printf("ours: RMS %.4f px\n", std::sqrt(model.finalMeanError));

  std::vector<std::vector<std::vector<cv::Point3f>>> objects(3);
  std::vector<std::vector<std::vector<cv::Point2f>>> images(3);
  std::vector<cv::Mat> K(3), D(3);
  for (std::size_t c = 0; c < 3; ++c) {
    cornersOf(*s.histories[c], objects[c], images[c]);
    // These are the nominal intrinsics the rig's frame cameras also carry. The guess flag makes
    // OpenCV start from them, so both calibrations begin at the same values.
    K[c] = (cv::Mat_<double>(3, 3) << 600, 0, 320, 0, 600, 240, 0, 0, 1);
    // OpenCV orders the five as k1, k2, p1, p2, k3. The rig's lenses have no k3 term, so its true
    // value is 0.
    D[c] = cv::Mat::zeros(5, 1, CV_64F);
    std::vector<cv::Mat> rvecs, tvecs;
    const double rms = cv::calibrateCamera(objects[c], images[c], cv::Size(640, 480), K[c], D[c], rvecs, tvecs,
                                           cv::CALIB_USE_INTRINSIC_GUESS);
    std::printf("OpenCV calibrateCamera %zu: RMS %.4f px, fx %+.3f px\n", c, rms,
                K[c].at<double>(0, 0) - s.lenses[c].fx);
  }
  for (std::size_t c = 1; c < 3; ++c) {
    // The leading values form the pose that toExtrinsic reads; index 12 is compared with the true
    // fx in the printout below.
    const double* v = model.firstGroup[c]->getValuesConst();
    const EuclideanTransform ours = PoseParameters::toExtrinsic(v);
    const cv::Matx33d trueR = rotationOf(s.X[c]);
    const cv::Vec3d trueT(s.X[c].getTranslation()[0], s.X[c].getTranslation()[1], s.X[c].getTranslation()[2]);
    const cv::Vec3d ourT(ours.getTranslation()[0], ours.getTranslation()[1], ours.getTranslation()[2]);
    const double ourDeg = angleBetween(rotationOf(ours), trueR), ourMm = 1000.0 * cv::norm(ourT - trueT);

    // R and T take points from camera 0 to camera c, the same direction as s.X[c], so they compare
    // with the truth without inversion.
    cv::Mat R, T, E, F;
    // Copying a cv::Mat shares its pixels and stereoCalibrate writes refined intrinsics back.
    // Without the clones, pair (0, 2) would start from camera 0 as pair (0, 1) left it.
    cv::Mat K0 = K[0].clone(), D0 = D[0].clone(), Kc = K[c].clone(), Dc = D[c].clone();
    // The board points of camera 0 serve both views. That needs equal frames and corner order in
    // both histories, which holds because every rig camera sees the full board in every pose.
    // Passing the guess flag alone also replaces the default that would hold the intrinsics fixed.
    const double rms = cv::stereoCalibrate(objects[0], images[0], images[c], K0, D0, Kc, Dc, cv::Size(640, 480), R, T,
                                           E, F, cv::CALIB_USE_INTRINSIC_GUESS);
    const cv::Matx33d cvR(R);
    const cv::Vec3d cvT(T);
    const double cvDeg = angleBetween(cvR, trueR), cvMm = 1000.0 * cv::norm(cvT - trueT);
    std::printf("camera %zu: ours %.3f deg, %.2f mm, fx %+.3f px; OpenCV stereoCalibrate RMS %.4f px, %.3f deg, "
                "%.2f mm, fx %+.3f px\n",
                c, ourDeg, ourMm, v[12] - s.lenses[c].fx, rms, cvDeg, cvMm, Kc.at<double>(0, 0) - s.lenses[c].fx);
    // The rig is in metres, hence the factor 1000 above. Camera 1 sits about 200 mm from camera 0,
    // so 5 mm is 2.5 percent of that distance.
    EXPECT_LT(ourDeg, 0.5) << c;
    EXPECT_LT(ourMm, 5.0) << c;
    // The yardstick itself must have found the rig.
    EXPECT_LT(cvDeg, 2.0) << c;
    EXPECT_LT(cvMm, 20.0) << c;
  }
}
