// Raw pixel import of a 1280 × 720 frame against what a user would reach for
// in OpenCV: cvtColor for channel reordering, flip + cvtColor for the flipped
// import, convertTo with a scale for 16-bit grey to float.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "DataBases/KRVImage.h"

using namespace KRV;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// Returns a pseudo-random frame that is filled on first use and then shared by all benchmarks of
// that pixel size. The argument is also the array index, so it must lie between 1 and 4. A
// three-byte frame takes 1280 × 720 × 3 = 2,764,800 bytes.
const std::vector<unsigned char>& frame(int bytesPerPixel) {
  static std::vector<unsigned char> buffers[5];
  auto& buffer = buffers[bytesPerPixel];
  if (buffer.empty()) {
    buffer.resize(std::size_t(kWidth) * kHeight * bytesPerPixel);
    // The fixed seed gives the same bytes in each run, which keeps timings comparable.
    cv::RNG rng(1);
    // The upper bound of uniform is exclusive, so the values are 0 to 255.
    for (auto& b : buffer) b = static_cast<unsigned char>(rng.uniform(0, 256));
  }
  return buffer;
}

void BM_SetRGBIntoBGR(benchmark::State& state) {
  ImageBGR image;
  for (auto _ : state) {
    image.set(kWidth, kHeight, PTD_RGB, frame(3).data());
    benchmark::DoNotOptimize(image.getData());
  }
}
BENCHMARK(BM_SetRGBIntoBGR);

void BM_SetRGBIntoBGR_Reference(benchmark::State& state) {
  // The Mat only wraps the static buffer without copying it. Its constructor wants a non-const
  // pointer, hence the cast; the conversion must not write to the source.
  const cv::Mat source(kHeight, kWidth, CV_8UC3, const_cast<unsigned char*>(frame(3).data()));
  // Declared outside the loop, so OpenCV allocates it in the first iteration and reuses it while
  // size and type stay the same.
  cv::Mat target;
  for (auto _ : state) {
    cv::cvtColor(source, target, cv::COLOR_RGB2BGR);
    benchmark::DoNotOptimize(target.data);
  }
}
BENCHMARK(BM_SetRGBIntoBGR_Reference);

void BM_SetRGBAIntoRGB(benchmark::State& state) {
  ImageRGB image;
  for (auto _ : state) {
    image.set(kWidth, kHeight, PTD_RGBA, frame(4).data());
    benchmark::DoNotOptimize(image.getData());
  }
}
BENCHMARK(BM_SetRGBAIntoRGB);

void BM_SetRGBAIntoRGB_Reference(benchmark::State& state) {
  const cv::Mat source(kHeight, kWidth, CV_8UC4, const_cast<unsigned char*>(frame(4).data()));
  cv::Mat target;
  for (auto _ : state) {
    cv::cvtColor(source, target, cv::COLOR_RGBA2RGB);
    benchmark::DoNotOptimize(target.data);
  }
}
BENCHMARK(BM_SetRGBAIntoRGB_Reference);

void BM_SetFlipBGRIntoRGB(benchmark::State& state) {
  ImageRGB image;
  for (auto _ : state) {
    image.setFlip(kWidth, kHeight, PTD_BGR, frame(3).data());
    benchmark::DoNotOptimize(image.getData());
  }
}
BENCHMARK(BM_SetFlipBGRIntoRGB);

void BM_SetFlipBGRIntoRGB_Reference(benchmark::State& state) {
  const cv::Mat source(kHeight, kWidth, CV_8UC3, const_cast<unsigned char*>(frame(3).data()));
  // The reference needs two passes and an intermediate image for what setFlip does in one call.
  cv::Mat flipped, target;
  for (auto _ : state) {
    // Flip code 0 turns the image upside down: row 0 becomes row 719.
    cv::flip(source, flipped, 0);
    cv::cvtColor(flipped, target, cv::COLOR_BGR2RGB);
    benchmark::DoNotOptimize(target.data);
  }
}
BENCHMARK(BM_SetFlipBGRIntoRGB_Reference);

void BM_SetGrey16IntoFloat(benchmark::State& state) {
  ImageFLOAT image;
  for (auto _ : state) {
    image.set(kWidth, kHeight, PTD_GREY16, frame(2).data());
    benchmark::DoNotOptimize(image.getData());
  }
}
BENCHMARK(BM_SetGrey16IntoFloat);

void BM_SetGrey16IntoFloat_Reference(benchmark::State& state) {
  const cv::Mat source(kHeight, kWidth, CV_16UC1, const_cast<unsigned char*>(frame(2).data()));
  cv::Mat target;
  for (auto _ : state) {
    // The scale maps the full 16-bit range to 0 to 1, so 65535 becomes 1.0.
    source.convertTo(target, CV_32F, 1.0 / 65535.0);
    benchmark::DoNotOptimize(target.data);
  }
}
BENCHMARK(BM_SetGrey16IntoFloat_Reference);

void BM_CloneRGB(benchmark::State& state) {
  ImageRGB image;
  image.set(kWidth, kHeight, PTD_RGB, frame(3).data());
  for (auto _ : state) {
    // The unique_ptr owns the clone and frees it at the end of each iteration, so the timing
    // includes allocation and release.
    std::unique_ptr<ImageRGB> copy(image.clone());
    benchmark::DoNotOptimize(copy->getData());
  }
}
BENCHMARK(BM_CloneRGB);

void BM_CloneRGB_Reference(benchmark::State& state) {
  const cv::Mat source(kHeight, kWidth, CV_8UC3, const_cast<unsigned char*>(frame(3).data()));
  for (auto _ : state) {
    // Also declared inside the loop, so this side pays for allocation and release as well.
    cv::Mat copy = source.clone();
    benchmark::DoNotOptimize(copy.data);
  }
}
BENCHMARK(BM_CloneRGB_Reference);

}  // namespace
