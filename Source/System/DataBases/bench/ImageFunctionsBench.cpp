// The per-frame grey conversion of every tracker: copyImage RGBA into GREY at
// 1080p against OpenCV's RGBA-to-grey conversion. The formulas differ
// ((R + 2G + B) / 4 here, OpenCV's weighted sum there): compare time only.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "DataBases/KRVImageCvMat.h"
#include "DataBases/KRVImageFunctions.h"

using namespace KRV;

namespace {

ImageRGBA randomRGBA(unsigned width, unsigned height) {
  std::mt19937 rng(9);
  ImageRGBA image;
  image.allocate(width, height);
  auto* bytes = reinterpret_cast<uint8_t*>(image.getPixels());
  for (std::size_t i = 0; i < image.getPixelCount() * 4; ++i) bytes[i] = static_cast<uint8_t>(rng());
  return image;
}

void BM_CopyImageRGBAToGrey(benchmark::State& state) {
  const ImageRGBA source = randomRGBA(1920, 1080);
  ImageGREY grey;
  for (auto _ : state) {
    ImageFunctions::copyImage(source, grey);
    benchmark::DoNotOptimize(grey.getPixels());
  }
}

void BM_CopyImageRGBAToGrey_Reference(benchmark::State& state) {
  const ImageRGBA source = randomRGBA(1920, 1080);
  const cv::Mat in = imageToCvMat(source);
  cv::Mat out;
  for (auto _ : state) {
    cv::cvtColor(in, out, cv::COLOR_RGBA2GRAY);
    benchmark::DoNotOptimize(out.data);
  }
}

}  // namespace

BENCHMARK(BM_CopyImageRGBAToGrey);
BENCHMARK(BM_CopyImageRGBAToGrey_Reference);
