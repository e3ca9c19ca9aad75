// The 54 corners of a rendered 1920 x 1080 chessboard refined from estimates
// up to 1.5 px off with half window 5: the SDK's refiner against
// cv::cornerSubPix with the same window and stop rule (100 steps, 1e-15),
// each with the RMS error to the rendering's truth. The window sizes of the
// same corners are timed alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVRefineCorner.h"
#include "ImageProcessing/KRVRefinementWindowSizes.h"
#include "TestSupport/KRVTestChessboard.h"

using namespace KRV;

namespace {

// Renders one chessboard with known corner positions and shifts those positions at random to get
// the starting estimates. The benchmarks share this single instance through frame(), so both
// refiners start from equal estimates on equal pixels. Each reports the error left after its last
// pass through rms(), which compares with the rendered corners by index.
struct Frame {
  Testing::ChessboardImage board;
  ImageGREY image;
  std::vector<cv::Point2f> estimates;
  Frame() {
    Testing::ChessboardStyle style;
    style.squareSide = 28.5;
    style.blurSigma = 1.0;
    style.noiseSigma = 3.0;
    const cv::Matx33d K(1500.0, 0.0, 959.5, 0.0, 1500.0, 539.5, 0.0, 0.0, 1.0);
    board = Testing::renderChessboard({1920, 1080},
                                      Testing::poseBoardToImage(K, cv::Vec3d(0.3, -0.2, 0.1), cv::Vec3d(10, -5, 700)), style);
    // Allocation must come first: copyTo writes into the image's own pixels only if the
    // destination already has the matching size and type.
    image.allocate(1920, 1080);
    board.image.copyTo(imageToCvMat(image));
    // The fixed seed repeats the same offsets in each run. Uniform offsets within 1.5 px have a
    // variance of 0.75 per axis, so about 1.22 px RMS is expected before refinement.
    cv::RNG rng(21);
    for (const cv::Point2d& p : board.corners)
      estimates.emplace_back(static_cast<float>(p.x + rng.uniform(-1.5, 1.5)),
                             static_cast<float>(p.y + rng.uniform(-1.5, 1.5)));
  }
  // Accepts both the double and the float points of the two benchmarks. The points must be in the
  // order of board.corners and not be empty, as the sum is divided by their count.
  template <typename P>
  double rms(const std::vector<P>& points) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
      sum += std::pow(points[i].x - board.corners[i].x, 2) + std::pow(points[i].y - board.corners[i].y, 2);
    return std::sqrt(sum / static_cast<double>(points.size()));
  }
};

const Frame& frame() {
  static const Frame f;
  return f;
}

constexpr uint32_t kHalfWindow = 5;

void BM_RefineCorner(benchmark::State& state) {
  cv::setNumThreads(1);
  const Frame& f = frame();
  std::vector<cv::Point2d> refined(f.estimates.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < f.estimates.size(); ++i) {
      RefineCorner refiner(kHalfWindow, kHalfWindow);
      // Starts from the estimate in each pass, since the refiner moves the corner in place; a
      // corner already refined would make later passes easier.
      HomgPoint2T<double> corner(f.estimates[i].x, f.estimates[i].y);
      refiner.FindCornerSubPix(f.image, corner, kHalfWindow);
      refined[i] = {corner.x(), corner.y()};
    }
    benchmark::DoNotOptimize(refined.data());
  }
  state.counters["rms_px"] = f.rms(refined);
}
BENCHMARK(BM_RefineCorner)->Unit(benchmark::kMicrosecond);

void BM_RefineCorner_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const Frame& f = frame();
  std::vector<cv::Point2f> refined;
  for (auto _ : state) {
    // cornerSubPix also overwrites its input, so the estimates are restored inside the timed loop.
    refined = f.estimates;
    cv::cornerSubPix(f.board.image, refined, cv::Size(kHalfWindow, kHalfWindow), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 100, 1e-15));
    benchmark::DoNotOptimize(refined.data());
  }
  state.counters["rms_px"] = f.rms(refined);
}
BENCHMARK(BM_RefineCorner_Reference)->Unit(benchmark::kMicrosecond);

void BM_RefinementWindowSizes(benchmark::State& state) {
  cv::setNumThreads(1);
  const Frame& f = frame();
  std::vector<HomgPoint2T<double>> image, plane;
  for (std::size_t i = 0; i < f.estimates.size(); ++i) {
    image.emplace_back(f.estimates[i].x, f.estimates[i].y);
    plane.emplace_back(f.board.boardCorners[i].x, f.board.boardCorners[i].y);
  }
  // Solved once before the loop, so only the window sizes are timed. The two point lists are
  // paired by index.
  const Collineation h = Collineation::solve(plane, image, true);
  for (auto _ : state) {
    auto sizes = computeRefinementWindowSizes(image, 1920, 1080, plane, h, {}, 28.5, 0.8, 28.5);
    benchmark::DoNotOptimize(sizes.data());
  }
}
BENCHMARK(BM_RefinementWindowSizes)->Unit(benchmark::kMicrosecond);

}  // namespace
