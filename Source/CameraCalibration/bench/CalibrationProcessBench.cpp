// The whole synchronous calibration process (robust run with distortion,
// screening, runs without and with distortion) on 20 views x 54 corners of a
// 1280 x 720 camera, against cv::calibrateCamera on the same observations
// from the same start values with five coefficients.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>

#include <cstdio>
#include <vector>

#include "../tests/CalibrationTestScene.h"
#include "CameraCalibration/KRVCalibrationProcess.h"
#include "SparseFrameHistory/KRVSFHContainerItem.h"
#include "SparseFrameHistory/KRVSFHFrame.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"

using namespace KRV;
using namespace KRV::CalibrationTesting;

namespace {

constexpr int kViews = 20;
const int32_t kFrameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
const int32_t kObservationClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();

struct Observations {
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<std::vector<cv::Point2f>> images;
};

Observations observationsOf(const Scene& s) {
  Observations o;
  for (auto f = s.sfh->framesBegin(kFrameClass); f != s.sfh->framesEnd(kFrameClass); ++f) {
    std::vector<cv::Point3f> object;
    std::vector<cv::Point2f> image;
    for (auto r = f->second.relationMap->begin(kObservationClass); r != f->second.relationMap->end(kObservationClass);
         ++r) {
      const auto& m = static_cast<const SFHHomgPointRelationFeature&>(*r->second.relationFeature);
      const int k = r->first;
      object.emplace_back(float(0.0285 * (k % 9)), float(0.0285 * (k / 9)), 0.0f);
      image.emplace_back(float(m.imagePoint.x()), float(m.imagePoint.y()));
    }
    o.objects.push_back(object);
    o.images.push_back(image);
  }
  return o;
}

void BM_CalibrationProcess(benchmark::State& state) {
  double rms = 0.0;
  for (auto _ : state) {
    // The process erases screened frames and writes its cameras into the
    // history: every iteration calibrates a fresh copy of the scene.
    state.PauseTiming();
    Scene s = makeScene(kViews, 0.1);
    CalibrationProcess process(36, true);
    state.ResumeTiming();
    process.triggerCalibration(s.start, s.sfh);
    const auto result = process.getCalibrationResult();
    if (!result) {
      state.SkipWithError("no calibration result");
      break;
    }
    rms = result->withDistortion.getCalibrationError();
  }
  state.counters["rms"] = rms;
}

void BM_CalibrationProcess_Reference(benchmark::State& state) {
  const Scene s = makeScene(kViews, 0.1);
  const Observations o = observationsOf(s);
  double rms = 0.0;
  for (auto _ : state) {
    cv::Mat K = (cv::Mat_<double>(3, 3) << s.start.getFx(), 0, s.start.getCx(), 0, s.start.getFy(), s.start.getCy(),
                 0, 0, 1);
    cv::Mat dist = cv::Mat::zeros(5, 1, CV_64F);
    std::vector<cv::Mat> rvecs, tvecs;
    rms = cv::calibrateCamera(o.objects, o.images, cv::Size(1280, 720), K, dist, rvecs, tvecs,
                              cv::CALIB_USE_INTRINSIC_GUESS);
  }
  state.counters["rms"] = rms;
}

}  // namespace

BENCHMARK(BM_CalibrationProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalibrationProcess_Reference)->Unit(benchmark::kMillisecond);
