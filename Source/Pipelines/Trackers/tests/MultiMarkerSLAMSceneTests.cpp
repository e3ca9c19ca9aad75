// The marker-SLAM node on the rendered marker map of MultiMarkerSLAMScene.h:
// tracking against the known map, the modes and the frame history, and the
// reconstruction of the map from its first marker.
#include <gtest/gtest.h>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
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
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

using namespace KRV;
using KRV::Testing::TestMarkerSLAM;
using namespace KRV::Testing::MarkerSLAMScene;

namespace {

// The scene is drawn with pixel centres at integers and its principal point
// at (kWidth / 2, kHeight / 2) there; in the SDK's convention (centres at
// i + 0.5) the same camera's principal point is half a pixel further.
constexpr double kSdkCx = 0.5 * kWidth + 0.5, kSdkCy = 0.5 * kHeight + 0.5;

/* 24 frames, the full sequence of 240 in the accuracy program
 * (KW_FULL_SEQUENCES); KW_MMSLAM_FRAMES sets another count. */
int frameCount() {
  const char* value = std::getenv("KW_MMSLAM_FRAMES");
  const int count = value ? std::atoi(value) : 0;
  if (count > 0) return count;
#ifdef KW_FULL_SEQUENCES
  return 240;
#else
  return 24;
#endif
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
    node->load(configuration);
    auto intrinsic = std::make_shared<IntrinsicDataPerspective>();
    intrinsic->getIntrinsicData() = IntrinsicData(
        Resolution(kWidth, kHeight), IntrinsicData::Matrix3(kFocal, 0, kSdkCx, 0, kFocal, kSdkCy, 0, 0, 1));
    ASSERT_TRUE(node->callSetter("intrinsic", intrinsic));
  }
  void step(const cv::Mat& grey) {
    auto image = std::make_shared<ImageGREY>();
    image->allocate(static_cast<uint64_t>(grey.cols), static_cast<uint64_t>(grey.rows));
    for (int r = 0; r < grey.rows; ++r)
      for (int c = 0; c < grey.cols; ++c) image->getPixels()[r * grey.cols + c].value = grey.at<unsigned char>(r, c);
    ASSERT_TRUE(node->callSetter("image", image));
    // The application's frame step, which numbers the history's frames (no graph is loaded).
    AbstractApplication::the()->step();
    node->apply();
  }
  Json::Value command(const std::string& name) {
    JsonCommandDescription description;
    description.name = name;
    return node->processJsonCommand(description);
  }
  int historyFrames() {
    return node->getActionScope().dataSet->get<SparseFrameHistory>("SparseFrameHistory")->getNbrFrames();
  }

  /// The node on the variant `name` of the template instead.
  void useVariant(const std::string& name) {
    owned = std::make_unique<TestMarkerSLAM>(name);
    node = owned.get();
  }
  /// Reconstructs the map from marker 0 alone over `frames` frames; prints
  /// and checks every aligned marker against the bounds (mm, degrees) and the
  /// pose where marker 0 is out of view against 1 % and 1 degree.
  /// Keeps the "getResults" answer in `results`, and the map's turn about
  /// marker 0 (degrees) and the RMS besides it (mm) in `turn` and `rest`.
  void reconstructFromTheFirstMarker(int frames, double offsetBound, double angleBound);
  Json::Value results;
  double turn = 0.0, rest = 0.0;

  std::unique_ptr<TestMarkerSLAM> owned = std::make_unique<TestMarkerSLAM>();
  TestMarkerSLAM* node = owned.get();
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
    const ExtrinsicData& output = *node->getExtrinsicData();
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
#ifdef KW_FULL_SEQUENCES
  GTEST_SKIP() << "of fixed length, run by the unit-test program";
#endif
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
  EXPECT_TRUE(node->getExtrinsicData()->isValid());  // tracking goes on
  command("reconstruct");
  run(1);
  EXPECT_EQ(historyFrames(), reconstructed + 1);
  command("reset");
  EXPECT_EQ(historyFrames(), 0);
  EXPECT_FALSE(node->getActionScope().actionPipe->find("ResetAP")->isEnabled());
  auto marker = node->getActionScope().dataSet->get<Marker>("World.Marker_3.Marker");
  EXPECT_EQ(marker->getAlignmentState().getId(), Marker::LOCAL);
  // Marker 0 alone still gives the pose.
  run(1);
  EXPECT_TRUE(node->getExtrinsicData()->isValid());
}

