// The chessboard corner refinement action on the 54 corners of a rendered
// 1920 x 1080 board, estimates up to 1.5 px off: with the SDK's refiner
// (per-corner windows, refined until the position stops changing) against
// the action's OpenCV path (cv::cornerSubPix with the largest window and
// the stop rule 30 steps / 0.1), each with its RMS error to the truth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <opencv2/core/utility.hpp>

#include "Actions/KRVActionPipe.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImageCvMat.h"
#include "OpenCV/KRVOCVCornerRefinementAction.h"
#include "TestSupport/KRVTestChessboard.h"

using namespace KRV;

namespace {

struct Frame {
  Testing::ChessboardImage board;
  std::shared_ptr<ImageGREY> image = std::make_shared<ImageGREY>();
  std::shared_ptr<OCVCornerRefinementAction::Container> estimates =
      std::make_shared<OCVCornerRefinementAction::Container>();
  Frame() {
    Testing::ChessboardStyle style;
    style.squareSide = 28.5;
    style.blurSigma = 1.0;
    style.noiseSigma = 3.0;
    const cv::Matx33d K(1500.0, 0.0, 959.5, 0.0, 1500.0, 539.5, 0.0, 0.0, 1.0);
    board = Testing::renderChessboard({1920, 1080},
                                      Testing::poseBoardToImage(K, cv::Vec3d(0.15, -0.1, 0.05), cv::Vec3d(15, -10, 800)), style);
    // The action's containers are in the SDK's convention (pixel centres at
    // i + 0.5); the renderer puts them at integers.
    for (cv::Point2d& corner : board.corners) corner += cv::Point2d(0.5, 0.5);
    image->allocate(1920, 1080);
    board.image.copyTo(imageToCvMat(*image));
    cv::RNG rng(21);
    for (std::size_t i = 0; i < board.corners.size(); ++i) {
      const cv::Point2d& p = board.corners[i];
      estimates->push_back(HomgPointsCovCorrespondency(
          HomgPoint2d(p.x + rng.uniform(-1.5, 1.5), p.y + rng.uniform(-1.5, 1.5)),
          HomgPoint3d(board.boardCorners[i].x, board.boardCorners[i].y, 0.0)));
    }
  }
};

const Frame& frame() {
  static const Frame f;
  return f;
}

void run(benchmark::State& state, bool useKRV) {
  cv::setNumThreads(1);
  const Frame& f = frame();
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  scope.dataSet->set("ImageGrey", f.image);
  scope.dataSet->set("EstimatedCornersContainer", f.estimates);
  OCVCornerRefinementAction action;
  action.getAttributes().setAttributeS("SquareSize", "28.5");
  action.getAttributes().setAttributeS("UseKRVCornerRefinement", useKRV ? "1" : "0");
  for (auto _ : state) {
    action.apply(scope);
    benchmark::ClobberMemory();
  }
  const auto refined = scope.dataSet->get<OCVCornerRefinementAction::Container>("CornersContainer");
  double sum = 0.0;
  for (const auto& c : *refined) {
    const cv::Point2d& t = f.board.corners[c.getID() % f.board.corners.size()];
    sum += std::pow(c.get2DPoint().x() - t.x, 2) + std::pow(c.get2DPoint().y() - t.y, 2);
  }
  state.counters["rms_px"] = std::sqrt(sum / static_cast<double>(refined->size()));
  state.counters["corners"] = static_cast<double>(refined->size());
}

void BM_CornerRefinementAction(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_CornerRefinementAction)->Unit(benchmark::kMillisecond);

void BM_CornerRefinementAction_Reference(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_CornerRefinementAction_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
