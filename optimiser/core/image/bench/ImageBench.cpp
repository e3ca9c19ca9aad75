// Mip chains against OpenCV's area resize halving level by level (the same
// values for power-of-two sizes), and the dilation of a padded bake target.
#include "image/MipChain.h"
#include "image/PostProcessing.h"

#include "KwBenchBrief.h"
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> noiseImage(std::uint64_t side) {
    std::vector<std::uint8_t> pixels(side * side * 4);
    std::uint32_t state = 12345;
    for (auto& p : pixels) {
        // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same image on every
        // run. The top byte is used because the low bits of such a generator repeat after short
        // periods.
        state = state * 1664525u + 1013904223u;
        p = std::uint8_t(state >> 24);
    }
    return pixels;
}

std::uint64_t mipSide() { return kw::benchSize<std::uint64_t>(4096, 512); }

void BM_MipChain(benchmark::State& state) {
    const std::uint64_t side = mipSide();
    std::vector<std::uint8_t> pixels = noiseImage(side);
    tsn::TextureView view;
    view.width = side;
    view.height = side;
    view.format = tsn::RGBA8;
    view.data = pixels.data();
    for (auto _ : state) {
        // Created inside the loop, so each iteration also pays for allocating the levels, as the
        // reference does.
        tsn::MipChain chain;
        tsn::buildMipChain(view, chain);
        benchmark::DoNotOptimize(chain.back().data());
    }
}
// Wall-clock time also covers work done on other threads, which the main thread's CPU time would
// miss.
BENCHMARK(BM_MipChain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MipChain_Reference(benchmark::State& state) {
    const int side = int(mipSide());
    std::vector<std::uint8_t> pixels = noiseImage(std::uint64_t(side));
    // The matrix wraps the vector's memory without copying, so pixels must stay alive and
    // unresized.
    const cv::Mat image(side, side, CV_8UC4, pixels.data());
    for (auto _ : state) {
        std::vector<cv::Mat> levels;
        // source points into levels, so growth must not reallocate. A side of 4096 adds 12 levels,
        // 2048 down to 1, well within 32.
        levels.reserve(32);
        const cv::Mat* source = &image;
        for (int s = side / 2; s >= 1; s /= 2) {
            levels.emplace_back();
            cv::resize(*source, levels.back(), cv::Size(s, s), 0, 0, cv::INTER_AREA);
            source = &levels.back();
        }
        benchmark::DoNotOptimize(levels.back().data);
    }
}
BENCHMARK(BM_MipChain_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DilateTexture(benchmark::State& state) {
    const std::uint64_t side = kw::benchSize<std::uint64_t>(2048, 256);
    // Coverage: discs of charts on a grid, about half the texels.
    std::vector<std::uint8_t> coverage(side * side);
    // A side of 2048 gives cells of 128 and discs of radius 0.4 * 128 = 51.2, covering pi * 0.16,
    // or about 0.503, of each cell.
    const std::uint64_t cell = side / 16;
    for (std::uint64_t y = 0; y < side; ++y) {
        for (std::uint64_t x = 0; x < side; ++x) {
            const double dx = double(x % cell) - double(cell) / 2, dy = double(y % cell) - double(cell) / 2;
            coverage[y * side + x] = dx * dx + dy * dy < 0.16 * double(cell * cell) ? 255 : 0;
        }
    }
    const std::vector<std::uint8_t> original = noiseImage(side);
    std::vector<std::uint8_t> pixels;
    tsn::TextureView view, mask;
    view.width = mask.width = side;
    view.height = mask.height = side;
    view.format = tsn::RGBA8;
    mask.format = tsn::R8;
    mask.data = coverage.data();
    for (auto _ : state) {
        state.PauseTiming();
        // The dilation writes into pixels, so every iteration starts from a fresh copy, made while
        // the timer is paused. The data pointer is set afterwards because the assignment can
        // reallocate, as it does the first time.
        pixels = original;
        view.data = pixels.data();
        state.ResumeTiming();
        tsn::dilateTexture(view, mask, 255, 8);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_DilateTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
