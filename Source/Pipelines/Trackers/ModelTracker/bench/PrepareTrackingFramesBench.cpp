// One VGA grey camera prepared for a tracking pass (half image, small image
// of at most 320 pixels and its five-level pyramid), next to the same images
// made with OpenCV: a nearest-neighbour resize for the half image, an area
// resize for the small one and cv::buildPyramid.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "DataBases/KRVImageCvMat.h"
#include "ModelTracker/KRVTrackingFrame.h"

using namespace KRV;

namespace {

std::shared_ptr<ImageGREY> noiseFrame() {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(640, 480);
  std::mt19937 random(5);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = uint8_t(random());
  return image;
}

void BM_PrepareTrackingFrames(benchmark::State& state) {
  cv::setNumThreads(1);
  CameraFrameReference reference;
  reference.greyImage = noiseFrame();
  reference.colorImage = std::make_shared<ImageRGB>();
  reference.displayImage = std::make_shared<ImageRGBA>();
  const std::vector<CameraFrameReference> references = {reference};
  for (auto _ : state) {
    std::vector<TrackingFrame> frames = prepareTrackingFrames(references, false);
    benchmark::DoNotOptimize(frames[0].pyramid->getLevel(4)->getPixels());
  }
}
BENCHMARK(BM_PrepareTrackingFrames);

void BM_PrepareTrackingFrames_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto image = noiseFrame();
  const cv::Mat input = imageToCvMat(*image);
  for (auto _ : state) {
    cv::Mat half, small;
    std::vector<cv::Mat> pyramid;
    cv::resize(input, half, cv::Size(input.cols / 2, input.rows / 2), 0.0, 0.0, cv::INTER_NEAREST);
    cv::resize(input, small, cv::Size(320, 240), 0.0, 0.0, cv::INTER_AREA);
    cv::buildPyramid(small, pyramid, 4);
    benchmark::DoNotOptimize(pyramid[4].data);
    benchmark::DoNotOptimize(half.data);
  }
}
BENCHMARK(BM_PrepareTrackingFrames_Reference);

}  // namespace
