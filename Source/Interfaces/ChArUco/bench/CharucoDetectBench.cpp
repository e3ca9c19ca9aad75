// The ChArUco corner detection of one 7 x 5 board of DICT_4X4_50 in a
// rendered 1280 x 720 camera frame, next to OpenCV's chain on the same image
// (detectMarkers, then interpolateCornersCharuco), one thread each. Counter:
// corners found per frame.
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include <random>

#include "../tests/CharucoFrames.h"
#include "../tests/CharucoRender.h"
#include "ChArUco/KRVCharucoDetection.h"

using namespace KRV;
using namespace ChArUcoTest;

namespace {

struct Scene {
  CharucoBoard board{DictionaryType("DICT_4X4_50"), 0, 0.02, 0.04, 7, 5, 0};
  cv::Mat mat;
  ImageGREY image;
  Scene() {
    // Markers of about 30 px, the board tilted by 20 degrees and turned by 10.
    SheetView view;
    view.centre = cv::Point2d(620, 380);
    view.distance = 1000.0 * 0.02 / 30.0;
    view.tiltDegrees = 20;
    view.tiltAxisDegrees = 30;
    view.spinDegrees = 10;
    Testing::MarkerSceneOptions options;
    options.imageSize = cv::Size(1280, 720);
    options.blurSigma = 0.8;
    options.noiseSigma = 2.0;
    options.black = 25;
    options.white = 225;
    options.background = 128;
    std::mt19937 rng(46);
    mat = renderFrame(makeSheet({&board}), view, options, rng).image;
    image = toImage(mat);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_CharucoDetect(benchmark::State& state) {
  cv::setNumThreads(1);
  Scene& s = scene();
  CharucoDetectionParameters settings;
  std::size_t found = 0;
  for (auto _ : state) {
    detectCharucoBoards(s.image, {&s.board}, settings, settings.detectorParameters);
    found = 0;
    for (const auto& c : *s.board.getCorrespondences()) found += c.isInlier();
    benchmark::DoNotOptimize(found);
  }
  state.counters["corners"] = double(found);
}
BENCHMARK(BM_CharucoDetect)->Unit(benchmark::kMillisecond);

void BM_CharucoDetect_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  Scene& s = scene();
  std::size_t found = 0;
  for (auto _ : state) {
    const ReferenceCorners r = referenceCorners(s.mat, s.board);
    found = r.ids.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["corners"] = double(found);
}
BENCHMARK(BM_CharucoDetect_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
