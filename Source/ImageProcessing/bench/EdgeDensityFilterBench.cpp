// The edge density filter as the edge trackers' correspondence creators call
// it (window 7, threshold 0.15, one stripe): on a VGA signed image, directly
// and through the OpenCV passes, which remove the same pixels; and on a
// 1024-pixel edge image as the edge renderer draws one, thin signed curves
// on an empty square. Time only: no other library offers this filter.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVEdgeDensityFilter.h"

using namespace KRV;

namespace {

// A rendered-like signed image: +1 on three objects (two boxes with a comb of
// close teeth, one disc), -1 on the background, so that it holds isolated
// boundaries and crowded ones.
ImageFLOAT signedEdgeFrame() {
  cv::Mat frame(480, 640, CV_32FC1, cv::Scalar(-1.0f));
  cv::rectangle(frame, cv::Rect(60, 60, 200, 150), cv::Scalar(1.0f), cv::FILLED);
  for (int x = 320; x < 600; x += 6) cv::rectangle(frame, cv::Rect(x, 80, 3, 300), cv::Scalar(1.0f), cv::FILLED);
  cv::circle(frame, cv::Point(180, 350), 90, cv::Scalar(1.0f), cv::FILLED);
  ImageFLOAT image;
  image.allocate(640, 480);
  frame.copyTo(imageToCvMat(image));
  return image;
}

// Arg 0: the filter as the callers run it (the direct computation for these
// settings); arg 1: the same result through the whole-image OpenCV passes.
void BM_RemoveCrowdedEdges(benchmark::State& state) {
  cv::setNumThreads(1);
  const bool passes = state.range(0) == 1;
  const ImageFLOAT frame = signedEdgeFrame();
  ImageFLOAT image(frame);
  EdgeDensityFilter filter;
  auto run = [&] {
    if (passes)
      filter.removeCrowdedEdgesByPasses(image, 7, 0.15f, 1.0);
    else
      filter.removeCrowdedEdges(image, 7, 0.15f, 1.0);
  };
  run();  // the first call sizes the work images
  for (auto _ : state) {
    state.PauseTiming();
    image.copyPixelsFrom(frame);
    state.ResumeTiming();
    run();
    benchmark::DoNotOptimize(image.getData());
  }
  state.SetLabel(passes ? "OpenCV passes" : "direct");
  state.counters["kept"] = static_cast<double>(cv::countNonZero(imageToCvMat(image)));
}
BENCHMARK(BM_RemoveCrowdedEdges)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A cube seen from its corner as the edge renderer draws it at 1024 pixels:
// three faces (a hexagon cut by three inner edges) and a square block in
// front of one face. Where two regions meet, the pixel of the nearer one
// holds its depth and its neighbour across the edge minus its own depth; all
// other pixels are 0.
ImageFLOAT renderedCubeEdges() {
  const int size = 1024;
  cv::Mat regions(size, size, CV_8U, cv::Scalar(0));
  const cv::Point centre(500, 530);
  std::array<cv::Point, 6> hexagon;
  for (int k = 0; k < 6; ++k) {
    const double angle = CV_PI / 3.0 * k + 0.2;
    hexagon[std::size_t(k)] = centre + cv::Point(int(400 * std::cos(angle)), int(380 * std::sin(angle)));
  }
  for (int face = 0; face < 3; ++face) {
    const std::array<cv::Point, 4> quad{centre, hexagon[std::size_t(2 * face)], hexagon[std::size_t(2 * face + 1)],
                                        hexagon[std::size_t((2 * face + 2) % 6)]};
    cv::fillConvexPoly(regions, quad.data(), 4, cv::Scalar(1 + face));
  }
  cv::rectangle(regions, cv::Rect(560, 420, 150, 140), cv::Scalar(4), cv::FILLED);
  const float depth[5] = {0.0f, 0.52f, 0.47f, 0.49f, 0.41f};
  cv::Mat frame(size, size, CV_32FC1, cv::Scalar(0.0f));
  auto edge = [&](cv::Point p, cv::Point q) {
    const int a = regions.at<uint8_t>(p), b = regions.at<uint8_t>(q);
    if (a == b) return;
    // The nearer region (background counts as farthest) keeps its depth.
    const bool aNearer = b == 0 || (a != 0 && depth[a] < depth[b]);
    const float z = aNearer ? depth[a] : depth[b];
    frame.at<float>(aNearer ? p : q) = z;
    frame.at<float>(aNearer ? q : p) = -z;
  };
  for (int y = 0; y + 1 < size; ++y)
    for (int x = 0; x + 1 < size; ++x) {
      edge({x, y}, {x + 1, y});
      edge({x, y}, {x, y + 1});
    }
  ImageFLOAT image;
  image.allocate(size, size);
  frame.copyTo(imageToCvMat(image));
  return image;
}

void BM_RemoveCrowdedRenderedEdges(benchmark::State& state) {
  cv::setNumThreads(1);
  const ImageFLOAT frame = renderedCubeEdges();
  ImageFLOAT image(frame);
  EdgeDensityFilter filter;
  filter.removeCrowdedEdges(image, 7, 0.15f, 1.0);  // sizes the work images
  for (auto _ : state) {
    state.PauseTiming();
    image.copyPixelsFrom(frame);
    state.ResumeTiming();
    filter.removeCrowdedEdges(image, 7, 0.15f, 1.0);
    benchmark::DoNotOptimize(image.getData());
  }
  state.counters["kept"] = static_cast<double>(cv::countNonZero(imageToCvMat(image)));
  state.counters["edges"] = static_cast<double>(cv::countNonZero(imageToCvMat(frame)));
}
BENCHMARK(BM_RemoveCrowdedRenderedEdges)->Unit(benchmark::kMillisecond);

}  // namespace
