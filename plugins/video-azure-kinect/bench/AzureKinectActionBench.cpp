// The depth camera's video source per frame on the simulated device (a
// 1280 x 720 NV12 colour frame and a 640 x 576 depth frame, kept decoded),
// against OpenCV's conversions alone on the same device buffers: what the
// action adds to them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "DataBases/KRVDataSet.h"
#include "KQVideoSourceAzureKinectAction.h"
#include "SimulatedFolders.h"

namespace {

namespace DC = KQ::DepthCamera;

const std::string& deviceFolder() {
  static const std::string folder = [] {
    KQTest::FolderOptions options;
    options.frames = 4;
    options.infrared = false;
    const std::string made = KQTest::writeDeviceFolder(options);
    setenv("KW_SIMULATED_DEPTH_CAMERAS", made.c_str(), 1);
    return made;
  }();
  return folder;
}

void BM_DepthCameraFrame(benchmark::State& state) {
  deviceFolder();
  KQ::VideoSourceAzureKinectAction action;
  KRV::ActionScope scope(std::make_shared<KRV::DataSet>(), nullptr);
  for (int i = 0; i < 4; ++i) action.apply(scope);  // every frame decoded once
  for (auto _ : state) benchmark::DoNotOptimize(action.apply(scope));
}
BENCHMARK(BM_DepthCameraFrame)->Unit(benchmark::kMillisecond);

void BM_DepthCameraFrame_Reference(benchmark::State& state) {
  deviceFolder();
  std::unique_ptr<DC::Device> device;
  if (DC::backend().open(0, &device) != DC::Succeeded) return state.SkipWithError("no simulated device");
  DC::Configuration configuration = DC::disableAllConfiguration();
  configuration.colourFormat = DC::FormatNv12;
  configuration.colourResolution = DC::Res720P;
  configuration.depthMode = DC::NfovUnbinned;
  device->startCameras(configuration);
  std::unique_ptr<DC::Capture> capture;
  device->capture(1000, &capture);
  std::unique_ptr<DC::Image> colour = capture->colourImage(), depth = capture->depthImage();
  const cv::Mat nv12(colour->height() * 3 / 2, colour->width(), CV_8UC1, const_cast<uint8_t*>(colour->buffer()),
                     colour->stride());
  const cv::Mat depthMm(depth->height(), depth->width(), CV_16UC1, const_cast<uint8_t*>(depth->buffer()),
                        depth->stride());
  cv::Mat rgb(colour->height(), colour->width(), CV_8UC3), metres(depth->height(), depth->width(), CV_32FC1);
  for (auto _ : state) {
    cv::cvtColor(nv12, rgb, cv::COLOR_YUV2RGB_NV12);
    depthMm.convertTo(metres, CV_32F, 0.001, 0.0);
    benchmark::DoNotOptimize(rgb.data);
    benchmark::DoNotOptimize(metres.data);
  }
}
BENCHMARK(BM_DepthCameraFrame_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
