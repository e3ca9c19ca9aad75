// The poster quality of a 1000 × 750 photo-like picture (no peer: its two
// OpenCV stages, ORB detection and the row matching, are most of its cost).
#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "KLTTracker/KRVPosterFeatureMatcher.h"
#include "../tests/KLTTestImages.h"

using namespace KRV;

namespace {

void BM_PosterQuality(benchmark::State& state) {
  cv::setNumThreads(1);
  cv::Mat noise(750, 1000, CV_8U);
  cv::theRNG().state = 3;
  cv::randu(noise, 0, 256);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 1.5);
  const auto image = Testing::greyFromMat(noise);
  for (auto _ : state) benchmark::DoNotOptimize(computePosterQuality(*image));
}
BENCHMARK(BM_PosterQuality)->Unit(benchmark::kMillisecond);

}  // namespace
