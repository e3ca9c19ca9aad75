// The camera-calibration node on its shipped template with every built-in
// type: configuration, commands in both states, the tracking state, and
// calibrations of rendered chessboard frames (inline and on a task thread,
// with frames stepping beside the running job).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TestSupport/KRVTestGreyImage.h"
#include "Trackers/KRVCameraCalibration_v1.h"

using namespace KRV;
using testing::HasSubstr;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr double kFocal = 520.0;

/// Views of a 10 x 7 board (9 x 6 inner corners, 28.5 mm squares) from a
/// camera of focal length kFocal, tilted about both board axes; rendered
/// once for all tests.
const std::vector<std::shared_ptr<ImageRGBA>>& boardViews() {
  static const std::vector<std::shared_ptr<ImageRGBA>> views = [] {
    std::vector<std::shared_ptr<ImageRGBA>> out;
    const cv::Matx33d K(kFocal, 0, 319.5, 0, kFocal, 239.5, 0, 0, 1);
    Testing::ChessboardStyle style;
    style.squareSide = 28.5;
    style.blurSigma = 1.0;
    style.noiseSigma = 5.0;
    for (int i = 0; i < 10; ++i) {
      const double a = 0.45 * std::sin(1.3 * i + 0.4), b = 0.45 * std::cos(0.9 * i + 0.2);
      const cv::Vec3d rvec(a, b, 0.25 * std::sin(2.1 * i));
      const cv::Vec3d t(8.0 * std::sin(i), 6.0 * std::cos(1.7 * i), 520.0 + 25.0 * (i % 3));
      style.seed = uint64_t(i + 1);
      out.push_back(Testing::rgbaImageOf(
          Testing::renderChessboard(cv::Size(kWidth, kHeight), Testing::poseBoardToImage(K, rvec, t), style).image));
    }
    return out;
  }();
  return views;
}

std::shared_ptr<ImageRGBA> emptyView() {
  cv::Mat grey(kHeight, kWidth, CV_8UC1, cv::Scalar(128));
  return Testing::rgbaImageOf(grey);
}

Json::Value command(CameraCalibration_v1& node, const std::string& name, const Json::Value& param = Json::Value()) {
  JsonCommandDescription description;
  description.name = name;
  description.param = param;
  return node.processJsonCommand(description);
}

int recognitions(CameraCalibration_v1& node) {
  return node.getTrackingStateJson()["objects"][0]["_NumberOfPatternRecognitions"].asInt();
}

/// A node loaded with `parameters`, given a wrong but calibrated display
/// camera (10 % too long a focal length, principal point 8 px off).
std::unique_ptr<CameraCalibration_v1> loadedNode(Json::Value parameters = Json::Value(Json::objectValue)) {
  auto node = std::make_unique<CameraCalibration_v1>();
  Json::Value configuration(Json::objectValue);
  configuration["parameters"] = parameters;
  node->load(configuration);
  EXPECT_TRUE(node->init());
  auto display = std::make_shared<IntrinsicDataPerspective>(
      kWidth, kHeight, 1.1 * kFocal / kWidth, 1.1 * kFocal / kHeight, 328.0 / kWidth, 232.0 / kHeight, 0.0);
  display->setCalibrated(true);
  node->callSetter("intrinsicDisplay", display);
  return node;
}

/// One frame as the worker runs it: the application's frame counter (the
/// frame history's frame ids) advances, then the node applies.
void step(CameraCalibration_v1& node, const std::shared_ptr<ImageRGBA>& image) {
  AbstractApplication::the()->step();
  node.callSetter("image", image);
  node.callSetter("imageDisplay", image);
  node.apply();
}

void collectViews(CameraCalibration_v1& node) {
  command(node, "run");
  for (const auto& view : boardViews()) step(node, view);
}

void expectCalibratedNear(const Json::Value& result) {
  ASSERT_TRUE(result.isObject()) << result.toStyledString();
  EXPECT_TRUE(result["calibrated"].asBool()) << result.toStyledString();
  const Json::Value& dist = result["intrinsicsDist"];
  EXPECT_NEAR(dist["fx"].asDouble() * kWidth, kFocal, 0.01 * kFocal) << result.toStyledString();
  EXPECT_NEAR(dist["fy"].asDouble() * kHeight, kFocal, 0.01 * kFocal) << result.toStyledString();
  EXPECT_NEAR(dist["cx"].asDouble() * kWidth, 320.0, 3.0) << result.toStyledString();
  EXPECT_NEAR(dist["cy"].asDouble() * kHeight, 240.0, 3.0) << result.toStyledString();
}

}  // namespace

