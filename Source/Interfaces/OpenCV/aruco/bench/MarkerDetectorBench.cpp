// The detector with its built-in reader next to OpenCV's marker detection on
// the same rendered scenes of the original marker family (12 markers a
// board, 20 scenes a size, one thread). Counters per image: correctly found
// markers, false detections and the mean corner error of the correct ones.

#include <benchmark/benchmark.h>

#include <opencv2/aruco.hpp>
#include <opencv2/core/utility.hpp>

#include <random>

#include "TestSupport/KRVTestMarkerScene.h"
#include "aruco/markerdetector.h"

namespace {

using KRV::Testing::MarkerScene;
using KRV::Testing::SceneDetection;

// Shared by the scene drawing and the reference detector, so both work on the same codes.
const cv::Ptr<cv::aruco::Dictionary>& originalDictionary() {
  static const cv::Ptr<cv::aruco::Dictionary> dictionary =
      cv::aruco::getPredefinedDictionary(cv::aruco::DICT_ARUCO_ORIGINAL);
  return dictionary;
}

// Renders the 20 scenes of a size on first use and returns the cached list afterwards, so both
// benchmarks see identical images and rendering stays outside the timed loops. Any width other
// than 640 selects the 1920 x 1080 set.
const std::vector<MarkerScene>& scenes(int width) {
  static std::vector<MarkerScene> vga, hd;
  std::vector<MarkerScene>& list = width == 640 ? vga : hd;
  if (!list.empty()) return list;
  const KRV::Testing::MarkerDrawer draw = [](int id, int side) {
    cv::Mat marker;
    cv::aruco::drawMarker(originalDictionary(), id, side, marker, 1);
    return marker;
  };
  KRV::Testing::MarkerSceneOptions options;
  options.imageSize = width == 640 ? cv::Size(640, 480) : cv::Size(1920, 1080);
  options.blurSigma = width == 640 ? 0.8 : 1.2;
  options.maxRollDegrees = 180;
  // Seeding with the width makes the scenes repeatable from run to run. The one generator runs on
  // through all 20 scenes, so they differ from each other.
  std::mt19937 rng(width);
  for (int s = 0; s < 20; ++s) {
    // Id 1023 reads upright in two orientations; the boards leave it out.
    const std::vector<int> ids = KRV::Testing::randomDistinctIds(12, 1022, rng);
    list.push_back(KRV::Testing::renderRandomMarkerScene(KRV::Testing::makeMarkerBoard(ids, draw, 4, 7), options, rng));
  }
  return list;
}

// Sums the scores over all timed iterations and reports them per image, so the counters do not
// grow with the iteration count.
struct Tally {
  double detected = 0, falsePositives = 0, errorSum = 0;
  int images = 0;
  void add(const MarkerScene& scene, const std::vector<SceneDetection>& detections) {
    const KRV::Testing::SceneScore score = KRV::Testing::scoreDetections(scene, detections);
    detected += score.detected;
    falsePositives += score.falsePositives;
    // The scene's mean is weighted by its number of found markers, so that the final division
    // gives a mean per marker: 10 markers at 0.2 and 2 at 0.5 give 3.0 / 12 = 0.25, not 0.35.
    errorSum += score.meanCornerError * score.detected;
    ++images;
  }
  void report(benchmark::State& state) const {
    // The lower bound of 1 avoids a division by zero when no image was scored.
    state.counters["detected"] = detected / std::max(images, 1);
    state.counters["false_pos"] = falsePositives / std::max(images, 1);
    state.counters["corner_err_px"] = detected > 0 ? errorSum / detected : 0;
  }
};

// Times only the detect call. Detector and marker vector live across iterations, so their setup is
// not measured.
void BM_MarkerDetectBuiltin(benchmark::State& state) {
  cv::setNumThreads(1);
  const std::vector<MarkerScene>& list = scenes(static_cast<int>(state.range(0)));
  aruco::MarkerDetector detector;
  std::vector<aruco::Marker> markers;
  Tally tally;
  size_t next = 0;
  for (auto _ : state) {
    // The scenes are taken in turn, wrapping after the last, so a run whose iterations are no
    // multiple of 20 weights the first scenes slightly more.
    const MarkerScene& scene = list[next++ % list.size()];
    detector.detect(scene.image, markers);
    benchmark::DoNotOptimize(markers.data());
    // Converting and scoring the result is kept off the clock.
    state.PauseTiming();
    std::vector<SceneDetection> detections;
    for (const aruco::Marker& m : markers) detections.push_back({m.id, {m[0], m[1], m[2], m[3]}});
    tally.add(scene, detections);
    state.ResumeTiming();
  }
  tally.report(state);
}
// The argument is the image width that scenes() uses to choose its set.
BENCHMARK(BM_MarkerDetectBuiltin)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

// The same loop around OpenCV's detector with its default parameters: same scenes, order, thread
// count and scoring, so time and counters compare directly with the built-in run.
void BM_MarkerDetectBuiltin_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const std::vector<MarkerScene>& list = scenes(static_cast<int>(state.range(0)));
  const cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
  std::vector<std::vector<cv::Point2f>> corners;
  std::vector<int> ids;
  Tally tally;
  size_t next = 0;
  for (auto _ : state) {
    const MarkerScene& scene = list[next++ % list.size()];
    cv::aruco::detectMarkers(scene.image, originalDictionary(), corners, ids, parameters);
    benchmark::DoNotOptimize(ids.data());
    state.PauseTiming();
    std::vector<SceneDetection> detections;
    // ids and corners are parallel lists: entry k of both belongs to the same marker.
    for (size_t k = 0; k < ids.size(); ++k)
      detections.push_back({ids[k], {corners[k][0], corners[k][1], corners[k][2], corners[k][3]}});
    tally.add(scene, detections);
    state.ResumeTiming();
  }
  tally.report(state);
}
BENCHMARK(BM_MarkerDetectBuiltin_Reference)->Arg(640)->Arg(1920)->Unit(benchmark::kMillisecond);

}  // namespace