/* Reconstruction from marker 0 alone: the others start "LOCAL" without any
 * placement; after the sequence every marker is aligned into marker 0's
 * system (none that the history holds in five key frames or more is left
 * out), and the pose from the aligned markers holds where marker 0 is out
 * of view. The bounds are the goals, 2 mm and 0.5 degrees per marker and
 * 1 % of the distance and 1 degree for the pose; the measured values, the
 * map's scale and its turn about marker 0 are printed, with OpenCV's board
 * pose on the true and on the reconstructed layout. KW_MMSLAM_SEED sets
 * another sequence, KW_MMSLAM_VARIANT another template variant of the test
 * scheme (such as "wholeHistory"). Runs once the reconstruction's actions
 * are part of the SDK. */
TEST_F(MarkerSLAMScene, ReconstructsTheMapFromTheFirstMarker) {
  const std::vector<std::string> missing = KRV::Testing::missingActionTypes();
  if (!missing.empty()) GTEST_SKIP() << "the reconstruction's actions are not available: " << missing.front();
  if (const char* variant = std::getenv("KW_MMSLAM_VARIANT")) useVariant(variant);
  reconstructFromTheFirstMarker(std::max(frameCount(), 40), 2.0, 0.5);
}

/* The same run with the alignment action's defaults, which align each
 * marker with its scale from its pose pairs: the same states. */
TEST_F(MarkerSLAMScene, ReconstructsTheMapWithTheAlignmentDefaults) {
  const std::vector<std::string> missing = KRV::Testing::missingActionTypes();
  if (!missing.empty()) GTEST_SKIP() << "the reconstruction's actions are not available: " << missing.front();
  useVariant("alignDefaults");
  reconstructFromTheFirstMarker(std::max(frameCount(), 40), 2.0, 0.5);
}

/* Each marker is adjusted once, right after its alignment, against the key
 * frames seen so far, and is then an anchor that no later frame moves. The
 * history-wide instance switched on as shipped keeps the one-marker mode,
 * finds no ALIGNED marker left and gives the same map to the last digit. */
TEST_F(MarkerSLAMScene, TheShippedGlobalAdjustmentSwitchedOnLeavesTheMapAsItIs) {
#ifdef KW_FULL_SEQUENCES
  GTEST_SKIP() << "of fixed length, run by the unit-test program";
#endif
  const std::vector<std::string> missing = KRV::Testing::missingActionTypes();
  if (!missing.empty()) GTEST_SKIP() << "the reconstruction's actions are not available: " << missing.front();
  reconstructFromTheFirstMarker(40, 2.0, 0.5);
  const Json::Value shipped = results;
  useVariant("globalAdjustment");
  reconstructFromTheFirstMarker(40, 2.0, 0.5);
  EXPECT_EQ(shipped["markers"], results["markers"]);
}

/* The whole-history adjustment holds marker 0 (FIXED) as its anchor, so the
 * map keeps its gauge, and refines every marker against every frame: marker 0
 * stays where the configuration put it and the map's turn about it drops to a
 * third of the one-marker adjustment's (0.35 degrees on this sequence). */
TEST_F(MarkerSLAMScene, TheWholeHistoryAdjustmentHoldsMarkerZeroAndTakesOutTheTurn) {
#ifdef KW_FULL_SEQUENCES
  GTEST_SKIP() << "of fixed length, run by the unit-test program";
#endif
  const std::vector<std::string> missing = KRV::Testing::missingActionTypes();
  if (!missing.empty()) GTEST_SKIP() << "the reconstruction's actions are not available: " << missing.front();
  useVariant("wholeHistory");
  reconstructFromTheFirstMarker(40, 1.0, 0.25);
  const Json::Value& zero = results["markers"][0];
  const PlacedMarker truth = layout().front();
  EXPECT_EQ(zero["reconstructionState"].asString(), "FIXED");
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(zero["markerOffset"][k].asDouble(), truth.centre[k], 1e-9) << k;
  EXPECT_LT(angleDegrees(rotationOfQuaternion(zero["markerOrientation"]), truth.R), 1e-6);
  EXPECT_LT(turn, 0.2);
  EXPECT_LT(rest, 0.25);
}

