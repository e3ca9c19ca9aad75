// Template matching of one 640 × 480 image against 300 learned views: our
// DOT tracker (4 scale levels, one matching task per level) next to OpenCV's
// LINE-MOD detector holding the same 300 views, matched at similarity 80.
// And the descriptor images of one frame: our smoothing, gradients and
// 4-level descriptor pyramid next to the same steps written with OpenCV
// (GaussianBlur, Sobel, phase, per-cell orientation histograms).
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/rgbd/linemod.hpp>
#include <random>
#include <vector>

#include "DOTTracker/KRVDOTHelper.h"
#include "DOTTracker/KRVDOTTracker.h"
#include "../tests/DOTTestData.h"

using namespace KRV;

namespace {

constexpr int kTemplates = 300;

cv::Mat matOf(const ImageGREY& image) {
  return cv::Mat(static_cast<int>(image.getHeight()), static_cast<int>(image.getWidth()), CV_8UC1,
                 const_cast<void*>(image.getData()))
      .clone();
}

// 300 valid templates learned from 163 × 163 views of shape images, the same
// views as BGR images for LINE-MOD, and a scene holding some of them.
struct Fixture {
  Fixture() : scene(DOTTest::makeShapesImage(640, 480, 17)) {
    const IntrinsicData viewIntrinsics(Resolution(163, 163), 1.0, 1.0, 0.5, 0.5, 0.0);
    std::mt19937 random(3);
    for (uint32_t seed = 17; container.getNumberOfTemplates() < kTemplates; ++seed) {
      const ImageGREY source = DOTTest::makeShapesImage(640, 480, seed);
      std::uniform_int_distribution<int> px(81, 640 - 82), py(81, 480 - 82);
      for (int i = 0; i < 40 && container.getNumberOfTemplates() < kTemplates; ++i) {
        const int x = px(random), y = py(random);
        const ImageGREY view = DOTTest::crop(source, x - 81, y - 81, 163, 163);
        const GradientImages g = DOTTest::gradientsOf(view, 14);
        auto t = std::make_shared<DOTemplate>(22, 22, 7, 8);
        const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.0, 0.0, 1.0), OXM::Math::QuaternionT<double>(),
                                      true);
        if (!t->computeTemplate(g.magnitude, g.direction, Point(81, 81, 0, 1), 0, Camera(viewIntrinsics, pose), true,
                                14.0f / 255.0f))
          continue;
        container.addTemplate(t, true);
        cv::Mat bgr;
        cv::cvtColor(matOf(view), bgr, cv::COLOR_GRAY2BGR);
        views.push_back(bgr);
      }
    }
    container.cluster(4);
    cv::cvtColor(matOf(scene), sceneBGR, cv::COLOR_GRAY2BGR);
  }
  ImageGREY scene;
  cv::Mat sceneBGR;
  IntrinsicData intrinsics{Resolution(640, 480), 1.14, 1.52, 0.5, 0.5, 0.0};
  DOTTemplateContainer container;
  std::vector<cv::Mat> views;
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void track(benchmark::State& state, bool singleThreaded) {
  const Fixture& f = fixture();
  DOTTracker tracker;
  DOTTracker::DOTTrackerParameters parameters;
  parameters.scaleLevels = 4;
  parameters.singleThreaded = singleThreaded;
  std::size_t candidates = 0;
  for (auto _ : state) {
    const auto hypotheses = tracker.track(f.scene, f.intrinsics, f.container, parameters);
    candidates = 0;
    for (const DotCandidateContainer& level : *hypotheses)
      for (const DotCandidateList& list : level) candidates += list.size();
    benchmark::DoNotOptimize(hypotheses);
  }
  state.counters["candidates"] = static_cast<double>(candidates);
  state.counters["threads"] = parameters.singleThreaded ? 1.0 : static_cast<double>(tracker.getNumThreads());
}

void BM_DOTTrack(benchmark::State& state) { track(state, true); }
BENCHMARK(BM_DOTTrack)->Unit(benchmark::kMillisecond);

