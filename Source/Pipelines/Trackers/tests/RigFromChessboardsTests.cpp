// Two cameras calibrated together from rendered chessboards: each camera's
// frames run through its own camera-calibration node (the shipped template's
// chessboard recognition, which fills the node's frame history), one
// application step per exposure so that both histories share the frame ids;
// then the multi-camera calibration on the two histories against the rig's
// truth. Lengths in millimetres.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TestSupport/KRVTestGreyImage.h"
#include "Trackers/KRVCameraCalibration_v1.h"
#include "experimental/KRVSFHStereoCalibrationAction.h"

using namespace KRV;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kFocal = 520.0;

std::unique_ptr<CameraCalibration_v1> loadedNode() {
  auto node = std::make_unique<CameraCalibration_v1>();
  Json::Value configuration(Json::objectValue);
  configuration["parameters"] = Json::Value(Json::objectValue);
  node->load(configuration);
  EXPECT_TRUE(node->init());
  auto display = std::make_shared<IntrinsicDataPerspective>(kWidth, kHeight, kFocal / kWidth, kFocal / kHeight,
                                                            319.5 / kWidth, 239.5 / kHeight, 0.0);
  display->setCalibrated(true);
  node->callSetter("intrinsicDisplay", display);
  JsonCommandDescription run;
  run.name = "run";
  node->processJsonCommand(run);
  return node;
}

// All four outer corners of the 10 x 7 board of 28.5 mm squares (centred on
// the board's origin) inside the image with a margin.
bool boardInView(const cv::Matx33d& H) {
  for (const cv::Point2d& c :
       {cv::Point2d(-142.5, -99.75), cv::Point2d(142.5, -99.75), cv::Point2d(142.5, 99.75),
        cv::Point2d(-142.5, 99.75)}) {
    const cv::Point2d p = Testing::projectBoardPoint(H, c.x, c.y);
    if (p.x < 15 || p.y < 15 || p.x > kWidth - 15 || p.y > kHeight - 15) return false;
  }
  return true;
}

}  // namespace

TEST(RigFromChessboards, TwoCamerasFromRenderedBoards) {
  const cv::Matx33d K(kFocal, 0, 319.5, 0, kFocal, 239.5, 0, 0, 1);
  // Camera 1: 100 mm to the right of camera 0, turned 6 degrees towards it.
  cv::Matx33d R1;
  cv::Rodrigues(cv::Vec3d(0.0, -0.105, 0.01), R1);
  const cv::Vec3d C1(100.0, 2.0, -3.0);
  const cv::Vec3d t1 = -(R1 * C1);

  auto cam0 = loadedNode();
  auto cam1 = loadedNode();
  Testing::ChessboardStyle style;
  style.squareSide = 28.5;
  style.blurSigma = 1.0;
  style.noiseSigma = 5.0;
  int exposures = 0;
  for (int i = 0; exposures < 12 && i < 60; ++i) {
    const double a = 0.4 * std::sin(1.3 * i + 0.4), b = 0.4 * std::cos(0.9 * i + 0.2);
    cv::Matx33d R0;
    cv::Rodrigues(cv::Vec3d(a, b, 0.25 * std::sin(2.1 * i)), R0);
    // The board's centre about 560 mm in front, between the cameras.
    const cv::Vec3d centre(50.0 + 30.0 * std::sin(0.7 * i), 10.0 * std::cos(1.1 * i), 560.0 + 30.0 * (i % 3));
    const cv::Vec3d t0 = centre;
    const cv::Matx33d H0 = Testing::poseBoardToImage(K, R0, t0);
    const cv::Matx33d H1 = Testing::poseBoardToImage(K, R1 * R0, R1 * t0 + t1);
    if (!boardInView(H0) || !boardInView(H1)) continue;
    style.seed = uint64_t(2 * i + 1);
    const auto view0 = Testing::rgbaImageOf(Testing::renderChessboard(cv::Size(kWidth, kHeight), H0, style).image);
    style.seed = uint64_t(2 * i + 2);
    const auto view1 = Testing::rgbaImageOf(Testing::renderChessboard(cv::Size(kWidth, kHeight), H1, style).image);
    // One exposure of the rig: one application step, both cameras' frames.
    AbstractApplication::the()->step();
    for (const auto& [node, view] : {std::pair{cam0.get(), view0}, std::pair{cam1.get(), view1}}) {
      node->callSetter("image", view);
      node->callSetter("imageDisplay", view);
      node->apply();
    }
    ++exposures;
  }
  ASSERT_EQ(exposures, 12);

  auto h0 = cam0->getActionScope().dataSet->get<SparseFrameHistory>("SFH");
  auto h1 = cam1->getActionScope().dataSet->get<SparseFrameHistory>("SFH");
  ASSERT_TRUE(h0 && h1);
  EXPECT_EQ(h0->getNbrFrames(), 12);
  EXPECT_EQ(h1->getNbrFrames(), 12);

  auto data = std::make_shared<DataSet>();
  data->set("H0", h0);
  data->set("H1", h1);
  SFHStereoCalibrationAction calibration;
  calibration.setKey(0, "H0;H1;");
  calibration.setKey(1, "");
  calibration.setKey(2, "");
  calibration.getAttributes().setAttributeS("Verbose", "0");
  ASSERT_TRUE(calibration.apply(ActionScope(data, nullptr)))
      << calibration.getAttributes().getAttributeS("ErrorExplanation");
  const double finalError = std::stod(calibration.getAttributes().getAttributeS("FinalError"));
  const auto E = data->get<ExtrinsicData>("Extrinsics_H1");
  ASSERT_TRUE(E && E->isValid());
  const auto R = E->getRotationMatrix();
  cv::Matx33d ours;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) ours(r, c) = R(r, c);
  const cv::Matx33d d = ours.t() * R1;
  const double degrees = std::acos(std::clamp((d(0, 0) + d(1, 1) + d(2, 2) - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / CV_PI;
  // The node describes the board with squares of 0.5 units: the rig's
  // translation comes in those units.
  const double millimetresPerUnit = 28.5 / 0.5;
  const cv::Vec3d t = millimetresPerUnit * cv::Vec3d(E->getT()[0], E->getT()[1], E->getT()[2]);
  const double mm = cv::norm(t - t1);
  std::printf("two cameras from rendered chessboards: final error %.4f px, camera 1 %.4f deg, %.3f mm\n", finalError,
              degrees, mm);
  EXPECT_LE(finalError, 0.3);
  EXPECT_LT(degrees, 0.3);
  EXPECT_LT(mm, 3.0);
}
