// Shi-Tomasi corners of a VGA frame with the KLT seeding's settings, next to
// cv::goodFeaturesToTrack with the same window and minimum distance and a
// quality level that gives about the same number of corners. Both sides run
// on one thread: the detector works on the calling thread alone, and OpenCV
// is held to one thread for the pair and restored afterwards.
//
// OpenCV allocates its work images on every call. Whether glibc serves them
// from the heap or maps and unmaps them each time depends on what ran before
// in the process (its mmap and trim thresholds adapt to earlier frees): the
// reference took 3.5 ms alone and 13 ms after the detector's benchmark. Both
// sides therefore run with fixed thresholds, the steady state of a tracker
// that detects frame after frame.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVShiThomasiCornerDetector.h"
#include "OneOpenCVThread.h"

using namespace KRV;

namespace {

void steadyAllocator() {
  constexpr int kThreshold = 64 << 20;
  mallopt(M_MMAP_THRESHOLD, kThreshold);
  mallopt(M_TRIM_THRESHOLD, kThreshold);
}

ImageGREY textureFrame() {
  cv::Mat noise(480, 640, CV_8U);
  cv::theRNG().state = 12;
  cv::randu(noise, 0, 256);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), 2.0);
  cv::normalize(noise, noise, 0, 255, cv::NORM_MINMAX);
  ImageGREY image;
  image.allocate(640, 480);
  noise.copyTo(imageToCvMat(image));
  return image;
}

ShiThomasiCornerDetector::Parameters seeding() {
  ShiThomasiCornerDetector::Parameters p;
  p.maxCornersPerCell = 10;
  p.responseThreshold = 0.01f;
  return p;
}

void BM_ShiTomasi(benchmark::State& state) {
  steadyAllocator();
  const OneOpenCVThread oneThread;
  const ImageGREY image = textureFrame();
  ShiThomasiCornerDetector detector;
  Point2Container points;
  for (auto _ : state) {
    detector.detect(image, points, seeding());
    benchmark::DoNotOptimize(points.getPoints().data());
  }
  state.counters["corners"] = static_cast<double>(points.size());
}
BENCHMARK(BM_ShiTomasi)->Unit(benchmark::kMillisecond);

void BM_ShiTomasi_Reference(benchmark::State& state) {
  steadyAllocator();
  const OneOpenCVThread oneThread;
  const ImageGREY image = textureFrame();
  const cv::Mat frame = imageToCvMat(image);
  std::vector<cv::Point2f> corners;
  for (auto _ : state) {
    cv::goodFeaturesToTrack(frame, corners, 360, 0.01, 20, cv::noArray(), 9);
    benchmark::DoNotOptimize(corners.data());
  }
  state.counters["corners"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_ShiTomasi_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
