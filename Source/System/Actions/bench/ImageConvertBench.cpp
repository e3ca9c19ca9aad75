// Grey conversions of a 1920 x 1080 frame: the SDK's (R + 2G + B) >> 2 rule
// next to OpenCV's cvtColor on the same buffers, and a 1080p RGBA data-object
// copy next to a raw memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Actions/KRVDataBaseCopyAction.h"
#include "DataBases/KRVDataSet.h"
#include "Actions/KRVImageConvertAction.h"

using namespace KRV;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

template <typename P>
std::vector<P> randomPixels() {
  // The cast widens before multiplying, so the count 1920 * 1080 = 2073600 is formed in size_t.
  std::vector<P> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  // A fixed seed gives each call the same byte sequence, so the SDK and reference benchmarks of
  // one pixel type convert identical frames.
  std::mt19937 random(3);
  auto* bytes = reinterpret_cast<uint8_t*>(pixels.data());
  // Filling bytes rather than channels lets one template serve both pixel types; the cast keeps
  // the low 8 bits of each 32-bit draw.
  for (std::size_t i = 0; i < pixels.size() * sizeof(P); ++i) bytes[i] = static_cast<uint8_t>(random());
  return pixels;
}

void BM_RGBToGrey(benchmark::State& state) {
  const auto source = randomPixels<PixelRGB>();
  std::vector<PixelGREY> target(source.size());
  for (auto _ : state) {
    ImageConversion::convert(source.data(), target.data(), source.size());
    benchmark::DoNotOptimize(target.data());
  }
  // Source bytes are counted, not the grey output, here and in the reference, so the two rates
  // compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size() * sizeof(PixelRGB)));
}
BENCHMARK(BM_RGBToGrey);

void BM_RGBToGrey_Reference(benchmark::State& state) {
  auto source = randomPixels<PixelRGB>();
  // The matrix wraps the vector's memory without copying, so source must outlive it; OpenCV takes
  // rows before columns, hence height first.
  const cv::Mat in(kHeight, kWidth, CV_8UC3, source.data());
  // Allocated up front with the size and type cvtColor needs, so the loop reuses this buffer
  // rather than timing an allocation.
  cv::Mat out(kHeight, kWidth, CV_8UC1);
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_RGB2GRAY);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size() * sizeof(PixelRGB)));
}
BENCHMARK(BM_RGBToGrey_Reference);

void BM_RGBAToGrey(benchmark::State& state) {
  const auto source = randomPixels<PixelRGBA>();
  std::vector<PixelGREY> target(source.size());
  for (auto _ : state) {
    ImageConversion::convert(source.data(), target.data(), source.size());
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size() * sizeof(PixelRGBA)));
}
BENCHMARK(BM_RGBAToGrey);

void BM_RGBAToGrey_Reference(benchmark::State& state) {
  auto source = randomPixels<PixelRGBA>();
  // CV_8UC4 reads four bytes per pixel, so PixelRGBA has to be tightly packed for the rows to line
  // up.
  const cv::Mat in(kHeight, kWidth, CV_8UC4, source.data());
  cv::Mat out(kHeight, kWidth, CV_8UC1);
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_RGBA2GRAY);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size() * sizeof(PixelRGBA)));
}
BENCHMARK(BM_RGBAToGrey_Reference);

void BM_CopyActionRGBA(benchmark::State& state) {
  ActionScope scope;
  scope.dataSet = std::make_shared<DataSet>();
  auto source = std::make_shared<ImageRGBA>();
  source->allocate(kWidth, kHeight);
  scope.dataSet->set("DataBase", source);
  DataBaseCopyActionT<ImageRGBA> action;
  action.init(scope);
  // One untimed apply keeps work done only on a first call out of the measurement.
  action.apply(scope);
  for (auto _ : state) benchmark::DoNotOptimize(action.apply(scope));
  // Four bytes per pixel give 1920 * 1080 * 4 = 8294400 bytes per iteration, the same amount the
  // memcpy reference reports.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight * 4);
}
BENCHMARK(BM_CopyActionRGBA);

void BM_CopyActionRGBA_Reference(benchmark::State& state) {
  std::vector<uint8_t> source(static_cast<std::size_t>(kWidth) * kHeight * 4, 1);
  std::vector<uint8_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(source.size()));
}
BENCHMARK(BM_CopyActionRGBA_Reference);

}  // namespace
