// Marker poses: the local pose action on 12 detected markers against OpenCV's
// planar-square solver per marker (what a user would otherwise call), and the
// RANSAC pose over 30 markers (2n hypotheses over all markers; no peer).
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/calib3d.hpp>
#include <random>
#include <vector>

#include "../tests/MarkerScene.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "Marker/KRVMarkerLocalPoseAction.h"
#include "Marker/KRVMarkerPoseRansacAction.h"
#include "TrackingFramework/Base/KRVTrackedObject.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

// Half the side of a marker, shared by the board and the reference's square so that both solvers
// work on the same geometry.
constexpr double kHalf = 0.05;

// A flat grid of aligned markers, all observed from the one pose in truth and stored in a data set
// under the keys "K" and "Object", which the benchmarks hand to their actions.
struct MarkerBoard {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  std::shared_ptr<TrackedObject> object = std::make_shared<TrackedObject>();
  std::vector<std::shared_ptr<Marker>> markers;
  IntrinsicData k = camera640();
  EuclideanTransform truth = viewPose(1.6, 0.4, 0.8, 0.3);

  MarkerBoard(int columns, int rows) {
    auto intrinsics = std::make_shared<IntrinsicDataPerspective>();
    intrinsics->getIntrinsicData() = k;
    data->set("K", intrinsics);
    data->set("Object", object);
    // The fixed seed gives a board of the same size the same observations on each run, so timings
    // stay comparable.
    std::mt19937 engine(7);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        // Centres lie 0.15 apart around the origin: four columns give x = -0.225, -0.075, 0.075
        // and 0.225. With sides of 0.10 a gap of 0.05 remains.
        auto marker = makeMarker(kHalf, placedAt(0.15 * (c - (columns - 1) / 2.0), 0.15 * (r - (rows - 1) / 2.0), 0.0));
        marker->setAlignmentState(Marker::ALIGNED);
        observe(*marker, k, truth, Eigen::Vector2d::Zero(), 0.3, &engine);
        // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
        #pragma GCC diagnostic push
        #if !defined(__clang__)
        #pragma GCC diagnostic ignored "-Wrestrict"
        #endif
        // The key uses the count before push_back, so the names run m0, m1 and so on without a
        // repeat.
        object->set("m" + std::to_string(markers.size()), marker);
        #pragma GCC diagnostic pop
        markers.push_back(marker);
      }
  }
};

void BM_LocalPose(benchmark::State& state) {
  MarkerBoard board(4, 3);
  MarkerLocalPoseAction action;
  action.setKey(0, "K");
  action.setKey(1, "Object");
  const ActionScope scope(board.data, nullptr);
  for (auto _ : state) {
    // Set again in each iteration so that a pass starts with all markers detected, whatever the
    // one before left behind; this small cost is part of the timing.
    for (auto& marker : board.markers) marker->setDetected(true);
    action.apply(scope);
    benchmark::DoNotOptimize(board.markers.back()->getSolutions().first.getT());
  }
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_LocalPose);

// Uses the same 4 by 3 board as BM_LocalPose. Camera matrix and image points are converted before
// the loop, so only the solver calls are timed.
void BM_LocalPose_Reference(benchmark::State& state) {
  MarkerBoard board(4, 3);
  const cv::Mat k = (cv::Mat_<double>(3, 3) << board.k.getFx(), 0, board.k.getCx(), 0, board.k.getFy(),
                     board.k.getCy(), 0, 0, 1);
  // SOLVEPNP_IPPE_SQUARE requires exactly this corner order, and the image points have to follow
  // it.
  const std::vector<cv::Point3d> square = {{-kHalf, kHalf, 0}, {kHalf, kHalf, 0}, {kHalf, -kHalf, 0}, {-kHalf, -kHalf, 0}};
  std::vector<std::vector<cv::Point2d>> images;
  for (const auto& marker : board.markers) {
    std::vector<cv::Point2d> image;
    for (const auto& c : *marker->getCorrespondences()) image.emplace_back(c.get2DPoint().x(), c.get2DPoint().y());
    images.push_back(image);
  }
  cv::Mat rvec, tvec;
  for (auto _ : state) {
    for (const auto& image : images) cv::solvePnP(square, image, k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE_SQUARE);
    benchmark::DoNotOptimize(tvec.data);
  }
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_LocalPose_Reference);

// The local action runs once, untimed, because the search draws its hypotheses from the solutions
// stored in the markers. With 30 markers, two solutions and four corners each, a pass makes 60 *
// 30 * 4 = 7200 projections.
void BM_MarkerPoseRansac(benchmark::State& state) {
  MarkerBoard board(6, 5);
  MarkerLocalPoseAction local;
  local.setKey(0, "K");
  local.setKey(1, "Object");
  const ActionScope scope(board.data, nullptr);
  local.apply(scope);
  MarkerPoseRansacAction ransac;
  // The two actions number their keys the other way round: here the tracked object is key 0 and
  // the intrinsics are key 1.
  ransac.setKey(0, "Object");
  ransac.setKey(1, "K");
  for (auto _ : state) {
    ransac.apply(scope);
    benchmark::DoNotOptimize(board.object->getExtrinsicData()->getT());
  }
  // Without a valid pose the loop would have timed a failed search, so the result is reported as
  // an error.
  if (!board.object->getExtrinsicData()->isValid()) state.SkipWithError("no pose");
}
BENCHMARK(BM_MarkerPoseRansac);

}  // namespace
