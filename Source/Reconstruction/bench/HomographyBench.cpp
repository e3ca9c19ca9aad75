// Homography from 50 point pairs against cv::findHomography (method 0).
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <random>
#include <vector>

#include "Math/KRVCollineation.h"
#include "Reconstruction/KRVEpipolarGeometryAlgorithmsPlanar.h"

using namespace KRV;

namespace {

// Holds the same 50 pairs in three layouts, one for each solver's signature, so that no conversion
// has to run inside a timed loop. The fixed seed gives all benchmarks the same input.
struct Pairs {
  std::vector<HomgPoint2T<double>> src, dst;
  DataContainer<HomgPoint2T<double>> srcContainer, dstContainer;
  std::vector<cv::Point2d> cvSrc, cvDst;
  Pairs() {
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(0, 640);
    std::normal_distribution<double> noise(0, 0.5);
    // Over the 0 to 640 range the third row gives a q[2] between 0.936 and 1.128, so the division
    // below stays well away from zero.
    const cv::Matx33d H(0.9, 0.05, 12, -0.03, 1.1, 5, 2e-4, -1e-4, 1);
    for (int i = 0; i < 50; ++i) {
      const double x = u(rng), y = u(rng);
      const cv::Vec3d q = H * cv::Vec3d(x, y, 1);
      const double mx = q[0] / q[2] + noise(rng), my = q[1] / q[2] + noise(rng);
      src.emplace_back(x, y);
      dst.emplace_back(mx, my);
      srcContainer.push_back(src.back());
      dstContainer.push_back(dst.back());
      cvSrc.emplace_back(x, y);
      cvDst.emplace_back(mx, my);
    }
  }
};

// The static is built on the first call. Every benchmark fetches it before its loop, which keeps
// the point generation out of the measured time.
const Pairs& pairs() {
  static const Pairs p;
  return p;
}

void BM_Homography50(benchmark::State& state) {
  const Pairs& p = pairs();
  // DoNotOptimize keeps the otherwise unused result alive, so the solve cannot be dropped from the
  // loop.
  for (auto _ : state) benchmark::DoNotOptimize(EpipolarGeometryAlgorithmsPlanar::HMatrixLinearSolution(p.srcContainer, p.dstContainer));
}
BENCHMARK(BM_Homography50);

void BM_Homography50_Reference(benchmark::State& state) {
  const Pairs& p = pairs();
  for (auto _ : state) benchmark::DoNotOptimize(cv::findHomography(p.cvSrc, p.cvDst, 0));
}
BENCHMARK(BM_Homography50_Reference);

void BM_Collineation50(benchmark::State& state) {
  const Pairs& p = pairs();
  for (auto _ : state) benchmark::DoNotOptimize(Collineation::solve(p.src, p.dst, true));
}
BENCHMARK(BM_Collineation50);

void BM_Collineation50_Reference(benchmark::State& state) {
  const Pairs& p = pairs();
  for (auto _ : state) benchmark::DoNotOptimize(cv::findHomography(p.cvSrc, p.cvDst, 0));
}
BENCHMARK(BM_Collineation50_Reference);

}  // namespace
