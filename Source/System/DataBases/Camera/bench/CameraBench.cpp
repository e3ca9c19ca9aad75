// The lens model against OpenCV's projectPoints / undistortPoints with the
// same eight coefficients (1000 normalised points), and pose products against
// Eigen's isometries.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVLensDistortionPerspective.h"

using namespace KRV;

namespace {

// Shared by both sides of the comparison: coefficients() reads its values from here, so a change
// reaches the OpenCV runs too.
const LensDistortionPerspective kLens(-0.28, 0.09, 0.0012, -0.0007, -0.012, 0.05, -0.01, 0.002);

// Points on a line through the image plane, from (-0.4, 0.3) to (0.3992, -0.2994). With z = 1, x
// and y are already the normalised coordinates that distort expects.
std::vector<cv::Point3d> points() {
  std::vector<cv::Point3d> p;
  for (int i = 0; i < 1000; ++i) p.emplace_back(-0.4 + 0.0008 * i, 0.3 - 0.0006 * i, 1.0);
  return p;
}

// The order k1, k2, p1, p2, k3 to k6 is the one OpenCV requires for eight coefficients.
cv::Mat coefficients() {
  return (cv::Mat_<double>(1, 8) << kLens.getK1(), kLens.getK2(), kLens.getP1(), kLens.getP2(), kLens.getK3(),
          kLens.getK4(), kLens.getK5(), kLens.getK6());
}

// One iteration handles all 1000 points, here and in the reference, so the reported times compare
// directly.
void BM_Distort(benchmark::State& state) {
  const auto p = points();
  for (auto _ : state)
    for (const auto& q : p) benchmark::DoNotOptimize(kLens.distort(q.x, q.y));
}
BENCHMARK(BM_Distort);

void BM_Distort_Reference(benchmark::State& state) {
  const auto p = points();
  const cv::Mat K = cv::Mat::eye(3, 3, CV_64F), d = coefficients();
  std::vector<cv::Point2d> out;
  for (auto _ : state) {
    // Zero rotation and translation with an identity camera matrix leave only the distortion to be
    // computed.
    cv::projectPoints(p, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, d, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Distort_Reference);

void BM_Undistort(benchmark::State& state) {
  std::vector<std::pair<double, double>> distorted;
  // The input is distorted outside the timed loop, so only the inversion is measured.
  for (const auto& q : points()) distorted.push_back(kLens.distort(q.x, q.y));
  for (auto _ : state)
    for (const auto& [x, y] : distorted) benchmark::DoNotOptimize(kLens.undistort(x, y));
}
BENCHMARK(BM_Undistort);

void BM_Undistort_Reference(benchmark::State& state) {
  const cv::Mat K = cv::Mat::eye(3, 3, CV_64F), d = coefficients();
  std::vector<cv::Point2d> distorted, out;
  cv::projectPoints(points(), cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, d, distorted);
  for (auto _ : state) {
    // Stops after 11 iterations or at an error of 1e-8. Without a new projection matrix the
    // results stay in normalised coordinates.
    cv::undistortPoints(distorted, out, K, d, cv::noArray(), cv::noArray(),
                        cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 11, 1e-8));
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Undistort_Reference);

void BM_PoseProduct(benchmark::State& state) {
  const ExtrinsicData a(OXM::Math::VectorF<double, 3>(1, 2, 3), OXM::Math::QuaternionT<double>(0.9, 0.1, 0.3, 0.3));
  const ExtrinsicData b(OXM::Math::VectorF<double, 3>(-1, 0, 2), OXM::Math::QuaternionT<double>(0.8, 0.2, 0.5, 0.2));
  ExtrinsicData c = a;
  for (auto _ : state) {
    // Reset each time, as the product would otherwise accumulate; the copy is therefore part of
    // the measured time.
    c = a;
    c *= b;
    benchmark::DoNotOptimize(c.getT());
  }
}
BENCHMARK(BM_PoseProduct);

void BM_PoseProduct_Reference(benchmark::State& state) {
  Eigen::Isometry3d a = Eigen::Translation3d(1, 2, 3) * Eigen::Quaterniond(0.9, 0.1, 0.3, 0.3).normalized();
  // An isometry needs a unit quaternion. The squares here add up to 0.97, so normalising does
  // change it, while those of a add up to 1.
  Eigen::Isometry3d b = Eigen::Translation3d(-1, 0, 2) * Eigen::Quaterniond(0.8, 0.2, 0.5, 0.2).normalized();
  Eigen::Isometry3d c;
  for (auto _ : state) {
    c = a * b;
    // Eigen's product is a matrix, so this conversion adds the cost of obtaining the rotation as a
    // quaternion.
    Eigen::Quaterniond q(c.rotation());
    benchmark::DoNotOptimize(q);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_PoseProduct_Reference);

void BM_TransformPoint(benchmark::State& state) {
  const ExtrinsicData a(OXM::Math::VectorF<double, 3>(1, 2, 3), OXM::Math::QuaternionT<double>(0.9, 0.1, 0.3, 0.3));
  // Called ahead of the loop with its result unused, so that any work done on a first call stays
  // out of the timing.
  a.getRotationMatrix();
  OXM::Math::VectorF<double, 3> p(0.1, 0.2, 0.3);
  for (auto _ : state) {
    // Each result is the next input, so the steps depend on one another and cannot overlap freely.
    // The reference below is chained in the same way.
    p = a * p;
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_TransformPoint);

void BM_TransformPoint_Reference(benchmark::State& state) {
  Eigen::Isometry3d a = Eigen::Translation3d(1, 2, 3) * Eigen::Quaterniond(0.9, 0.1, 0.3, 0.3).normalized();
  Eigen::Vector3d p(0.1, 0.2, 0.3);
  for (auto _ : state) {
    p = a * p;
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_TransformPoint_Reference);

}  // namespace
