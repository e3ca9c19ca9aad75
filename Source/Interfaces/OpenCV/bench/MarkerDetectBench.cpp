// The marker detection action against AprilTag and OpenCV's marker detection
// on rendered tag36h11 boards (twenty perspective scenes a size, one
// thread). Counters per image: correctly found markers, false detections and
// the mean corner error of the correct ones, in OpenCV's pixel convention.
//   BM_MarkerDetect_vsAprilTag: the template's settings (fixed threshold 127,
//     line-fitted corners) against AprilTag.
//   BM_MarkerCorners: the SDK's corner refinement against OpenCV's sub-pixel
//     corners, on the corner-accuracy scenes (larger markers, moderate
//     perspective); at 640 x 480 also with a fixed half window of 8.
//   BM_MarkerDetectRealistic: the action with the settings for dim, blurred,
//     noisy 1080p images (adaptive threshold, the SDK's corner refinement)
//     against OpenCV's marker detection with sub-pixel corners, on the
//     realistic scenes (counters also give the rate and the median corner
//     error).
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include "../tests/Tag36h11Scenes.h"

namespace {

using namespace KRV::Testing;

const std::vector<MarkerScene>& perspectiveScenes(int width) {
  static const std::vector<MarkerScene> vga = tagScenes(TagCase::Perspective, {640, 480});
  static const std::vector<MarkerScene> hd = tagScenes(TagCase::Perspective, {1920, 1080});
  return width == 640 ? vga : hd;
}

const std::vector<MarkerScene>& cornerScenes(int width) {
  static const std::vector<MarkerScene> vga = cornerAccuracyScenes({640, 480});
  static const std::vector<MarkerScene> hd = cornerAccuracyScenes({1920, 1080});
  return width == 640 ? vga : hd;
}

using SceneList = const std::vector<MarkerScene>& (*)(int width);

void report(benchmark::State& state, const TagTally& tally) {
  const double images = std::max(tally.images, 1);
  state.counters["detected"] = tally.detected / images;
  state.counters["false_pos"] = tally.falsePositives / images;
  state.counters["corner_err_px"] = tally.meanError();
  state.counters["corner_err_median_px"] = tally.medianError();
  state.counters["rate"] = tally.rate();
}

template <typename Detect>
void runScenes(benchmark::State& state, SceneList scenes, Detect detect) {
  cv::setNumThreads(1);
  const std::vector<MarkerScene>& list = scenes(static_cast<int>(state.range(0)));
  TagTally tally;
  std::size_t next = 0;
  for (auto _ : state) {
    const MarkerScene& scene = list[next++ % list.size()];
    std::vector<SceneDetection> found = detect(scene);
    state.PauseTiming();
    tally.add(scene, found);
    state.ResumeTiming();
  }
  report(state, tally);
}

// The action's input image is set up outside the timing, as a tracker's
// image source would hand it over.
void runAction(benchmark::State& state, SceneList scenes, ActionTagDetector& ours) {
  runScenes(state, scenes, [&](const MarkerScene& scene) {
    state.PauseTiming();
    ours.prepare(scene.image);
    state.ResumeTiming();
    ours.run();
    return ours.detections();
  });
}

void BM_MarkerDetect_vsAprilTag(benchmark::State& state) {
  ActionTagDetector ours(TagCase::Perspective);
  runAction(state, perspectiveScenes, ours);
}
BENCHMARK(BM_MarkerDetect_vsAprilTag)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

void BM_MarkerDetect_vsAprilTag_Reference(benchmark::State& state) {
  AprilTagDetector april;
  runScenes(state, perspectiveScenes,
            [&](const MarkerScene& scene) { return AprilTagDetector::toScene(april.detect(scene.image), scene); });
}
BENCHMARK(BM_MarkerDetect_vsAprilTag_Reference)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

void BM_MarkerCorners(benchmark::State& state) {
  ActionTagDetector ours(TagCase::Clean, true);
  runAction(state, cornerScenes, ours);
}
BENCHMARK(BM_MarkerCorners)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

void BM_MarkerCornersWindow8(benchmark::State& state) {
  ActionTagDetector ours(TagCase::Clean, true, false, 8);
  runAction(state, cornerScenes, ours);
}
BENCHMARK(BM_MarkerCornersWindow8)->Arg(640)->Unit(benchmark::kMillisecond);

void BM_MarkerCorners_Reference(benchmark::State& state) {
  runScenes(state, cornerScenes, [](const MarkerScene& scene) { return detectWithOpenCV(scene.image, true); });
}
BENCHMARK(BM_MarkerCorners_Reference)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

const std::vector<MarkerScene>& realistic(int) {
  static const std::vector<MarkerScene> scenes = realisticScenes();
  return scenes;
}

void BM_MarkerDetectRealistic(benchmark::State& state) {
  ActionTagDetector ours(TagCase::Clean);
  configureForRealisticScenes(ours);
  runAction(state, realistic, ours);
}
BENCHMARK(BM_MarkerDetectRealistic)->Arg(1920)->Unit(benchmark::kMillisecond);

void BM_MarkerDetectRealistic_Reference(benchmark::State& state) {
  runScenes(state, realistic, [](const MarkerScene& scene) { return detectWithOpenCV(scene.image, true); });
}
BENCHMARK(BM_MarkerDetectRealistic_Reference)->Arg(1920)->Unit(benchmark::kMillisecond);

}  // namespace
