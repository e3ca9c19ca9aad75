// Per-frame camera conversions against OpenCV's cvtColor, the routine a
// source would otherwise call. Sizes: 640x480, 1280x720, 1920x1080.
// Both sides get the same thread budget, stated in the label: the
// processors the process may run on (run it under taskset for one core or a
// few). Our kernels decide how many of them a frame is worth; OpenCV's
// cvtColor gets cv::setNumThreads with the same budget.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <random>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVVideoBase.h"
#include "ApplicationFramework/KRVVideoBaseBands.h"

using namespace KRV;

namespace {

// The fixed seed gives the same bytes on each call with the same n, so a benchmark and its
// reference convert identical input and runs can be compared. The cast keeps the low 8 bits of
// each 32-bit random number.
std::vector<uint8_t> randomBytes(size_t n) {
  std::vector<uint8_t> data(n);
  std::mt19937 rng(1);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  return data;
}

// The sides are all even, which the 4:2:0 layouts below rely on: they halve both sides for the
// chroma planes, and h * 3 / 2 must come out whole (1080 rows become 1620). A size with an odd
// side would make these offsets and buffer lengths round down.
void sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1280, 720})->Args({1920, 1080});
}

// The thread budget of both sides; the reference's is set before its loop.
int threadBudget() { return static_cast<int>(ColourBands::threadBudget()); }

// Call this after the timing loop, when the iteration count is final. One item is one pixel, so
// items per second compare across sizes: a 1920x1080 frame adds 2073600 items per iteration. The
// product is formed in 64 bits because about 1036 such frames already pass the 32-bit signed
// range.
void setPixels(benchmark::State& state, int w, int h) {
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
  state.SetLabel("threads=" + std::to_string(threadBudget()));
}

// The input is one planar 4:2:0 frame: w * h luma bytes, then a quarter of that for U and the same
// for V. At 640x480 that is 307200 + 76800 + 76800 = 460800 bytes, or w * h * 3 / 2.
void BM_YUV420ToRGB(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h * 3 / 2);
  std::vector<uint8_t> out(size_t(w) * h * 3);
  const uint8_t* y = in.data();
  const uint8_t* u = y + w * h;
  const uint8_t* v = u + (w / 2) * (h / 2);
  for (auto _ : state) {
    // The three output pointers address the first pixel's R, G and B within one interleaved
    // buffer, so the result has the same byte order as the reference's RGB image.
    VideoBase::convertYUV420ToRGB(w, h, y, u, v, out.data(), out.data() + 1, out.data() + 2);
    // The compiler must assume the buffer is read here; otherwise it could treat the converted
    // pixels as unused and drop work from the timed loop.
    benchmark::DoNotOptimize(out.data());
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_YUV420ToRGB)->Apply(sizes);

void BM_YUV420ToRGB_Reference(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h * 3 / 2);
  // OpenCV takes a 4:2:0 frame as a single-channel matrix of h * 3 / 2 rows, so 640x480 becomes
  // 720 rows of 640 bytes. The matrix borrows the memory of the input vector, which must outlive
  // it. The destination already has its final size and type, so cvtColor reuses it and no
  // allocation is timed.
  cv::Mat src(h * 3 / 2, w, CV_8UC1, in.data()), dst(h, w, CV_8UC3);
  // This setting is global to the process, so each reference benchmark sets it itself and does not
  // depend on which others ran before. It stays outside the loop to keep it out of the timing.
  cv::setNumThreads(threadBudget());
  for (auto _ : state) {
    cv::cvtColor(src, dst, cv::COLOR_YUV2RGB_I420);
    benchmark::DoNotOptimize(dst.data);
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_YUV420ToRGB_Reference)->Apply(sizes);

void BM_YVU420SPToRGBA(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h * 3 / 2);
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (auto _ : state) {
    // Only one chroma pointer is passed: the plane behind the luma holds interleaved V, U pairs,
    // the NV21 order that the reference's conversion code names. It starts at byte w * h, which is
    // 307200 at 640x480.
    VideoBase::convertYVU420SPToRGBA(w, h, in.data(), in.data() + w * h, out.data(), out.data() + 1, out.data() + 2,
                                     out.data() + 3);
    benchmark::DoNotOptimize(out.data());
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_YVU420SPToRGBA)->Apply(sizes);

void BM_YVU420SPToRGBA_Reference(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h * 3 / 2);
  cv::Mat src(h * 3 / 2, w, CV_8UC1, in.data()), dst(h, w, CV_8UC4);
  cv::setNumThreads(threadBudget());
  for (auto _ : state) {
    cv::cvtColor(src, dst, cv::COLOR_YUV2RGBA_NV21);
    benchmark::DoNotOptimize(dst.data);
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_YVU420SPToRGBA_Reference)->Apply(sizes);

void BM_YUV422ToRGB(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h * 2);
  std::vector<uint8_t> out(size_t(w) * h * 3);
  for (auto _ : state) {
    // The offsets describe packed UYVY: U at byte 0, the first luma at byte 1, V at byte 2, the
    // second luma at byte 3. Two pixels share four bytes, hence the input of w * h * 2. The
    // arguments are passed in the order Y, U, V, and the reference must use the matching UYVY
    // code.
    VideoBase::convertYUV422ToRGB(w, h, in.data() + 1, in.data(), in.data() + 2, out.data(), out.data() + 1,
                                  out.data() + 2);
    benchmark::DoNotOptimize(out.data());
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_YUV422ToRGB)->Apply(sizes);

