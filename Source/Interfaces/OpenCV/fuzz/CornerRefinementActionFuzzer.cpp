// Runs the chessboard corner refinement action on a small rendered board
// with up to 200 correspondences built from the input (true corners moved
// by input offsets, or raw input coordinates, NaN and infinities included)
// and attribute texts from the input. OpenCV's and the homography solver's
// exceptions may leave the action; nothing may crash, and the output never
// holds more correspondences than came in.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVLog.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImageCvMat.h"
#include "OpenCV/KRVOCVCornerRefinementAction.h"
#include "TestSupport/KRVTestChessboard.h"

using namespace KRV;

namespace {

const char* const kAttributes[] = {"SquareSize",
                                   "UseKRVCornerRefinement",
                                   "CornernessThres",
                                   "MinNbValidFeatures",
                                   "MinimumRefinementWindowSize",
                                   "RefinementWindowSafetyFactor"};

struct Board {
  std::shared_ptr<ImageGREY> image = std::make_shared<ImageGREY>();
  Testing::ChessboardImage rendering;
  Board() {
    Testing::ChessboardStyle style;
    style.squaresX = 6;
    style.squaresY = 5;
    style.blurSigma = 0.8;
    rendering = Testing::renderChessboard({96, 72}, Testing::headOnBoardToImage(1.0, 12.0, {48.0, 36.0}), style);
    image->allocate(96, 72);
    rendering.image.copyTo(imageToCvMat(*image));
  }
};

double value(FuzzedDataProvider& in, double base) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return in.ConsumeFloatingPoint<double>();
    case 1: return std::numeric_limits<double>::quiet_NaN();
    default: return base + in.ConsumeFloatingPointInRange<double>(-3.0, 3.0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Board board = [] {
    Log::the().setLogLevel(LOG_NONE);
    return Board();
  }();
  FuzzedDataProvider in(data, size);
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  scope.dataSet->set("ImageGrey", board.image);
  auto input = std::make_shared<OCVCornerRefinementAction::Container>();
  const auto count = in.ConsumeIntegralInRange<std::size_t>(0, 200);
  const std::size_t corners = board.rendering.corners.size();
  for (std::size_t i = 0; i < count; ++i) {
    const cv::Point2d& p = board.rendering.corners[i % corners];
    const cv::Point3d& b = board.rendering.boardCorners[i % corners];
    const double x = value(in, p.x), y = value(in, p.y);
    const double bx = value(in, b.x), by = value(in, b.y);
    input->push_back(HomgPointsCovCorrespondency(HomgPoint2d(x, y), HomgPoint3d(bx, by, 0.0)));
  }
  scope.dataSet->set("EstimatedCornersContainer", input);

  OCVCornerRefinementAction action;
  if (in.ConsumeBool()) action.setKey(2, "EstimatedCornersContainer");
  if (in.ConsumeBool()) action.setKey(3, "Rejected");
  while (in.remaining_bytes() > 0 && in.ConsumeBool()) {
    const char* name = kAttributes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kAttributes) - 1)];
    action.getAttributes().setAttributeS(name, in.ConsumeRandomLengthString(16));
  }
  try {
    action.apply(scope);
  } catch (const std::exception&) {
    // OpenCV's and the solver's exceptions leave apply by design.
  }
  const auto output = scope.dataSet->get<OCVCornerRefinementAction::Container>("CornersContainer");
  if (output && output->size() > count) __builtin_trap();
  if (input->size() > count) __builtin_trap();
  return 0;
}
