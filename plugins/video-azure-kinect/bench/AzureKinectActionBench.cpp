// The depth camera's video source per frame on the simulated device (a
// 1280 x 720 NV12 colour frame and a 640 x 576 depth frame, kept decoded),
// against OpenCV's conversions alone on the same device buffers: what the
// action adds to them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "DataBases/KRVDataSet.h"
#include "KQVideoSourceAzureKinectAction.h"
#include "SimulatedFolders.h"

namespace {

namespace DC = KQ::DepthCamera;

constexpr int kFrames = 4;  // the device folder's frames, read in turn

const std::string& deviceFolder() {
  static const std::string folder = [] {
    KQTest::FolderOptions options;
    options.frames = kFrames;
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
  for (int i = 0; i < kFrames; ++i) action.apply(scope);  // every frame decoded once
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
  // The same frames the action converts in turn, so that both sides read the
  // same buffers in the same order (one frame alone would stay in cache).
  struct Frame {
    std::unique_ptr<DC::Capture> capture;
    std::unique_ptr<DC::Image> colour, depth;
    cv::Mat nv12, depthMm;
  };
  std::vector<Frame> frames(kFrames);
  for (Frame& frame : frames) {
    if (device->capture(1000, &frame.capture) != DC::Captured) return state.SkipWithError("no capture");
    frame.colour = frame.capture->colourImage();
    frame.depth = frame.capture->depthImage();
    frame.nv12 = cv::Mat(frame.colour->height() * 3 / 2, frame.colour->width(), CV_8UC1,
                         const_cast<uint8_t*>(frame.colour->buffer()), frame.colour->stride());
    frame.depthMm = cv::Mat(frame.depth->height(), frame.depth->width(), CV_16UC1,
                            const_cast<uint8_t*>(frame.depth->buffer()), frame.depth->stride());
  }
  cv::Mat rgb(frames[0].colour->height(), frames[0].colour->width(), CV_8UC3);
  cv::Mat metres(frames[0].depth->height(), frames[0].depth->width(), CV_32FC1);
  std::size_t next = 0;
  for (auto _ : state) {
    const Frame& frame = frames[next];
    next = (next + 1) % frames.size();
    cv::cvtColor(frame.nv12, rgb, cv::COLOR_YUV2RGB_NV12);
    frame.depthMm.convertTo(metres, CV_32F, 0.001, 0.0);
    benchmark::DoNotOptimize(rgb.data);
    benchmark::DoNotOptimize(metres.data);
  }
}
BENCHMARK(BM_DepthCameraFrame_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