void BM_YUV422ToRGB_Reference(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h * 2);
  cv::Mat src(h, w, CV_8UC2, in.data()), dst(h, w, CV_8UC3);
  cv::setNumThreads(threadBudget());
  for (auto _ : state) {
    cv::cvtColor(src, dst, cv::COLOR_YUV2RGB_UYVY);
    benchmark::DoNotOptimize(dst.data);
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_YUV422ToRGB_Reference)->Apply(sizes);

// A Bayer frame has one byte per pixel, so the input is w * h bytes and the RGB output three times
// that.
void BM_BayerNearestNeighbour(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h);
  std::vector<uint8_t> out(size_t(w) * h * 3);
  for (auto _ : state) {
    VideoBase::bayerNearestNeighbour(in.data(), out.data(), w, h, BayerPattern::BGGR);
    benchmark::DoNotOptimize(out.data());
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_BayerNearestNeighbour)->Apply(sizes);

void BM_BayerNearestNeighbour_Reference(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h);
  cv::Mat src(h, w, CV_8UC1, in.data()), dst(h, w, CV_8UC3);
  cv::setNumThreads(threadBudget());
  for (auto _ : state) {
    // The plain Bayer codes of cvtColor interpolate bilinearly. The pair therefore compares time
    // per frame; the pixels of the two sides are not checked against each other.
    cv::cvtColor(src, dst, cv::COLOR_BayerBG2RGB);
    benchmark::DoNotOptimize(dst.data);
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_BayerNearestNeighbour_Reference)->Apply(sizes);

void BM_BayerEdgeSense(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h);
  std::vector<uint8_t> out(size_t(w) * h * 3);
  for (auto _ : state) {
    VideoBase::bayerEdgeSense(in.data(), out.data(), w, h, BayerPattern::BGGR);
    benchmark::DoNotOptimize(out.data());
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_BayerEdgeSense)->Apply(sizes);

void BM_BayerEdgeSense_Reference(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h);
  cv::Mat src(h, w, CV_8UC1, in.data()), dst(h, w, CV_8UC3);
  cv::setNumThreads(threadBudget());
  for (auto _ : state) {
    // The _EA code selects OpenCV's edge-aware demosaicing, which costs more than the plain code
    // used in the previous pair.
    cv::cvtColor(src, dst, cv::COLOR_BayerBG2RGB_EA);
    benchmark::DoNotOptimize(dst.data);
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_BayerEdgeSense_Reference)->Apply(sizes);

// Bayer to four-byte pixels (0, R, G, B here, BGRA in OpenCV).
void BM_BayerNearestNeighbourXRGB(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h);
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (auto _ : state) {
    VideoBase::bayerNearestNeighbourXRGB(in.data(), out.data(), w, h, BayerPattern::BGGR);
    benchmark::DoNotOptimize(out.data());
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_BayerNearestNeighbourXRGB)->Apply(sizes);

void BM_BayerNearestNeighbourXRGB_Reference(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h);
  // Four channels are needed because the BGRA code writes an alpha byte for each pixel, giving
  // both sides w * h * 4 output bytes.
  cv::Mat src(h, w, CV_8UC1, in.data()), dst(h, w, CV_8UC4);
  cv::setNumThreads(threadBudget());
  for (auto _ : state) {
    cv::cvtColor(src, dst, cv::COLOR_BayerBG2BGRA);
    benchmark::DoNotOptimize(dst.data);
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_BayerNearestNeighbourXRGB_Reference)->Apply(sizes);

// Bayer to grey: 2x2 block weights here, OpenCV's grey demosaicing there.
void BM_BayerToGrey(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h);
  std::vector<uint8_t> out(size_t(w) * h);
  for (auto _ : state) {
    VideoBase::bayerToGrey(in.data(), out.data(), w, h, BayerPattern::BGGR);
    benchmark::DoNotOptimize(out.data());
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_BayerToGrey)->Apply(sizes);

void BM_BayerToGrey_Reference(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h);
  cv::Mat src(h, w, CV_8UC1, in.data()), dst(h, w, CV_8UC1);
  cv::setNumThreads(threadBudget());
  for (auto _ : state) {
    cv::cvtColor(src, dst, cv::COLOR_BayerBG2GRAY);
    benchmark::DoNotOptimize(dst.data);
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_BayerToGrey_Reference)->Apply(sizes);

// 4:2:2 to grey: weighted R, G, B here; OpenCV copies the luma.
void BM_YUV422ToGrey(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h * 2);
  std::vector<uint8_t> out(size_t(w) * h);
  for (auto _ : state) {
    // The same UYVY offsets as in the RGB benchmark, with a single output plane of one byte per
    // pixel.
    VideoBase::convertYUV422ToGrey(w, h, in.data() + 1, in.data(), in.data() + 2, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_YUV422ToGrey)->Apply(sizes);

void BM_YUV422ToGrey_Reference(benchmark::State& state) {
  const int w = state.range(0), h = state.range(1);
  auto in = randomBytes(size_t(w) * h * 2);
  cv::Mat src(h, w, CV_8UC2, in.data()), dst(h, w, CV_8UC1);
  cv::setNumThreads(threadBudget());
  for (auto _ : state) {
    cv::cvtColor(src, dst, cv::COLOR_YUV2GRAY_UYVY);
    benchmark::DoNotOptimize(dst.data);
  }
  setPixels(state, w, h);
}
BENCHMARK(BM_YUV422ToGrey_Reference)->Apply(sizes);

}  // namespace
