// One frame of the marker-SLAM node in tracking-only mode (640 x 480, the
// eight markers of the test map, all placed), against OpenCV's marker chain
// on the same frames: detection with sub-pixel corners and the board pose
// on the true layout. The frames are rendered once; each iteration hands the
// next one to the node (image input conversions included) or to OpenCV.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "../tests/MultiMarkerSLAMScene.h"
#include "../tests/MultiMarkerSLAMTestSupport.h"

namespace {

using namespace KRV::Testing::MarkerSLAMScene;

struct Frames {
  std::vector<cv::Mat> grey;
  std::vector<std::shared_ptr<KRV::ImageGREY>> images;
};

const Frames& frames() {
  static const Frames all = [] {
    Frames f;
    std::mt19937 rng(11);
    for (const auto& [pose, occlude] : views(40, rng)) {
      Frame frame = render(pose, occlude, rng);
      if (frame.visible < 2 || occlude) continue;
      auto image = std::make_shared<KRV::ImageGREY>();
      image->allocate(static_cast<uint64_t>(frame.grey.cols), static_cast<uint64_t>(frame.grey.rows));
      for (int r = 0; r < frame.grey.rows; ++r)
        for (int c = 0; c < frame.grey.cols; ++c)
          image->getPixels()[r * frame.grey.cols + c].value = frame.grey.at<unsigned char>(r, c);
      f.grey.push_back(frame.grey);
      f.images.push_back(image);
    }
    return f;
  }();
  return all;
}

void BM_MultiMarkerSLAMFrame(benchmark::State& state) {
  KRV::Testing::TestMarkerSLAM node;
  Json::Value configuration = KRV::Testing::slamConfiguration(knownMap());
  configuration["trackingOnly"] = true;
  node.load(configuration);
  auto intrinsic = std::make_shared<KRV::IntrinsicDataPerspective>();
  intrinsic->getIntrinsicData() = KRV::IntrinsicData(
      KRV::Resolution(kWidth, kHeight),
      KRV::IntrinsicData::Matrix3(kFocal, 0, 0.5 * kWidth, 0, kFocal, 0.5 * kHeight, 0, 0, 1));
  node.callSetter("intrinsic", intrinsic);
  const Frames& f = frames();
  std::size_t i = 0, valid = 0;
  for (auto _ : state) {
    node.callSetter("image", f.images[i++ % f.images.size()]);
    node.apply();
    valid += node.getExtrinsicData()->isValid() ? 1 : 0;
  }
  state.counters["valid"] = benchmark::Counter(static_cast<double>(valid), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MultiMarkerSLAMFrame)->Unit(benchmark::kMillisecond);

void BM_MultiMarkerSLAMFrame_OpenCV(benchmark::State& state) {
  const Frames& f = frames();
  std::size_t i = 0, valid = 0;
  for (auto _ : state) {
    Pose pose;
    valid += openCvPose(f.grey[i++ % f.grey.size()], pose) ? 1 : 0;
    benchmark::DoNotOptimize(pose);
  }
  state.counters["valid"] = benchmark::Counter(static_cast<double>(valid), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MultiMarkerSLAMFrame_OpenCV)->Unit(benchmark::kMillisecond);

}  // namespace
