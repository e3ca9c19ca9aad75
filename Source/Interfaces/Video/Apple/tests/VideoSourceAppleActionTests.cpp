// The capture-thread camera action through the macOS camera template, on the
// synthetic camera of the capture layer.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ApplicationFramework/KRVCaptureDevices.h"
#include "ApplicationFramework/KRVCaptureFormatChoice.h"
#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "Apple/KRVVideoSourceAppleAction.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// Replaces the global device query and machine score for each test, so results depend neither on
// the attached cameras nor on the speed of the machine. The only cameras on the list are the
// synthetic ones, unless a test sets a query of its own.
class SyntheticCameraAction : public testing::Test {
 protected:
  void SetUp() override {
    CaptureDeviceQuery query;
    query.devices = [] { return syntheticCaptureDevices(); };
    setCaptureDeviceQuery(query);
    setMachineScoreOverride(1.0);
  }
  // Runs after a failed assertion too, so a test may change the query, the score or the waits
  // without restoring them. The first wait bounds the arrival of the first frame in init, the
  // second that of each later frame in apply.
  void TearDown() override {
    setCaptureDeviceQuery({});
    setMachineScoreOverride(std::nullopt);
    VideoSourceAppleAction::setWaitsForTesting(10000, 1000);
  }

  // Expands the camera template with the macOS system name and loads the result into a scope with
  // its own action pipe and data set. Tests vary only the mode and the device.
  static ActionScope expand(const std::string& mode, const std::string& device) {
    cpptempl::data_map data;
    data["SYSTEM_NAME"] = std::string("MacOS");
    data["CAMERA_MODE"] = mode;
    data["CAMERA_INTERNAL_DEVICEID"] = device;
    data["SKIP_CAMERA_AUTHORIZATION"] = std::string("1");
    data["SMART_DOWNSAMPLE_DISABLED"] = std::string("0");
    data["SMART_DOWNSAMPLE_MAX_RES"] = std::string("640");
    return AbstractApplication::the()->parseKwtAndLoad("tracking-devices:DeviceCamera_v1/DeviceCamera.kwt", data);
  }

  static IssueException issueOf(VideoSourceAppleAction& action, const ActionScope& scope) {
    try {
      action.init(scope);
    } catch (const IssueException& e) {
      return e;
    }
    return IssueException(0, "<none>", "");
  }
};

}  // namespace

TEST_F(SyntheticCameraAction, TheMacOSTemplateDeliversStampedFrames) {
  ActionScope scope = expand("default", kSyntheticCameraYUYV);
  ASSERT_TRUE(scope.isValid());
  // The cast gives null if the template puts an action of another class under this name.
  auto action = std::dynamic_pointer_cast<VideoSourceAppleAction>(scope.actionPipe->find("VideoSourceAction"));
  ASSERT_TRUE(action);
  ASSERT_TRUE(scope.init());
  ASSERT_TRUE(scope.apply());
  auto display = scope.dataSet->get<ImageRGBA>("CurrentImageRGBADisplay");
  ASSERT_TRUE(display);
  EXPECT_EQ(display->getResolution(), Resolution(640, 480));
  auto intrinsic = scope.dataSet->get<IntrinsicDataPerspective>("IntrinsicData");
  ASSERT_TRUE(intrinsic);
  EXPECT_NEAR(intrinsic->getIntrinsicData().getFx(), 548.5714285714, 1e-6);
  // Compares with the wall clock and leaves five seconds for a slow run. A stamp counted from
  // system start would miss by decades.
  EXPECT_NEAR(display->getTimeStamp(), static_cast<double>(std::time(nullptr)), 5.0) << "seconds since 1970";
  ASSERT_TRUE(scope.apply());
  EXPECT_TRUE(scope.dataSet->get<ImageRGBA>("CurrentImageRGBA"));
}

