// The three-camera rig calibration (intrinsics with distortion and relative
// poses, 30 board poses of 88 corners, 0.2 px noise) by the sparse optimiser
// with line search and the action's settings, next to Ceres with its dense
// Schur solver on the same residuals from the same starts (read from the
// model after its set-up), the board poses eliminated first, one thread;
// and OpenCV's chain on the same corners (calibrateCamera per camera, then
// stereoCalibrate with the intrinsics as guess for the pairs (0, 1) and
// (0, 2)).
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>

#include "KwBenchBrief.h"
#include "RigCeresReference.h"
#include "../tests/RigOpenCVCorners.h"
#include "../tests/RigTestScene.h"

using namespace KRV;

namespace {

const RigTest::RigScene& scene() {
  static const RigTest::RigScene s(3, kw::benchSize(30, 8));
  return s;
}

void BM_StereoCalibration(benchmark::State& state) {
  for (auto _ : state) {
    SLMOM2StereoCalibration model;
    model.setSFHData(scene().histories, false);
    RigBench::configureOptimiser(model);
    const int32_t code = model.LMOptimize();
    if (code < 1 || code > 3) {
      state.SkipWithError("the optimiser did not converge");
      break;
    }
    state.counters["meanError"] = model.finalMeanError;
  }
}

void BM_StereoCalibration_Reference(benchmark::State& state) {
  SLMOM2StereoCalibration model;
  model.setSFHData(scene().histories, false);
  const RigBench::RigStart start(model);
  for (auto _ : state) {
    ceres::Solver::Summary summary;
    RigBench::RigSolution solution;
    if (!RigBench::solveWithCeres(model, start, summary, solution)) {
      state.SkipWithError(summary.message.c_str());
      break;
    }
    state.counters["iterations"] = double(summary.num_successful_steps + summary.num_unsuccessful_steps);
    state.counters["meanError"] = 2.0 * summary.final_cost / double(model.measurements.size());
  }
}

void BM_StereoCalibration_OpenCV(benchmark::State& state) {
  cv::setNumThreads(1);
  const std::size_t cameras = scene().histories.size();
  std::vector<std::vector<std::vector<cv::Point3f>>> objects(cameras);
  std::vector<std::vector<std::vector<cv::Point2f>>> images(cameras);
  for (std::size_t c = 0; c < cameras; ++c) RigTest::cornersOf(*scene().histories[c], objects[c], images[c]);
  for (auto _ : state) {
    std::vector<cv::Mat> K(cameras), D(cameras);
    double rms = 0;
    for (std::size_t c = 0; c < cameras; ++c) {
      K[c] = (cv::Mat_<double>(3, 3) << 600, 0, 320, 0, 600, 240, 0, 0, 1);
      D[c] = cv::Mat::zeros(5, 1, CV_64F);
      std::vector<cv::Mat> rvecs, tvecs;
      rms = cv::calibrateCamera(objects[c], images[c], cv::Size(640, 480), K[c], D[c], rvecs, tvecs,
                                cv::CALIB_USE_INTRINSIC_GUESS);
    }
    for (std::size_t c = 1; c < cameras; ++c) {
      cv::Mat R, T, E, F;
      rms = cv::stereoCalibrate(objects[0], images[0], images[c], K[0], D[0], K[c], D[c], cv::Size(640, 480), R, T, E,
                                F, cv::CALIB_USE_INTRINSIC_GUESS);
    }
    state.counters["lastRMS"] = rms;
  }
}

}  // namespace

BENCHMARK(BM_StereoCalibration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoCalibration_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoCalibration_OpenCV)->Unit(benchmark::kMillisecond);
