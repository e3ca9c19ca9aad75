// One pose prediction from 80 KLT features over a 320 x 240 frame pair (a
// textured plane 0.3 m away, moved by (2.5, -1.75) px): our prediction
// (re-projection, tracking on the prepared feature templates, robust
// six-parameter solve) next to what a user would otherwise write with
// OpenCV: cv::calcOpticalFlowPyrLK over prepared pyramids, then
// cv::solvePnPRefineLM from the same prior. Same windows, levels and
// iteration limits for the tracking.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

#include "DataBases/Camera/KRVCamera.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTestImages.h"
#include "ModelTracker/KRVKLTPredictor.h"

using namespace KRV;
using Vector3 = OXM::Math::VectorF<double, 3>;

namespace {

// Intrinsics in pixels and plane depth in metres. One pixel on the plane spans 0.3 / 364.8 =
// 0.00082 m, so the 2.5 px shift is about 0.00206 m.
constexpr double kFocal = 364.8, kCx = 159.5, kCy = 119.5, kDepth = 0.3;

// Input shared by both benchmarks. corners and modelPoints run in parallel: entry i of one is the
// same feature as entry i of the other, and the reference pairs them by that index.
struct Scene {
  cv::Mat a, b;
  std::vector<cv::Point2f> corners;
  std::vector<cv::Point3d> modelPoints;
  IntrinsicData intrinsics{Resolution(320, 240), IntrinsicData::Matrix3(kFocal, 0, kCx, 0, kFocal, kCy, 0, 0, 1)};
  EuclideanTransform prior{Vector3(0.0, 0.0, kDepth), OXM::Math::QuaternionT<double>(), true};

  Scene() {
    const Testing::SupersampledTexture texture(320, 240, 8, 17);
    a = texture.frame(0.0, 0.0);
    b = texture.frame(2.5, -1.75);
    cv::goodFeaturesToTrack(a, corners, 80, 0.01, 12, cv::noArray(), 9);
    // Keep the 21 x 21 windows inside both frames.
    std::vector<cv::Point2f> inside;
    // A 21 x 21 window reaches 10 pixels from its centre. A corner just beyond x = 16 that moves
    // 2.5 px left still starts its window near 3.5, inside the image.
    for (const cv::Point2f& p : corners)
      if (p.x > 16 && p.y > 16 && p.x < 304 && p.y < 224) inside.push_back(p);
    corners = inside;
    // Inverts the pinhole projection on the plane z = 0, so the prior pose projects each point
    // back onto its corner. For x = 200 this gives (200 - 159.5) * 0.3 / 364.8 = 0.0333 m. It has
    // to run after the filter, or the indices would no longer match.
    for (const cv::Point2f& p : corners)
      modelPoints.emplace_back((p.x - kCx) * kDepth / kFocal, (p.y - kCy) * kDepth / kFocal, 0.0);
  }
};

const Scene& scene() {
  // Built on the first call, before either timing loop, so rendering and corner detection are not
  // measured.
  static const Scene s;
  return s;
}

void BM_KLTPrediction(benchmark::State& state) {
  cv::setNumThreads(1);
  const Scene& s = scene();
  const auto first = std::make_shared<ImagePyramid>(Testing::greyFromMat(s.a), 5, 5, 1);
  const auto second = std::make_shared<ImagePyramid>(Testing::greyFromMat(s.b), 5, 5, 1);
  auto model = std::make_shared<KLTModel>();
  std::vector<std::array<double, 3>> points;
  for (const cv::Point3d& p : s.modelPoints) points.push_back({p.x, p.y, p.z});
  Camera camera(s.intrinsics, s.prior);
  model->seedFromModelPoints(points, *first, camera);
  KLTReacquiringTracker trackers;
  const std::vector<KLTCameraInput> cameras{{second, s.intrinsics, EuclideanTransform::identity(), model}};
  const SimilarityTransform prior(s.prior, 1.0);
  double shift = 0.0;
  for (auto _ : state) {
    // Each iteration passes the same prior instead of the previous result, so the solve is asked
    // for the full shift every time.
    const SimilarityTransform predicted = KLTPredictor::estimatePose(trackers, cameras, prior, 0, std::nullopt, 5.0);
    // Converts the sideways translation from metres to pixels at the plane's depth: 0.00206 *
    // 364.8 / 0.3 is about 2.5.
    shift = predicted.getTranslation()[0] * kFocal / kDepth;
    benchmark::DoNotOptimize(shift);
  }
  state.counters["features"] = double(model->getTrackedThreeDCorrespondences().size());
  state.counters["shift_x_px"] = shift;
}
BENCHMARK(BM_KLTPrediction)->Unit(benchmark::kMicrosecond);

void BM_KLTPrediction_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const Scene& s = scene();
  const cv::Size window(21, 21);
  std::vector<cv::Mat> pyramidA, pyramidB;
  // Maximum level 4 means up to five levels, 0 to 4. The derivatives are computed here too,
  // outside the timed loop.
  cv::buildOpticalFlowPyramid(s.a, pyramidA, window, 4, true);
  cv::buildOpticalFlowPyramid(s.b, pyramidB, window, 4, true);
  const cv::Matx33d K(kFocal, 0, kCx, 0, kFocal, kCy, 0, 0, 1);
  const cv::TermCriteria flowStop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 8, 0.03);
  const cv::TermCriteria poseStop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 60, 1e-9);
  std::vector<cv::Point2f> moved;
  std::vector<uchar> status;
  std::vector<float> error;
  std::vector<cv::Point3d> objects;
  std::vector<cv::Point2d> images;
  double shift = 0.0, features = 0.0;
  for (auto _ : state) {
    cv::calcOpticalFlowPyrLK(pyramidA, pyramidB, s.corners, moved, status, error, window, 4, flowStop, 0, 1e-4);
    objects.clear();
    images.clear();
    // Lost features are skipped in both lists at once, which keeps each object point next to its
    // image point.
    for (std::size_t i = 0; i < moved.size(); ++i)
      if (status[i]) {
        objects.push_back(s.modelPoints[i]);
        images.emplace_back(moved[i].x, moved[i].y);
      }
    // solvePnPRefineLM overwrites rvec and tvec with its result. Without resetting them to the
    // prior, later iterations would start from the solved pose and have almost nothing left to
    // refine.
    cv::Mat rvec = cv::Mat::zeros(3, 1, CV_64F);
    cv::Mat tvec = (cv::Mat_<double>(3, 1) << 0.0, 0.0, kDepth);
    cv::solvePnPRefineLM(objects, images, K, cv::noArray(), rvec, tvec, poseStop);
    shift = tvec.at<double>(0) * kFocal / kDepth;
    features = double(objects.size());
    benchmark::DoNotOptimize(shift);
  }
  state.counters["features"] = features;
  state.counters["shift_x_px"] = shift;
}
BENCHMARK(BM_KLTPrediction_Reference)->Unit(benchmark::kMicrosecond);

}  // namespace