TEST_F(SyntheticCameraAction, ModeKeywordsFollowTheMachineScore) {
  // Set before the template is expanded, so the new score holds whether the keyword is resolved
  // while loading or in init.
  setMachineScoreOverride(12.0);
  ActionScope scope = expand("high", kSyntheticCameraYUYV);
  ASSERT_TRUE(scope.init());
  ASSERT_TRUE(scope.apply());
  EXPECT_EQ(scope.dataSet->get<ImageRGBA>("CurrentImageRGBADisplay")->getResolution(), Resolution(1920, 1440));
}

TEST_F(SyntheticCameraAction, FailuresWithTheirCodes) {
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  {
    VideoSourceAppleAction action;  // the default device ID "0" names no camera here
    const IssueException e = issueOf(action, scope);
    EXPECT_EQ(e.code, 4);
    EXPECT_EQ(e.message, "No devices found");
  }
  {
    VideoSourceAppleAction action;
    action.getAttributes().setAttributeS("deviceID", kSyntheticCameraYUYV);
    // The device named above is on the list, so code 200 comes from the requested depth output and
    // not from a missing camera.
    action.setKey(6, "SmoothDepth");
    const IssueException e = issueOf(action, scope);
    EXPECT_EQ(e.code, 200);
    EXPECT_EQ(e.info, "ARKit");
  }
  {
    VideoSourceAppleAction action;
    action.getAttributes().setAttributeS("deviceID", "synthetic:NOPE");
    // Lists a device whose ID no synthetic camera answers to. The lookup now succeeds and the
    // failure moves from code 4 to code 5, when the capture is created.
    CaptureDeviceQuery query;
    query.devices = [] {
      return std::vector<CaptureDeviceDescription>{{"Broken", "synthetic:NOPE", {}, true}};
    };
    setCaptureDeviceQuery(query);
    Testing::CapturedLog log;
    const IssueException e = issueOf(action, scope);
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.message, "Could not create camera capture");
  }
}

TEST_F(SyntheticCameraAction, ImageAndIntrinsicsCarryTheFrameTime) {
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  VideoSourceAppleAction action;
  action.getAttributes().setAttributeS("deviceID", kSyntheticCameraYUYV);
  // The keys name the data set entries that the loop reads back: 0 for the image, 1 for the
  // intrinsics.
  action.setKey(0, "Image");
  action.setKey(1, "Intrinsic");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(action.apply(scope));  // the first apply runs init
    EXPECT_EQ(scope.dataSet->get<ImageRGBA>("Image")->getTimeStamp(),
              scope.dataSet->get<IntrinsicDataPerspective>("Intrinsic")->getTimeStamp());
  }
}

TEST_F(SyntheticCameraAction, ApplyTimesOutWithoutANewFrame) {
  // Shortens only the wait for later frames; init keeps the long one, so that its first frame
  // still arrives.
  VideoSourceAppleAction::setWaitsForTesting(10000, 1);
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  VideoSourceAppleAction action;
  action.getAttributes().setAttributeS("deviceID", kSyntheticCameraYUYV);
  action.setKey(0, "Image");
  action.setKey(1, "Intrinsic");
  ASSERT_TRUE(action.init(scope));
  bool timedOut = false;
  // An apply can still succeed when a frame is ready or comes within the short wait, so one
  // timeout in ten tries is enough.
  for (int i = 0; i < 10 && !timedOut; ++i) {
    try {
      action.apply(scope);
    } catch (const TripleBuffer<VideoSourceAppleAction::FrameData>::Timeout& e) {
      EXPECT_STREQ(e.what(), "Timeout while waiting for next image");
      timedOut = true;
    }
  }
  EXPECT_TRUE(timedOut);
}

TEST_F(SyntheticCameraAction, ASecondInitAndDestructionWhileFramesArrive) {
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  // Repeating the cycle gives a race between the capture thread and the teardown more chances to
  // show.
  for (int round = 0; round < 3; ++round) {
    auto action = std::make_unique<VideoSourceAppleAction>();
    action->getAttributes().setAttributeS("deviceID", kSyntheticCameraNV12);
    ASSERT_TRUE(action->init(scope));
    ASSERT_TRUE(action->init(scope));  // the first capture is stopped, not left running
    ASSERT_TRUE(action->apply(scope));
    action.reset();  // frames keep arriving until the capture thread is joined
  }
}
