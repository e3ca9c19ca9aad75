// The capture-thread camera action on a simulated V4L2 device: the size the
// mode chooses from the device's list, the size the device answers, a device
// that never delivers a frame, and one that cannot be opened.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <chrono>
#include <memory>
#include <string>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ApplicationFramework/KRVCaptureDevices.h"
#include "ApplicationFramework/KRVCaptureFormatChoice.h"
#include "ApplicationFramework/tests/KRVSimulatedV4L2Device.h"
#include "Apple/KRVVideoSourceAppleAction.h"
#include "Base/KRVException.h"
#include "DataBases/KRVDataSet.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kNode = "/dev/video7";

class SimulatedV4L2Action : public testing::Test {
 protected:
  void SetUp() override {
    device.sizes = {{640, 480}, {1280, 720}, {1920, 1440}};
    CaptureDeviceQuery query;
    query.devices = [] { return std::vector<CaptureDeviceDescription>{{"Simulated", kNode, {}, true}}; };
    setCaptureDeviceQuery(query);
    setMachineScoreOverride(1.0);
    VideoSourceAppleAction::setSessionFactoryForTesting(
        [this](const std::string&) { return makeV4L2CaptureSession(device.calls()); });
  }
  void TearDown() override {
    VideoSourceAppleAction::setSessionFactoryForTesting({});
    VideoSourceAppleAction::setWaitsForTesting(10000, 1000);
    setCaptureDeviceQuery({});
    setMachineScoreOverride(std::nullopt);
  }

  static ActionScope expand(const std::string& mode) {
    cpptempl::data_map data;
    data["SYSTEM_NAME"] = std::string("MacOS");
    data["CAMERA_MODE"] = mode;
    data["CAMERA_INTERNAL_DEVICEID"] = std::string(kNode);
    data["SKIP_CAMERA_AUTHORIZATION"] = std::string("1");
    data["SMART_DOWNSAMPLE_DISABLED"] = std::string("1");
    data["SMART_DOWNSAMPLE_MAX_RES"] = std::string("640");
    return AbstractApplication::the()->parseKwtAndLoad("tracking-devices:DeviceCamera_v1/DeviceCamera.kwt", data);
  }

  static std::unique_ptr<VideoSourceAppleAction> action() {
    auto a = std::make_unique<VideoSourceAppleAction>();
    a->getAttributes().setAttributeS("deviceID", kNode);
    a->setKey(0, "Image");
    a->setKey(1, "Intrinsic");
    return a;
  }

  Testing::SimulatedV4L2Device device;
};

TEST_F(SimulatedV4L2Action, TheModeChoosesFromTheDeviceListAndFramesKeepTheAnsweredSize) {
  using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;
  const Sizes all = {{640, 480}, {1280, 720}, {1920, 1440}};
  struct Case {
    const char* mode;
    double score;
    Sizes sizes;
    uint32_t width, height;
  };
  const Case cases[] = {
      {"high", 12.0, all, 1920, 1440},
      {"high", 6.0, all, 640, 480},  // 1024x768 is not listed; the listed 640x480 is the fallback
      {"high", 6.0, {{1280, 720}, {1920, 1440}}, 1280, 720},  // without 640x480: the fallback of "high"
      {"1280x720", 1.0, all, 1280, 720},
      {"HIGH", 12.0, all, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " at score " + std::to_string(c.score));
    setMachineScoreOverride(c.score);
    device.sizes = c.sizes;
    ActionScope scope = expand(c.mode);
    ASSERT_TRUE(scope.isValid());
    ASSERT_TRUE(scope.init());
    ASSERT_TRUE(scope.apply());
    EXPECT_EQ(device.askedWidth, c.width);
    EXPECT_EQ(device.askedHeight, c.height);
    EXPECT_EQ(scope.dataSet->get<ImageRGBA>("CurrentImageRGBADisplay")->getResolution(), Resolution(c.width, c.height));
  }

  // The device answers a size of its own: every frame is taken at its size.
  device.answerWidth = 320;
  device.answerHeight = 240;
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  auto camera = action();
  ASSERT_TRUE(camera->apply(scope));
  EXPECT_EQ(scope.dataSet->get<ImageRGBA>("Image")->getResolution(), Resolution(320, 240));
}

TEST_F(SimulatedV4L2Action, AStalledDeviceFailsAfterTheFirstFrameWait) {
  device.stalled = true;
  VideoSourceAppleAction::setWaitsForTesting(300, 100);
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  auto camera = action();
  const auto start = Clock::now();
  try {
    camera->init(scope);
    ADD_FAILURE() << "init returned although no frame arrived";
  } catch (const IssueException& e) {
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.message, "Timeout while waiting for first frame.");
  }
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(device.streamOffs, 1) << "the capture is stopped, not left streaming";
  EXPECT_TRUE(device.closed);

  // The device recovers: a second init opens it again and frames arrive. It
  // waits as long as a camera normally may, so that a slow (sanitised,
  // loaded) run does not miss a frame that is on its way.
  device.stalled = false;
  VideoSourceAppleAction::setWaitsForTesting(10000, 1000);
  ASSERT_TRUE(camera->init(scope));
  ASSERT_TRUE(camera->apply(scope));
  EXPECT_EQ(scope.dataSet->get<ImageRGBA>("Image")->getResolution(), Resolution(640, 480));
  camera.reset();
  EXPECT_EQ(device.streamOffs, 2);
}

TEST_F(SimulatedV4L2Action, ADeviceWithoutAUsableFormatCannotCapture) {
  device.formats = {V4L2_PIX_FMT_MJPEG};
  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  auto camera = action();
  Testing::CapturedLog log;
  try {
    camera->init(scope);
    ADD_FAILURE() << "init opened a device without YUYV or NV12";
  } catch (const IssueException& e) {
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.message, "Could not create camera capture");
  }
  EXPECT_NE(log.lines.find("offers neither YUYV nor NV12"), std::string::npos);
}

}  // namespace
