// Packed 4:2:2 camera frames ('yuvs') into RGBA at 1920×1440 against OpenCV's
// YUY2 conversion. OpenCV converts video range, this buffer full range: the
// results differ by design, compare time only. Both sides get the same
// thread budget, stated in the label: the processors the process may run on
// (run it under taskset for one core or a few); OpenCV's cvtColor gets it
// through cv::setNumThreads.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "Apple/KRVYUV420ImageBuffer.h"
#include "ApplicationFramework/KRVVideoBaseBands.h"

using namespace KRV;

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1440;

int threadBudget() { return static_cast<int>(ColourBands::threadBudget()); }

std::vector<uint8_t> randomFrame() {
  std::mt19937 rng(4);
  std::vector<uint8_t> bytes(std::size_t(kWidth) * kHeight * 2);
  for (auto& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

void BM_YuvsToRGBA(benchmark::State& state) {
  const std::vector<uint8_t> frame = randomFrame();
  YUV420ImageBuffer buffer;
  buffer.setData(kWidth, kHeight, frame.data(), nullptr, kWidth * 2, 0, kVideoCodecYuvs);
  ImageRGBA out;
  for (auto _ : state) {
    buffer.convertToImage(out);
    benchmark::DoNotOptimize(out.getPixels());
  }
  state.SetLabel("threads=" + std::to_string(threadBudget()));
}

void BM_YuvsToRGBA_Reference(benchmark::State& state) {
  std::vector<uint8_t> frame = randomFrame();
  const cv::Mat in(kHeight, kWidth, CV_8UC2, frame.data());
  cv::Mat out;
  cv::setNumThreads(threadBudget());
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_YUV2RGBA_YUY2);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel("threads=" + std::to_string(threadBudget()));
}

}  // namespace

BENCHMARK(BM_YuvsToRGBA);
BENCHMARK(BM_YuvsToRGBA_Reference);