// The same on the tracker's pool (up to four threads), reported beside the pair.
void BM_DOTTrackOnPool(benchmark::State& state) { track(state, false); }
BENCHMARK(BM_DOTTrackOnPool)->Unit(benchmark::kMillisecond);

void BM_DOTTrack_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const Fixture& f = fixture();
  static const cv::Ptr<cv::linemod::Detector> detector = [&] {
    cv::Ptr<cv::linemod::Detector> d = cv::linemod::getDefaultLINE();
    const cv::Mat mask(163, 163, CV_8UC1, cv::Scalar(255));
    for (const cv::Mat& view : f.views) d->addTemplate(std::vector<cv::Mat>{view}, "views", mask);
    return d;
  }();
  std::vector<cv::linemod::Match> matches;
  for (auto _ : state) {
    matches.clear();
    detector->match(std::vector<cv::Mat>{f.sceneBGR}, 80.0f, matches);
    benchmark::DoNotOptimize(matches.data());
  }
  state.counters["candidates"] = static_cast<double>(matches.size());
}
BENCHMARK(BM_DOTTrack_Reference)->Unit(benchmark::kMillisecond);

void BM_DOTDescriptors(benchmark::State& state) {
  const Fixture& f = fixture();
  GradientImages gradients;
  ImageGREY smoothed;
  for (auto _ : state) {
    DOTHelper::preprocessInputImage(f.scene, 14, gradients, smoothed);
    benchmark::DoNotOptimize(DOTHelper::calculateDescriptorsImages(gradients, f.container, 14, 4, 0, 0.0f));
  }
}
BENCHMARK(BM_DOTDescriptors)->Unit(benchmark::kMillisecond);

// The same pyramid written with OpenCV: orientation bins of every pixel from
// Sobel derivatives and cv::phase, then per cell the reliability bit or the
// most frequent bin among pixels above the threshold.
void BM_DOTDescriptors_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const Fixture& f = fixture();
  const cv::Mat grey = matOf(f.scene);
  cv::Mat blurred, dx, dy, magnitude, angle;
  const int regions[4] = {7, 9, 14, 29};
  for (auto _ : state) {
    cv::GaussianBlur(grey, blurred, cv::Size(3, 3), 1.5);
    cv::Sobel(blurred, dx, CV_32F, 1, 0, 1);
    cv::Sobel(blurred, dy, CV_32F, 0, 1, 1);
    cv::magnitude(dx, dy, magnitude);
    cv::phase(dx, dy, angle, true);
    double largest = 0.0;
    cv::minMaxLoc(magnitude, nullptr, &largest);
    const float threshold = static_cast<float>(largest * 14.0 / 255.0);
    std::size_t total = 0;
    for (int cell : regions) {
      const int cellsX = (grey.cols - 2) / cell, cellsY = (grey.rows - 2) / cell;
      std::vector<uint8_t> bytes(static_cast<std::size_t>(cellsX) * cellsY);
      for (int j = 0; j < cellsY; ++j)
        for (int i = 0; i < cellsX; ++i) {
          int histogram[7] = {};
          float strongest = 0.0f;
          for (int y = 1 + j * cell; y < 1 + (j + 1) * cell; ++y) {
            const float* m = magnitude.ptr<float>(y);
            const float* a = angle.ptr<float>(y);
            for (int x = 1 + i * cell; x < 1 + (i + 1) * cell; ++x) {
              strongest = std::max(strongest, m[x]);
              if (m[x] >= threshold) ++histogram[static_cast<int>(std::fmod(a[x], 180.0f) / (180.0f / 7.0f)) % 7];
            }
          }
          int best = 0;
          for (int b = 1; b < 7; ++b)
            if (histogram[b] > histogram[best]) best = b;
          bytes[static_cast<std::size_t>(j) * cellsX + i] =
              strongest < threshold ? uint8_t(128) : static_cast<uint8_t>(1u << best);
        }
      total += bytes.size();
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_DOTDescriptors_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
