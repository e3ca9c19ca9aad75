// Per-frame image helpers next to the OpenCV calls a user would otherwise
// make: Gaussian smoothing (kernel sizes 3, 5 and 7, grey and RGBA, 640 x 480
// and 1080p, one thread and four), the grey-to-RGBA debug image, the
// line-model overlay and the field-of-view crop.
#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>
#include <random>
#include <utility>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVImageCropToFitFovAction.h"
#include "ImageProcessing/KRVImageDrawUtils.h"
#include "ImageProcessing/KRVImageHelper.h"

using namespace KRV;

namespace {

template <typename I>
I randomImage(unsigned width, unsigned height) {
  std::mt19937 rng(5);
  I image;
  image.allocate(width, height);
  auto* bytes = reinterpret_cast<uint8_t*>(image.getPixels());
  for (std::size_t i = 0; i < image.getPixelCount() * sizeof(typename I::PixelType); ++i)
    bytes[i] = static_cast<uint8_t>(rng());
  return image;
}

// Gaussian smoothing of kernel sizes 3, 5 and 7 (sigma 1.5) against
// cv::GaussianBlur with the same kernel and repeated borders, on grey and
// RGBA images of 640 x 480 and 1920 x 1080, each on one thread and on four
// (OpenCV's worker threads, which both sides split their rows over). The
// reference rows also count the bytes in which OpenCV's fixed-point result
// differs from ours. Arguments: kernel size, width, height, threads.
constexpr double kGaussSigma = 1.5;

// Holds OpenCV's worker threads at a count while it lives.
class OpenCVThreads {
 public:
  explicit OpenCVThreads(int count) : previous_(cv::getNumThreads()) { cv::setNumThreads(count); }
  ~OpenCVThreads() { cv::setNumThreads(previous_); }
  OpenCVThreads(const OpenCVThreads&) = delete;
  OpenCVThreads& operator=(const OpenCVThreads&) = delete;

 private:
  int previous_;
};

template <typename I>
void gauss(benchmark::State& state) {
  const auto size = static_cast<unsigned>(state.range(0));
  const OpenCVThreads threads(static_cast<int>(state.range(3)));
  const I source = randomImage<I>(static_cast<unsigned>(state.range(1)), static_cast<unsigned>(state.range(2)));
  I destination;
  // One untimed call sizes the destination and starts the worker threads, as
  // the reference's untimed call sizes its output; a brief run then times
  // the filter, not the first allocation.
  ImageHelper::gaussFilter(source, destination, size, kGaussSigma);
  for (auto _ : state) {
    ImageHelper::gaussFilter(source, destination, size, kGaussSigma);
    benchmark::DoNotOptimize(destination.getPixels());
  }
}

template <typename I>
void gaussReference(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const OpenCVThreads threads(static_cast<int>(state.range(3)));
  const I source = randomImage<I>(static_cast<unsigned>(state.range(1)), static_cast<unsigned>(state.range(2)));
  const cv::Mat in = imageToCvMat(source);
  cv::Mat out;
  cv::GaussianBlur(in, out, cv::Size(size, size), kGaussSigma, kGaussSigma, cv::BORDER_REPLICATE);
  // How far OpenCV's fixed-point bytes are from ours (the double sums):
  // the share of bytes that differ and the largest difference.
  I ours;
  ImageHelper::gaussFilter(source, ours, static_cast<unsigned>(size), kGaussSigma);
  cv::Mat difference;
  cv::absdiff(imageToCvMat(ours), out, difference);
  double largest = 0.0;
  cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
  state.counters["differing_bytes"] =
      static_cast<double>(cv::countNonZero(difference.reshape(1))) / static_cast<double>(difference.total() * difference.channels());
  state.counters["largest_difference"] = largest;
  for (auto _ : state) {
    cv::GaussianBlur(in, out, cv::Size(size, size), kGaussSigma, kGaussSigma, cv::BORDER_REPLICATE);
    benchmark::DoNotOptimize(out.data);
  }
}

void gaussArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"size", "w", "h", "threads"});
  for (int threads : {1, 4})
    for (int size : {3, 5, 7})
      for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) b->Args({size, w, h, threads});
}

