// 500 features tracked across one VGA frame pair: our translation tracker
// over prepared template pyramids next to one cv::calcOpticalFlowPyrLK call
// over prepared pyramids with derivatives. Same windows, levels and stop rule.
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVLKOpticalFlow.h"
#include "../tests/KLTTestImages.h"

using namespace KRV;

namespace {

// Frame b shows the texture of frame a displaced by (3.5, -2.75) pixels, so a tracker has a
// subpixel motion to find. The corner list can hold fewer than 500 entries, which is why the loops
// go by its size.
struct FramePair {
  cv::Mat a, b;
  std::vector<cv::Point2f> corners;
  FramePair() {
    const Testing::SupersampledTexture texture(640, 480, 24, 11);
    a = texture.frame(0.0, 0.0);
    b = texture.frame(3.5, -2.75);
    cv::goodFeaturesToTrack(a, corners, 500, 0.01, 10, cv::noArray(), 9);
  }
};

const FramePair& framePair() {
  // Built on the first call and then shared, so both benchmarks track the same corners; both call
  // this before their timed loops.
  static const FramePair pair;
  return pair;
}

void BM_KLTTrack(benchmark::State& state) {
  cv::setNumThreads(1);
  const FramePair& pair = framePair();
  const ImagePyramid imagesA(Testing::greyFromMat(pair.a), 5, 5, 1);
  const ImagePyramid imagesB(Testing::greyFromMat(pair.b), 5, 5, 1);
  std::vector<KLTPatchPyramid> templates(pair.corners.size());
  for (std::size_t i = 0; i < pair.corners.size(); ++i)
    templates[i].setFromImagePyramid(imagesA, pair.corners[i].x, pair.corners[i].y);
  LKOpticalFlow tracker(8, 0.03f);
  std::vector<double> params(2);
  for (auto _ : state) {
    for (std::size_t i = 0; i < pair.corners.size(); ++i) {
      // The tracker writes its result into params, so the start position is set again for each
      // feature and pass; otherwise a later pass would start from an already tracked position.
      params[0] = pair.corners[i].x;
      params[1] = pair.corners[i].y;
      benchmark::DoNotOptimize(tracker.track(templates[i], imagesB, params));
    }
  }
}
BENCHMARK(BM_KLTTrack)->Unit(benchmark::kMillisecond);

void BM_KLTTrack_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const FramePair& pair = framePair();
  const cv::Size window(21, 21);
  std::vector<cv::Mat> pyramidA, pyramidB;
  // OpenCV counts the highest level from zero: 4 means levels 0 to 4, five in all.
  cv::buildOpticalFlowPyramid(pair.a, pyramidA, window, 4, true);
  cv::buildOpticalFlowPyramid(pair.b, pyramidB, window, 4, true);
  std::vector<cv::Point2f> moved;
  std::vector<uchar> status;
  std::vector<float> error;
  // OpenCV squares the epsilon and compares it with the squared step: 0.173 squared is about 0.03,
  // the limit given to the tracker above.
  const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 8, 0.173);
  for (auto _ : state) {
    cv::calcOpticalFlowPyrLK(pyramidA, pyramidB, pair.corners, moved, status, error, window, 4, stop, 0, 1e-4);
    benchmark::DoNotOptimize(moved.data());
  }
}
BENCHMARK(BM_KLTTrack_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