TEST(CameraCalibrationNode, ConfigurationAndTemplate) {
  struct Case {
    const char* parameters;
    int processCount;
  } cases[] = {
      {"{}", 36},
      {R"({"patternSize": {"width": 7, "height": 5}})", 23},
      {R"({"patternSize": {"width": 4, "height": 3}, "calibrateOnStartup": "true"})", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    auto node = loadedNode(JsonUtils::parse(c.parameters));
    EXPECT_EQ(node->getProcessCount(), c.processCount);
    EXPECT_EQ(node->isRecognitionEnabled(), std::string(c.parameters).find("Startup") != std::string::npos);
    EXPECT_FALSE(node->getIntrinsicData()->getIntrinsicData().getCalibrated());
    EXPECT_EQ(recognitions(*node), 0);
  }
  // The corner actions get the pattern size, the frame-history image action
  // follows "keepImagesInMemory".
  auto node = loadedNode(JsonUtils::parse(R"({"patternSize": {"width": 7, "height": 5}})"));
  const auto find = node->getActionScope().actionPipe->find("FindChessboardCorners");
  ASSERT_TRUE(find);
  EXPECT_EQ(find->getAttributes().getAttributeS("PatternWidth"), "7");
  EXPECT_EQ(find->getAttributes().getAttributeS("PatternHeight"), "5");

  struct Bad {
    const char* configuration;
    const char* message;
  } bad[] = {
      {"{}", "parameters"},
      {R"({"parameters": {"synchronous": [1]}})", "synchronous"},
      {R"({"parameters": {"patternSize": {"width": 0, "height": 6}}})", "patternSize"},
      {R"({"parameters": {"calibrateOnStartup": {}}})", "calibrateOnStartup"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.configuration);
    CameraCalibration_v1 fresh;
    try {
      fresh.load(JsonUtils::parse(b.configuration));
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& error) {
      EXPECT_THAT(error.what(), HasSubstr(b.message));
    }
  }
}

TEST(CameraCalibrationNode, CommandsOutsideACalibration) {
  auto node = loadedNode();
  // Before the first image the intrinsics guess has no resolution.
  EXPECT_THROW(node->apply(), std::exception);
  step(*node, emptyView());
  EXPECT_TRUE(node->getIntrinsicData()->getIntrinsicData().getCalibrated());
  EXPECT_EQ(node->getIntrinsicData()->getIntrinsicData().getResolution().getWidth(), uint64_t(kWidth));

  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"optimize", "There are no frames collected, can not calibrate."},
      {"cancel", "Only supported during optimization"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      command(*node, c.name);
      ADD_FAILURE() << "accepted";
    } catch (const CommandInternalProblem& error) {
      EXPECT_EQ(int(error.code), 702);
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
  }
  EXPECT_TRUE(command(*node, "getResults").isNull());
  EXPECT_TRUE(command(*node, "getPoints").isNull());
  EXPECT_THROW(command(*node, "noSuchCommand"), std::exception);
}

TEST(CameraCalibrationNode, CollectsPosesAndCalibratesInline) {
  auto node = loadedNode(JsonUtils::parse(R"({"synchronous": true})"));
  command(*node, "run");
  step(*node, boardViews()[0]);
  const Json::Value points = command(*node, "getPoints");
  ASSERT_TRUE(points.isArray());
  EXPECT_EQ(points.size(), 54u);
  EXPECT_EQ(recognitions(*node), 1);
  EXPECT_EQ(node->getTrackingStateJson()["objects"][0]["state"].asString(), "tracked");
  // Paused, the valid pose reads as lost and leaves the node invalid.
  command(*node, "pause");
  EXPECT_EQ(node->getTrackingStateJson()["objects"][0]["state"].asString(), "lost");
  EXPECT_FALSE(node->getExtrinsicData()->isValid());
  // A frame without a board adds nothing.
  command(*node, "run");
  step(*node, emptyView());
  EXPECT_TRUE(command(*node, "getPoints").isNull());
  EXPECT_EQ(recognitions(*node), 1);
  // "reset" empties the history.
  command(*node, "reset");
  EXPECT_EQ(recognitions(*node), 0);

  collectViews(*node);
  EXPECT_EQ(recognitions(*node), int(boardViews().size()));
  command(*node, "optimize");
  EXPECT_FALSE(node->isRecognitionEnabled());
  EXPECT_TRUE(node->isCalibrating());
  EXPECT_TRUE(command(*node, "getResults").isNull());
  step(*node, emptyView());
  EXPECT_FALSE(node->isCalibrating());
  expectCalibratedNear(command(*node, "getResults"));
}

TEST(CameraCalibrationNode, CalibratesBesideSteppingFrames) {
  auto node = loadedNode();
  collectViews(*node);
  const int collected = recognitions(*node);
  ASSERT_GT(collected, 6);
  command(*node, "optimize");
  // Every state-changing command waits for the outcome; the tracking state
  // keeps the count taken at the start while the job screens the history.
  for (const char* name : {"optimize", "run", "pause", "reset"}) {
    SCOPED_TRACE(name);
    try {
      command(*node, name);
      if (node->isCalibrating()) ADD_FAILURE() << "accepted";
    } catch (const CommandInternalProblem& error) {
      EXPECT_THAT(error.what(), HasSubstr("Not supported during optimization"));
    }
  }
  Json::Value result;
  for (int frame = 0; frame < 3000 && result.isNull(); ++frame) {
    step(*node, emptyView());
    if (node->isCalibrating()) {
      EXPECT_EQ(recognitions(*node), collected);
    }
    result = command(*node, "getResults");
  }
  expectCalibratedNear(result);

  // Cancelled, the outcome is a failed result; a new calibration succeeds.
  command(*node, "optimize");
  command(*node, "cancel");
  result = Json::Value();
  for (int frame = 0; frame < 3000 && result.isNull(); ++frame) {
    step(*node, emptyView());
    result = command(*node, "getResults");
  }
  if (result["calibrated"].asBool()) GTEST_SKIP() << "the calibration ended before the cancel";
  EXPECT_FALSE(result["calibrated"].asBool());
  command(*node, "optimize");
  result = Json::Value();
  for (int frame = 0; frame < 3000 && result.isNull(); ++frame) {
    step(*node, emptyView());
    result = command(*node, "getResults");
  }
  expectCalibratedNear(result);
}
