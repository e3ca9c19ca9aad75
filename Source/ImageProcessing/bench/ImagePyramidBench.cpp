// Five pyramid levels of a VGA frame with the 5-tap binomial kernel, next to
// four cv::pyrDown calls (the same [1 4 6 4 1] kernel).
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <random>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVImagePyramid.h"

using namespace KRV;

namespace {

// Times the building of a five-level pyramid against four cv::pyrDown calls on the same noise
// image. The fixed seed gives both benchmarks equal pixels, and each sets OpenCV to one thread
// before its loop.
std::shared_ptr<ImageGREY> noiseFrame() {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(640, 480);
  std::mt19937 random(3);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = uint8_t(random());
  return image;
}

void BM_ImagePyramid(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto image = noiseFrame();
  ImagePyramid pyramid(image, 5, 5, 1);
  for (auto _ : state) {
    // The pyramid object is kept across iterations, so its construction is not timed.
    pyramid.calculatePyramid(image, 5, 5, 1);
    benchmark::DoNotOptimize(pyramid.getLevel(4)->getPixels());
  }
}
BENCHMARK(BM_ImagePyramid);

void BM_ImagePyramid_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto image = noiseFrame();
  const cv::Mat level0 = imageToCvMat(*image);
  cv::Mat levels[5];
  for (auto _ : state) {
    // Assigning a cv::Mat shares the pixels, so level 0 costs no copy; the four halvings then go
    // from 640 x 480 down to 40 x 30.
    levels[0] = level0;
    for (int i = 1; i < 5; ++i)
      cv::pyrDown(levels[i - 1], levels[i], cv::Size(levels[i - 1].cols / 2, levels[i - 1].rows / 2),
                  cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(levels[4].data);
  }
}
BENCHMARK(BM_ImagePyramid_Reference);

}  // namespace
