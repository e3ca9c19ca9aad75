// One injected 1080p frame through the preprocessing (undistortion, the
// tracking-size reduction and the intrinsics bookkeeping) against the bare
// OpenCV calls it wraps: cv::remap with cached tables and cv::resize. The
// reduction is nearest neighbour in both, which OpenCV may run on threads.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "DataBases/KRVImageCvMat.h"
#include "Devices/Preprocessing/KRVImagePreprocessing.h"

using namespace KRV;

namespace {

// The fixed generator seed gives both benchmarks the same pixels in every run.
std::shared_ptr<ImageRGBA> randomFrame() {
  std::mt19937 rng(2);
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(1920, 1080);
  auto* bytes = reinterpret_cast<uint8_t*>(image->getPixels());
  for (std::size_t i = 0; i < image->getPixelCount() * 4; ++i) bytes[i] = static_cast<uint8_t>(rng());
  return image;
}

// In pixels the focal lengths are 0.8 * 1920 = 1536 and 1.4 * 1080 = 1512.
IntrinsicData lens() {
  IntrinsicData k(Resolution(1920, 1080), 0.8, 1.4, 0.5, 0.5, 0.0);
  k.setDistortionParameters(LensDistortionPerspective(-0.2, 0.05, 0.001, 0.0, 0.0, 0.0, 0.0, 0.0));
  return k;
}

void BM_ImagePreprocessing(benchmark::State& state) {
  DeviceConfig::PreprocessingConfig config;
  config.undistort = true;
  config.calibration = lens();
  config.source = DeviceConfig::CalibrationSource::Configuration;
  ImagePreprocessing preprocessing(config, DeviceConfig::CommonData{}, true);
  // Set once outside the loop, so creating and handing over the frame is not timed. The frame has
  // the calibration's size, so no adaptation is timed either.
  preprocessing.setInputImage(randomFrame());
  for (auto _ : state) {
    preprocessing.process(1.0);
    // Uses a result so that the compiler cannot discard the work as unused.
    benchmark::DoNotOptimize(preprocessing.getImage()->getWidth());
  }
}

void BM_ImagePreprocessing_Reference(benchmark::State& state) {
  const std::shared_ptr<ImageRGBA> frame = randomFrame();
  const cv::Mat in = imageToCvMat(*frame);
  const IntrinsicData k = lens();
  const cv::Matx33d K(k.getFx(), 0, k.getCx(), 0, k.getFy(), k.getCy(), 0, 0, 1);
  // Repeats the coefficients of `lens` by hand; a change there must be made here too, or the two
  // benchmarks undistort differently.
  const cv::Mat d = (cv::Mat_<double>(5, 1) << -0.2, 0.05, 0.001, 0.0, 0.0);
  cv::Mat m1, m2, undistorted, reduced;
  // Built before the loop, so only the remapping and the reduction are measured.
  cv::initUndistortRectifyMap(K, d, cv::Matx33d::eye(), K, in.size(), CV_16SC2, m1, m2);
  for (auto _ : state) {
    cv::remap(in, undistorted, m1, m2, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    // The size `trackingSize` yields for this frame with default common data: 1080 * 640 / 1920 =
    // 360.
    cv::resize(undistorted, reduced, cv::Size(640, 360), 0.0, 0.0, cv::INTER_NEAREST);
    benchmark::DoNotOptimize(reduced.data);
  }
}

}  // namespace

BENCHMARK(BM_ImagePreprocessing);
BENCHMARK(BM_ImagePreprocessing_Reference);