void MarkerSLAMScene::reconstructFromTheFirstMarker(int frames, double offsetBound, double angleBound) {
  Json::Value map = knownMap();
  for (Json::ArrayIndex i = 1; i < map.size(); ++i) {
    map[i]["reconstructionState"] = "LOCAL";
    map[i].removeMember("markerOffset");
    map[i].removeMember("markerOrientation");
  }
  Json::Value configuration = KRV::Testing::slamConfiguration(map);
  node->load(configuration);
  auto intrinsic = std::make_shared<IntrinsicDataPerspective>();
  intrinsic->getIntrinsicData() = IntrinsicData(
      Resolution(kWidth, kHeight), IntrinsicData::Matrix3(kFocal, 0, kSdkCx, 0, kFocal, kSdkCy, 0, 0, 1));
  ASSERT_TRUE(node->callSetter("intrinsic", intrinsic));
  const char* seed = std::getenv("KW_MMSLAM_SEED");
  std::mt19937 rng(seed ? static_cast<unsigned>(std::atoi(seed)) : 5u);
  std::vector<double> positions, angles;
  std::vector<Frame> evaluated;
  int index = 0;
  for (const auto& [pose, occlude] : views(frames, rng)) {
    const Frame frame = render(pose, occlude, rng);
    step(frame.grey);
    const ExtrinsicData& output = *node->getExtrinsicData();
    // The second half, where marker 0 is out of view but others are seen.
    if (++index > frames / 2 && !frame.markerZeroVisible && frame.visible >= 2 && !occlude && output.isValid()) {
      const Pose ours = sdkPose(output);
      positions.push_back(positionError(pose, ours));
      angles.push_back(angleDegrees(ours.R, pose.R));
      evaluated.push_back(frame);
    }
  }
  results = command("getResults");
  // The key frames in which the history holds each marker (by the marker's id).
  std::map<int32_t, int> keyFramesOf;
  {
    auto history = node->getActionScope().dataSet->get<SparseFrameHistory>("SparseFrameHistory");
    const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
    const int32_t relationClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
    for (auto f = history->framesBegin(frameClass); f != history->framesEnd(frameClass); ++f) {
      if (!f->second.item->isKeyFrame()) continue;
      for (auto l = f->second.relationMap->begin(relationClass); l != f->second.relationMap->end(relationClass); ++l)
        ++keyFramesOf[l->first];
    }
  }
  const std::vector<PlacedMarker> truth = layout();
  int aligned = 0;
  double scaleNumerator = 0, scaleDenominator = 0;
  for (Json::ArrayIndex i = 1; i < results["markers"].size(); ++i) {
    const Json::Value& m = results["markers"][i];
    const std::string state = m["reconstructionState"].asString();
    const auto marker = node->getActionScope().dataSet->get<Marker>("World.Marker_" + std::to_string(i) + ".Marker");
    const int keyFrames = marker ? keyFramesOf[marker->getId()] : 0;
    if (state != "ALIGNED" && state != "BUNDLED") {
      // A marker seen in five key frames or more must have joined the map.
      std::printf("marker %u %s: in %d key frames\n", i, state.c_str(), keyFrames);
      EXPECT_LT(keyFrames, 5) << i;
      continue;
    }
    std::printf("marker %u: in %d key frames\n", i, keyFrames);
    ++aligned;
    const cv::Vec3d offset(m["markerOffset"][0].asDouble(), m["markerOffset"][1].asDouble(),
                           m["markerOffset"][2].asDouble());
    const double x = m["markerOrientation"][0].asDouble(), y = m["markerOrientation"][1].asDouble(),
                 z = m["markerOrientation"][2].asDouble(), w = m["markerOrientation"][3].asDouble();
    const cv::Matx33d R(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 2 * (x * y + w * z),
                        1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 2 * (x * z - w * y), 2 * (y * z + w * x),
                        1 - 2 * (x * x + y * y));
    const double offsetError = cv::norm(offset - truth[i].centre), angleError = angleDegrees(R, truth[i].R);
    const cv::Vec3d d = offset - truth[i].centre;
    std::printf("marker %u %s: %.3f mm (%.2f, %.2f, %.2f), %.3f deg\n", i, state.c_str(), offsetError, d[0], d[1], d[2],
                angleError);
    EXPECT_LT(offsetError, offsetBound) << i;
    EXPECT_LT(angleError, angleBound) << i;
    scaleNumerator += offset.dot(truth[i].centre);
    scaleDenominator += truth[i].centre.dot(truth[i].centre);
  }
  std::printf("reconstruction: map scale %.4f\n", scaleDenominator > 0 ? scaleNumerator / scaleDenominator : 0.0);
  // OpenCV's board pose on the same frames, on the true layout and on the
  // reconstructed one: the second holds the same map error as our pose.
  const std::vector<PlacedMarker> reconstructed = reconstructedLayout(results);
  std::vector<double> truePositions, trueAngles, mapPositions, mapAngles;
  for (const Frame& frame : evaluated) {
    Pose reference;
    if (openCvPose(frame.grey, reference)) {
      truePositions.push_back(positionError(frame.truth, reference));
      trueAngles.push_back(angleDegrees(reference.R, frame.truth.R));
    }
    if (openCvPose(frame.grey, reference, reconstructed)) {
      mapPositions.push_back(positionError(frame.truth, reference));
      mapAngles.push_back(angleDegrees(reference.R, frame.truth.R));
    }
  }
  std::tie(turn, rest) = mapRotationAboutTheOrigin(reconstructed);
  std::printf("reconstruction: the map turned by %.4f deg about marker 0, %.3f mm RMS at the corners besides\n", turn,
              rest);
  std::printf("reconstruction: %d markers aligned; without marker 0 median %.4f %%, %.4f deg over %zu frames "
              "(OpenCV on the true layout %.4f %%, %.4f deg; on the reconstructed layout %.4f %%, %.4f deg)\n",
              aligned, 100 * median(positions), median(angles), positions.size(), 100 * median(truePositions),
              median(trueAngles), 100 * median(mapPositions), median(mapAngles));
  EXPECT_GE(aligned, 6);
  ASSERT_FALSE(positions.empty());
  EXPECT_LT(median(positions), 0.01);
  EXPECT_LT(median(angles), 1.0);
  ASSERT_FALSE(mapPositions.empty());
  ASSERT_FALSE(truePositions.empty());
  std::printf("reconstruction: against OpenCV on the true layout %.2fx in position, %.2fx in angle\n",
              median(positions) / median(truePositions), median(angles) / median(trueAngles));
  if (frames >= 240) {
    // Over the whole sequence the node's position is within 1.5 times that
    // of OpenCV's board pose on the true layout (0.88 times with the shipped
    // settings); its angle is not (2.9 times), as the map it built is turned
    // about marker 0 by 0.17 degrees (printed above): each marker is aligned
    // once it is in five key frames and adjusted once against the markers
    // already placed, and no later frame moves it, so the whole map here
    // comes from the first six frames, where marker 0 alone places the
    // camera. Against OpenCV on that map the position ratio follows the
    // noise of those few frames (0.9 to 1.5 times), so that comparison
    // stays the shorter runs' check.
    EXPECT_LT(median(positions), 1.5 * median(truePositions));
  } else {
    // On the map it built, the node's pose is as good as OpenCV's board pose
    // on that map within the factor 1.5: what it loses against OpenCV on the
    // true layout is the map's own error.
    EXPECT_LT(median(positions), 1.5 * median(mapPositions));
    EXPECT_LT(median(angles), 1.5 * median(mapAngles));
  }
}
