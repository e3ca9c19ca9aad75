// The edge density filter on a VGA signed edge image as the edge trackers'
// correspondence creators call it (window 7, threshold 0.15, one stripe),
// directly and through the OpenCV passes, which remove the same pixels.
// Time only: no other library offers this filter.
#include <benchmark/benchmark.h>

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

}  // namespace
