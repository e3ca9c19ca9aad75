// The chessboard detection action on a 1280 x 720 grey board, next to a bare
// cv::findChessboardCorners call with the action's default flags (11) on the
// same image: the action's own cost is the image lookup and the 54
// correspondences it writes.
#include <benchmark/benchmark.h>

#include <memory>
#include <opencv2/calib3d.hpp>
#include <opencv2/core/utility.hpp>

#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCvMat.h"
#include "OpenCV/KRVOCVFindChessboardCornersAction.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

using namespace KRV;

namespace {

using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

cv::Mat boardFrame() {
  Testing::ChessboardStyle style;
  style.squareSide = 28.5;
  style.blurSigma = 1.0;
  style.noiseSigma = 3.0;
  // The principal point is the image centre with pixel centres at integers: (1280 - 1) / 2 = 639.5
  // and (720 - 1) / 2 = 359.5.
  const cv::Matx33d K(1000.0, 0.0, 639.5, 0.0, 1000.0, 359.5, 0.0, 0.0, 1.0);
  const cv::Matx33d H = Testing::poseBoardToImage(K, cv::Vec3d(0.35, -0.25, 0.15), cv::Vec3d(10.0, -5.0, 650.0));
  return Testing::renderChessboard(cv::Size(1280, 720), H, style).image;
}

void BM_FindChessboardCornersAction(benchmark::State& state) {
  // This setting is global to OpenCV, so both benchmarks set it for themselves and do not depend
  // on which runs first.
  cv::setNumThreads(1);
  const cv::Mat frame = boardFrame();
  auto image = std::make_shared<ImageGREY>();
  // The buffer must exist before the copy, which writes through a matrix view of it.
  image->allocate(static_cast<unsigned>(frame.cols), static_cast<unsigned>(frame.rows));
  frame.copyTo(imageToCvMat(*image));
  auto data = std::make_shared<DataSet>();
  data->set("ImageRGB", image);
  const ActionScope scope(data, nullptr);
  OCVFindChessboardCornersAction action;
  // Initialised once outside the loop, so the timing covers apply and the lookup of its result.
  action.init(scope);
  for (auto _ : state) {
    action.apply(scope);
    benchmark::DoNotOptimize(data->get<Container>("CorrespondencyContainer")->size());
  }
  // Fewer than 54 corners would mean the timed runs did not find the whole board.
  state.counters["corners"] = static_cast<double>(data->get<Container>("CorrespondencyContainer")->size());
}
BENCHMARK(BM_FindChessboardCornersAction)->Unit(benchmark::kMillisecond);

void BM_FindChessboardCornersAction_Reference(benchmark::State& state) {
  cv::setNumThreads(1);
  const cv::Mat frame = boardFrame();
  std::vector<cv::Point2f> corners;
  for (auto _ : state) {
    // 9 x 6 inner corners make the 54 points. Flags 11 = 1 + 2 + 8 are adaptive threshold, image
    // normalisation and the fast check. The corner vector is reused between iterations.
    cv::findChessboardCorners(frame, cv::Size(9, 6), corners, 11);
    benchmark::DoNotOptimize(corners.data());
  }
  state.counters["corners"] = static_cast<double>(corners.size());
}
BENCHMARK(BM_FindChessboardCornersAction_Reference)->Unit(benchmark::kMillisecond);

}  // namespace
