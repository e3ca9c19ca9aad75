// One frame of the cube tracker node (1280 x 720, the built-in cube
// "0001_00_09" on the orbit of the C host's cube scenario, image input
// conversion included) against the OpenCV chain the scenario measures it
// with: ArUco markers and ChArUco corners per board, then one solvePnP over
// all corners with the cube's geometry. The frames are rendered once; each
// iteration hands the next one to the node or to OpenCV.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "TestSupport/KRVTestCharucoCube.h"
#include "TestSupport/KRVTestCharucoCubeOracle.h"
#include "Trackers/KRVCubeTracker_v1.h"

namespace {

using namespace KRV;

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFocal = 1000.0;

const IntrinsicData& intrinsics() {
  static const IntrinsicData camera(Resolution(kWidth, kHeight), kFocal / kWidth, kFocal / kHeight, 0.5, 0.5, 0.0);
  return camera;
}

Json::Value serial() {
  Json::Value parameters;
  parameters["CubeSerial"] = "0001_00_09";
  return parameters;
}

struct Frames {
  std::vector<cv::Mat> grey;
  std::vector<std::shared_ptr<ImageGREY>> images;
};

// Four views of the scenario's twelve-frame orbit, each with two boards
// fully in view.
const Frames& frames() {
  static const Frames all = [] {
    Frames f;
    CubeTrackerConfig scene = parseCubeTrackerConfig(serial());
    const cv::Vec3d centre = Testing::cubeCentre(*scene.cube);
    for (const int view : {1, 5, 7, 9}) {
      const double u = view / 12.0;
      const EuclideanTransform pose = Testing::orbitPose(centre, 0.3 + 3.0 * CV_PI * u,
                                                         0.5 + 0.15 * std::sin(4.0 * CV_PI * u),
                                                         0.75 + 0.15 * std::sin(4.0 * CV_PI * u));
      const cv::Mat grey = Testing::renderCube(*scene.cube, pose, intrinsics(), 4, 1.0, 3.0, unsigned(view + 1)).image;
      auto image = std::make_shared<ImageGREY>();
      image->allocate(uint32_t(grey.cols), uint32_t(grey.rows));
      for (int r = 0; r < grey.rows; ++r)
        std::memcpy(reinterpret_cast<uint8_t*>(image->getPixels()) + size_t(r) * size_t(grey.cols), grey.ptr(r),
                    size_t(grey.cols));
      f.grey.push_back(grey);
      f.images.push_back(image);
    }
    return f;
  }();
  return all;
}

void BM_CubeTrackerFrame(benchmark::State& state) {
  CubeTracker_v1 node;
  Json::Value configuration;
  configuration["parameters"] = serial();
  node.load(configuration);
  node.callSetter(Pipeline::AutoConnect::Keys::intrinsic, std::make_shared<IntrinsicDataPerspective>(intrinsics()));
  const Frames& f = frames();
  std::size_t i = 0, tracked = 0;
  for (auto _ : state) {
    node.callSetter(Pipeline::AutoConnect::Keys::image, f.images[i++ % f.images.size()]);
    node.apply();
    tracked += node.getExtrinsicData()->isValid() ? 1 : 0;
  }
  state.counters["tracked"] = benchmark::Counter(static_cast<double>(tracked), benchmark::Counter::kAvgIterations);
}

void BM_CubeTrackerFrame_Reference(benchmark::State& state) {
  CubeTrackerConfig scene = parseCubeTrackerConfig(serial());
  const Frames& f = frames();
  std::size_t i = 0, tracked = 0;
  for (auto _ : state) {
    const auto pose = Testing::openCVCubePose(*scene.cube, f.grey[i++ % f.grey.size()], intrinsics());
    tracked += pose ? 1 : 0;
    benchmark::DoNotOptimize(pose);
  }
  state.counters["tracked"] = benchmark::Counter(static_cast<double>(tracked), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_CubeTrackerFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CubeTrackerFrame_Reference)->Unit(benchmark::kMillisecond);