void BM_GaussFilter(benchmark::State& state) { gauss<ImageGREY>(state); }
void BM_GaussFilter_Reference(benchmark::State& state) { gaussReference<ImageGREY>(state); }
void BM_GaussFilterRGBA(benchmark::State& state) { gauss<ImageRGBA>(state); }
void BM_GaussFilterRGBA_Reference(benchmark::State& state) { gaussReference<ImageRGBA>(state); }
BENCHMARK(BM_GaussFilter)->Apply(gaussArguments)->UseRealTime();
BENCHMARK(BM_GaussFilter_Reference)->Apply(gaussArguments)->UseRealTime();
BENCHMARK(BM_GaussFilterRGBA)->Apply(gaussArguments)->UseRealTime();
BENCHMARK(BM_GaussFilterRGBA_Reference)->Apply(gaussArguments)->UseRealTime();

void BM_ScaleGreyToRGBA(benchmark::State& state) {
  const ImageGREY grey = randomImage<ImageGREY>(320, 240);
  const IntrinsicData intrinsics = IntrinsicData::makeGuessed(Resolution(640, 480));
  for (auto _ : state) benchmark::DoNotOptimize(ImageDrawUtils::scaleGreyToRGBA(grey, intrinsics));
}
void BM_ScaleGreyToRGBA_Reference(benchmark::State& state) {
  const ImageGREY grey = randomImage<ImageGREY>(320, 240);
  const cv::Mat in = imageToCvMat(grey);
  for (auto _ : state) {
    cv::Mat scaled, rgba;
    cv::resize(in, scaled, cv::Size(640, 480), 0, 0, cv::INTER_LINEAR);
    cv::cvtColor(scaled, rgba, cv::COLOR_GRAY2RGBA);
    benchmark::DoNotOptimize(rgba.data);
  }
}
BENCHMARK(BM_ScaleGreyToRGBA);
BENCHMARK(BM_ScaleGreyToRGBA_Reference);

// A line-model image: about 5 % of the pixels drawn.
ImageRGBA lineModel() {
  ImageRGBA lines = randomImage<ImageRGBA>(640, 480);
  for (std::size_t i = 0; i < lines.getPixelCount(); ++i)
    if (lines.getPixels()[i].a > 12) lines.getPixels()[i].a = 0;
  return lines;
}

