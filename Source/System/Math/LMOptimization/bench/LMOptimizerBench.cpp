// 6-DoF pose refinement on 100 correspondences: LMOptimizer2<6, 2> with the
// pinhole functions against cv::solvePnPRefineLM from the same start, both
// limited to 20 iterations with comparable convergence thresholds.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <random>
#include <vector>

#include "LMOptimization/KRVLMOptimizer2.h"
#include "LMOptimization/KRVProjectionModelFunctions.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "Math/KRVRotationFunctions.h"

using namespace KRV;
namespace PM = KRV::ProjectionModel;

namespace {

// The shared problem: 100 points in a cube of half-width 1, seen from about 4 units away so that
// all have positive depth, with Gaussian pixel noise of 0.3. The fixed seed repeats the same
// random sequence in each run, and the start pose is set off from the one that generated the
// pixels.
struct Scene {
  std::vector<cv::Point3d> points;
  std::vector<cv::Point2d> pixels;
  double intrinsics[4] = {520, 515, 320, 240};
  cv::Vec3d startRotation{0.16, -0.12, 0.02};
  cv::Vec3d startTranslation{0.25, 0.05, 3.6};

  Scene() {
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(-1, 1);
    std::normal_distribution<double> noise(0, 0.3);
    const cv::Vec3d r(0.1, -0.2, 0.05), t(0.1, -0.05, 4.0);
    for (int i = 0; i < 100; ++i) points.emplace_back(u(rng), u(rng), u(rng));
    const cv::Matx33d K(intrinsics[0], 0, intrinsics[2], 0, intrinsics[1], intrinsics[3], 0, 0, 1);
    cv::projectPoints(points, r, t, K, cv::noArray(), pixels);
    for (auto& p : pixels) p += cv::Point2d(noise(rng), noise(rng));
  }
  cv::Matx33d K() const { return {intrinsics[0], 0, intrinsics[2], 0, intrinsics[1], intrinsics[3], 0, 0, 1}; }
};

// Built once on first use, so both benchmarks refine against identical data.
const Scene& scene() {
  static const Scene s;
  return s;
}

// Counts the pose updates through a wrapper, since the update function is the one step of the
// solve that the benchmark can hook into here.
int updateCalls = 0;
void countingPoseIncrement(const double* increment, double* values, void** data) {
  ++updateCalls;
  PM::applyPoseIncrement(increment, values, data);
}

void BM_PoseRefinement100(benchmark::State& state) {
  const Scene& s = scene();
  PseudoContiguousMemoryPool pool;
  // Exactly one block: three arrays of 12 for the pose (36), then 3 point and 2 pixel values for
  // each of the 100 correspondences, 536 doubles in total.
  pool.reset(36 + 100 * 5);
  double* values = pool.requestMemory(12);
  auto parameter =
      std::make_shared<OptimizationParameter>(0, 12, 6, values, pool.requestMemory(12), pool.requestMemory(12));
  parameter->setUpdateFunctions(countingPoseIncrement, PM::poseNormSquared);
  LMOptimizer2<6, 2> lm;
  lm.parameter = parameter;
  // Sized in full beforehand because each measurement is given the address of its own pair of
  // entries; growing the vector later could move them.
  std::vector<void*> data(200);
  for (int i = 0; i < 100; ++i) {
    double* point = pool.requestMemory(3);
    point[0] = s.points[i].x;
    point[1] = s.points[i].y;
    point[2] = s.points[i].z;
    double* pixel = pool.requestMemory(2);
    pixel[0] = s.pixels[i].x;
    pixel[1] = s.pixels[i].y;
    // The pinhole functions read the intrinsics from the first pointer and the point from the
    // second, so this order is fixed.
    data[2 * i] = const_cast<double*>(s.intrinsics);
    data[2 * i + 1] = point;
    OptimizationMeasurementT<2> m(parameter);
    m.addDataArray(&data[2 * i], 2);
    m.setCandidate(pixel, 1.0);
    m.setFunctions(PM::projectPinholeError, nullptr, PM::projectPinholeCombinedPose);
    lm.measurements.push_back(m);
  }
  LMOptimizerSettings settings;
  settings.maxLMIter = 20;
  settings.minErrDiff = 1e-10;
  const auto R0 = rotationMatrixFromRotationVector({s.startRotation[0], s.startRotation[1], s.startRotation[2]});
  int solves = 0;
  updateCalls = 0;
  double finalError = 0;
  for (auto _ : state) {
    // The solve refines these values in place, so each pass must restore the start pose or it
    // would begin at the previous solution.
    for (int i = 0; i < 9; ++i) values[i] = R0[i];
    for (int i = 0; i < 3; ++i) values[9 + i] = s.startTranslation[i];
    const LMOptimizerResult r = lm.LMOptimize(settings);
    finalError = r.error;
    ++solves;
    benchmark::DoNotOptimize(values);
  }
  // Average number of pose updates per solve.
  state.counters["iterations"] = double(updateCalls) / solves;
  state.counters["rms_px"] = std::sqrt(finalError / 2);
}
BENCHMARK(BM_PoseRefinement100);

void BM_PoseRefinement100_Reference(benchmark::State& state) {
  const Scene& s = scene();
  const cv::Matx33d K = s.K();
  const cv::TermCriteria criteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 20, 1e-10);
  cv::Mat rvec, tvec;
  for (auto _ : state) {
    // The refinement overwrites its pose arguments, hence a new copy for each pass.
    rvec = cv::Mat(s.startRotation).clone();
    tvec = cv::Mat(s.startTranslation).clone();
    cv::solvePnPRefineLM(s.points, s.pixels, K, cv::noArray(), rvec, tvec, criteria);
    benchmark::DoNotOptimize(rvec.data);
  }
  std::vector<cv::Point2d> reprojected;
  cv::projectPoints(s.points, rvec, tvec, K, cv::noArray(), reprojected);
  double sum = 0;
  for (int i = 0; i < 100; ++i) {
    const cv::Point2d d = reprojected[i] - s.pixels[i];
    sum += d.dot(d);
  }
  // 100 points with two residuals each make 200 terms, so this is the error per coordinate, not
  // per point.
  state.counters["rms_px"] = std::sqrt(sum / 200);
}
BENCHMARK(BM_PoseRefinement100_Reference);

}  // namespace
