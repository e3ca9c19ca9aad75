// The marker-SLAM node on rendered frames of a known marker map: five 50 mm
// markers on a table and three on the side of a box standing on it, seen by
// a 640 x 480 camera (f = 600 px) from 0.4 to 0.9 m, 4x supersampled,
// blurred (sigma 0.8) and noised (sigma 3), some frames with a bar occluding
// part of the view, some frames without any marker. OpenCV's marker chain
// (detection with sub-pixel corners, board pose on the true layout) runs on
// the same frames as the yardstick. Millimetres throughout.
#include <gtest/gtest.h>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Marker/KRVMarker.h"
#include "MultiMarkerSLAMScene.h"
#include "MultiMarkerSLAMTestSupport.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

using namespace KRV;
using KRV::Testing::TestMarkerSLAM;
using namespace KRV::Testing::MarkerSLAMScene;

namespace {

/* 24 frames; KW_MMSLAM_FRAMES sets another count (240 for the full sequence). */
int frameCount() {
  const char* value = std::getenv("KW_MMSLAM_FRAMES");
  const int count = value ? std::atoi(value) : 0;
  return count > 0 ? count : 24;
}

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

class MarkerSLAMScene : public testing::Test {
 protected:
  void load(bool trackingOnly) {
    Json::Value configuration = KRV::Testing::slamConfiguration(knownMap());
    configuration["trackingOnly"] = trackingOnly;
    node.load(configuration);
    auto intrinsic = std::make_shared<IntrinsicDataPerspective>();
    intrinsic->getIntrinsicData() = IntrinsicData(
        Resolution(kWidth, kHeight), IntrinsicData::Matrix3(kFocal, 0, 0.5 * kWidth, 0, kFocal, 0.5 * kHeight, 0, 0, 1));
    ASSERT_TRUE(node.callSetter("intrinsic", intrinsic));
  }
  void step(const cv::Mat& grey) {
    auto image = std::make_shared<ImageGREY>();
    image->allocate(static_cast<uint64_t>(grey.cols), static_cast<uint64_t>(grey.rows));
    for (int r = 0; r < grey.rows; ++r)
      for (int c = 0; c < grey.cols; ++c) image->getPixels()[r * grey.cols + c].value = grey.at<unsigned char>(r, c);
    ASSERT_TRUE(node.callSetter("image", image));
    // The application's frame step, which numbers the history's frames (no graph is loaded).
    AbstractApplication::the()->step();
    node.apply();
  }
  Json::Value command(const std::string& name) {
    JsonCommandDescription description;
    description.name = name;
    return node.processJsonCommand(description);
  }
  int historyFrames() {
    return node.getActionScope().dataSet->get<SparseFrameHistory>("SparseFrameHistory")->getNbrFrames();
  }

  TestMarkerSLAM node;
};

}  // namespace

TEST_F(MarkerSLAMScene, TracksAgainstAKnownMapWithNoiseBlurAndOcclusion) {
  load(true);
  std::mt19937 rng(7);
  std::vector<double> ourAngles, ourPositions, cvAngles, cvPositions, withoutZero;
  int withoutMarkers = 0, invalidWithoutMarkers = 0, tracked = 0, trackable = 0;
  for (const auto& [pose, occlude] : views(frameCount(), rng)) {
    const Frame frame = render(pose, occlude, rng);
    step(frame.grey);
    const ExtrinsicData& output = *node.getExtrinsicData();
    if (frame.visible == 0) {
      ++withoutMarkers;
      if (!output.isValid() && output.getT()[0] == 0.0 && output.getR().w == 1.0) ++invalidWithoutMarkers;
      continue;
    }
    if (frame.visible < 2 || occlude) continue;
    ++trackable;
    Pose reference;
    if (openCvPose(frame.grey, reference)) {
      cvAngles.push_back(angleDegrees(reference.R, pose.R));
      cvPositions.push_back(positionError(pose, reference));
    }
    if (!output.isValid()) continue;
    ++tracked;
    const Pose ours = sdkPose(output);
    ourAngles.push_back(angleDegrees(ours.R, pose.R));
    ourPositions.push_back(positionError(pose, ours));
    if (!frame.markerZeroVisible) withoutZero.push_back(ourPositions.back());
  }
  std::printf("marker SLAM, known map: %d of %d frames tracked; median %.4f deg, %.4f %% (OpenCV %.4f deg, %.4f %%); "
              "%zu frames without marker 0, median %.4f %%\n",
              tracked, trackable, median(ourAngles), 100 * median(ourPositions), median(cvAngles),
              100 * median(cvPositions), withoutZero.size(), 100 * median(withoutZero));
  EXPECT_GE(tracked, trackable * 9 / 10);
  EXPECT_LT(median(ourAngles), 1.0);
  EXPECT_LT(median(ourPositions), 0.01);
  EXPECT_GT(withoutMarkers, 0);
  EXPECT_EQ(invalidWithoutMarkers, withoutMarkers);
  EXPECT_FALSE(withoutZero.empty());
}

TEST_F(MarkerSLAMScene, ModesDecideWhetherFramesReachTheHistory) {
  load(false);
  std::mt19937 rng(3);
  const std::vector<std::pair<Pose, bool>> poses = views(4, rng);
  auto run = [&](int frames) {
    for (int i = 0; i < frames; ++i) step(render(poses[i % 3].first, false, rng).grey);
  };
  run(2);
  const int reconstructed = historyFrames();
  EXPECT_EQ(reconstructed, 2);
  command("track");
  run(2);
  EXPECT_EQ(historyFrames(), reconstructed);
  EXPECT_TRUE(node.getExtrinsicData()->isValid());  // tracking goes on
  command("reconstruct");
  run(1);
  EXPECT_EQ(historyFrames(), reconstructed + 1);
  command("reset");
  EXPECT_EQ(historyFrames(), 0);
  EXPECT_FALSE(node.getActionScope().actionPipe->find("ResetAP")->isEnabled());
  auto marker = node.getActionScope().dataSet->get<Marker>("World.Marker_3.Marker");
  EXPECT_EQ(marker->getAlignmentState().getId(), Marker::LOCAL);
  // Marker 0 alone still gives the pose.
  run(1);
  EXPECT_TRUE(node.getExtrinsicData()->isValid());
}