void BM_CombineImages(benchmark::State& state) {
  const ImageRGBA lines = lineModel();
  ImageRGBA target = randomImage<ImageRGBA>(640, 480);
  for (auto _ : state) {
    ImageDrawUtils::combineImages(lines, target);
    benchmark::DoNotOptimize(target.getPixels());
  }
}
void BM_CombineImages_Reference(benchmark::State& state) {
  const ImageRGBA lines = lineModel();
  ImageRGBA target = randomImage<ImageRGBA>(640, 480);
  const cv::Mat overlay = imageToCvMat(lines);
  cv::Mat out = imageToCvMat(target);
  for (auto _ : state) {
    std::vector<cv::Mat> channels;
    cv::split(overlay, channels);
    overlay.copyTo(out, channels[3] > 0);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_CombineImages);
BENCHMARK(BM_CombineImages_Reference);

void BM_CropToFov(benchmark::State& state) {
  auto set = std::make_shared<DataSet>();
  set->set("Image", std::make_shared<ImageRGBA>(randomImage<ImageRGBA>(1920, 1080)));
  set->set("Intrinsic", std::make_shared<IntrinsicDataPerspective>(1920, 1080, 0.5, 0.5 * 1920 / 1080, 0.5, 0.5, 0.0));
  ImageCropToFitFovAction action;
  action.setKey(0, "Image");
  action.setKey(1, "Cropped");
  action.setKey(2, "Intrinsic");
  action.setKey(3, "CroppedIntrinsic");
  const ActionScope scope(set, nullptr);
  action.init(scope);
  for (auto _ : state) benchmark::DoNotOptimize(action.apply(scope));
}
void BM_CropToFov_Reference(benchmark::State& state) {
  const ImageRGBA image = randomImage<ImageRGBA>(1920, 1080);
  const cv::Mat in = imageToCvMat(image);
  cv::Mat out;
  for (auto _ : state) {
    in(cv::Rect(288, 162, 1344, 756)).copyTo(out);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_CropToFov);
BENCHMARK(BM_CropToFov_Reference);

}  // namespace

// Half-sampling a 1080p grey camera frame against OpenCV's nearest-neighbour resize.
void BM_HalfSample(benchmark::State& state) {
  const ImageGREY source = randomImage<ImageGREY>(1920, 1080);
  ImageGREY half;
  for (auto _ : state) {
    ImageHelper::halfSample(source, half);
    benchmark::DoNotOptimize(half.getPixels());
  }
}
void BM_HalfSample_Reference(benchmark::State& state) {
  const ImageGREY source = randomImage<ImageGREY>(1920, 1080);
  const cv::Mat in = imageToCvMat(source);
  cv::Mat out;
  for (auto _ : state) {
    cv::resize(in, out, cv::Size(960, 540), 0.0, 0.0, cv::INTER_NEAREST);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_HalfSample);
BENCHMARK(BM_HalfSample_Reference);

// Gradient images of a 640×480 grey frame on both sides: central differences
// in x and y, pixels where neither exceeds the threshold left 0, magnitude
// and direction of the others, magnitudes scaled by the largest. The
// reference writes the same steps with OpenCV (filter2D with the kernel
// [-1 0 1] and its transpose, cartToPolar, a threshold mask, the maximum).
constexpr uint32_t kGradientThreshold = 10;

void BM_ImageGradient(benchmark::State& state) {
  const ImageGREY source = randomImage<ImageGREY>(640, 480);
  GradientImages gradient;
  for (auto _ : state) {
    ImageHelper::imageGradient(source, kGradientThreshold, gradient);
    benchmark::DoNotOptimize(gradient.magnitude.getPixels());
  }
  state.SetLabel("grey");
}
void BM_ImageGradient_Reference(benchmark::State& state) {
  const ImageGREY source = randomImage<ImageGREY>(640, 480);
  const cv::Mat grey = imageToCvMat(source);
  const cv::Mat kx = (cv::Mat_<float>(1, 3) << -1.0f, 0.0f, 1.0f);
  const cv::Mat ky = kx.t();
  const float limit = static_cast<float>(kGradientThreshold);
  cv::Mat fx, fy, magnitude, angle, strong, weak;
  for (auto _ : state) {
    cv::filter2D(grey, fx, CV_32F, kx, cv::Point(-1, -1), 0.0, cv::BORDER_CONSTANT);
    cv::filter2D(grey, fy, CV_32F, ky, cv::Point(-1, -1), 0.0, cv::BORDER_CONSTANT);
    cv::cartToPolar(fx, fy, magnitude, angle);
    strong = (cv::abs(fx) > limit) | (cv::abs(fy) > limit);
    cv::bitwise_not(strong, weak);
    magnitude.setTo(0.0f, weak);
    angle.setTo(0.0f, weak);
    double largest = 0.0;
    cv::minMaxLoc(magnitude, nullptr, &largest);
    if (largest > 0.0) magnitude *= 1.0 / largest;
    benchmark::DoNotOptimize(magnitude.data);
  }
  state.SetLabel("grey");
}
BENCHMARK(BM_ImageGradient);
BENCHMARK(BM_ImageGradient_Reference);
