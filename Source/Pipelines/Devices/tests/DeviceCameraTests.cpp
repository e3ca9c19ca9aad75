// The live camera node on the synthetic camera through the Linux camera
// template, its depth checks, attributes and outputs.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <string>

#include "ApplicationFramework/KRVAbstractMobileARApplication.h"
#include "ApplicationFramework/KRVCaptureDevices.h"
#include "ApplicationFramework/KRVCaptureFormatChoice.h"
#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Devices/KRVDeviceCamera_v1.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::json;

namespace {

// Key absence and a null value both come back as "<undefined>", so an expectation on a missing
// variable fails with readable text instead of dereferencing a null pointer.
std::string var(const cpptempl::data_map& map, const std::string& key) {
  const cpptempl::data_ptr* slot = map.find(key);
  return slot && !slot->isNull() ? (*slot)->getString() : "<undefined>";
}

// Replaces process-wide state for each test: the capture device query, the machine score and the
// application's camera list. Code that opens a camera in these tests therefore finds the synthetic
// devices and not the hardware of the machine.
class SyntheticCamera : public testing::Test {
 protected:
  void SetUp() override {
    CaptureDeviceQuery query;
    // Only the device listing is replaced; the other members of the query keep their defaults.
    query.devices = [] { return syntheticCaptureDevices(); };
    setCaptureDeviceQuery(query);
    setMachineScoreOverride(1.0);
    // The reset has to follow setCaptureDeviceQuery, so that the next camera list is built from
    // the synthetic devices and not kept from an earlier test.
    resetCameraList();
  }
  // gtest runs this also after a failed ASSERT, so the overrides do not leak into tests that
  // follow in the same process.
  void TearDown() override {
    setCaptureDeviceQuery({});
    setMachineScoreOverride(std::nullopt);
    resetCameraList();
  }
  static void resetCameraList() {
    // The cast yields null when the application is of another type or does not exist; the reset is
    // then skipped.
    if (auto* mobile = dynamic_cast<AbstractMobileARApplication*>(AbstractApplication::the())) mobile->resetDeviceInfo();
  }
};

}  // namespace

TEST_F(SyntheticCamera, OpensWithoutParametersAndServesTheTemplateOutputs) {
  DeviceCamera_v1 camera;
  const InitIssueList issues = camera.load(json("{}"));
  ASSERT_TRUE(camera.apply());
  // The cast gives null for an image of another type, so the assertion below checks the presence
  // of the image and its RGBA type at once.
  auto image = std::dynamic_pointer_cast<ImageRGBA>(camera.callGetter("image"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->getResolution(), Resolution(640, 480));
  auto display = std::dynamic_pointer_cast<ImageRGBA>(camera.callGetter("imageDisplay"));
  ASSERT_TRUE(display);
  EXPECT_EQ(display->getResolution(), Resolution(640, 480));
  auto intrinsic = std::dynamic_pointer_cast<IntrinsicDataPerspective>(camera.callGetter("intrinsic"));
  ASSERT_TRUE(intrinsic);
  EXPECT_TRUE(intrinsic->getIntrinsicData().getCalibrated());
  // The value equals 2 * w * h / (w + h) for the 640x480 frame: 614400 / 1120 = 548.571..., the
  // same guess that the image sequence tests expect for an uncalibrated 1280x720 frame.
  EXPECT_NEAR(intrinsic->getIntrinsicData().getFx(), 548.5714285714, 1e-6);
  EXPECT_TRUE(camera.callGetter("intrinsicDisplay"));
  EXPECT_EQ(camera.getDeviceInfo()->cameraName, "Synthetic Camera YUYV");

  // No SLAM source: a new valid identity pose on every call.
  auto slam = std::dynamic_pointer_cast<ExtrinsicData>(camera.callGetter("extrinsicSlam"));
  ASSERT_TRUE(slam);
  EXPECT_TRUE(slam->isValid());
  // The variable slam keeps the first pose alive, so a second object cannot reuse its address and
  // the pointer comparison is reliable.
  EXPECT_NE(camera.callGetter("extrinsicSlam"), slam);
  EXPECT_FALSE(camera.callGetter("calibratedDepthImage"));
  EXPECT_FALSE(camera.callGetter("depthConfidenceMap"));
  EXPECT_TRUE(camera.getTrackingStateJson().isNull());

  // The seeded "Dist" entries keep the distortion, the others lose it.
  auto dist = camera.getActionScope().dataSet->get<IntrinsicDataPerspective>("IntrinsicDataDist");
  ASSERT_TRUE(dist);

  // The camera node does not keep external SLAM maps here.
  EXPECT_FALSE(camera.readInitData("file:///nowhere"));
  EXPECT_FALSE(camera.writeInitData("file:///nowhere"));
  EXPECT_FALSE(camera.resetInitData());
  camera.suspend();
  camera.resume();
}

TEST_F(SyntheticCamera, ChoosesTheNamedCameraAndItsMode) {
  DeviceCamera_v1 camera;
  // The ID must lead to the NV12 device, because an empty configuration ends on "Synthetic Camera
  // YUYV", as the test above shows. The requested mode becomes visible in the size of the
  // delivered image.
  camera.load(json(R"({"deviceID": "Linux_SyntheticCameraNV12", "resolution": "320x240", "useColor": false})"));
  ASSERT_TRUE(camera.apply());
  EXPECT_EQ(camera.getDeviceInfo()->deviceID, "Linux_SyntheticCameraNV12");
  // No grey keys in this template: the RGBA images are delivered.
  auto image = std::dynamic_pointer_cast<ImageRGBA>(camera.callGetter("image"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->getResolution(), Resolution(320, 240));
}

TEST_F(SyntheticCamera, DepthDataAndLoadErrors) {
  // Neither form marks the depth data as optional, so load must throw where the capability is
  // missing instead of going on without depth.
  for (const char* nonOptional : {R"({"depthData": true})", R"({"depthData": {"smooth": true}})"}) {
    DeviceCamera_v1 camera;
    try {
      camera.load(json(nonOptional));
      // Reached only when load returned without throwing. ADD_FAILURE records this and lets the
      // loop go on with the next form.
      ADD_FAILURE() << nonOptional;
    } catch (const IssueException& error) {
      EXPECT_EQ(error.code, 200);
      EXPECT_EQ(error.info, "DepthData");
    }
  }
  DeviceCamera_v1 camera;
  // No conversion takes place: the text "true" is not a boolean, and an array is not one either.
  // The exception for depthData is typed on Json::Value, as that parameter may be a boolean or an
  // object.
  EXPECT_THROW(camera.load(json(R"({"depthData": "true"})")), ParameterWrongType<Json::Value>);
  EXPECT_THROW(camera.load(json(R"({"useColor": [1]})")), ParameterWrongType<bool>);

  // This overrides the query of the fixture with one that lists no device. The camera list must be
  // dropped afterwards, or the synthetic cameras could still be found; TearDown restores both.
  setCaptureDeviceQuery(CaptureDeviceQuery{[] { return std::vector<CaptureDeviceDescription>(); }, {}, {}});
  resetCameraList();
  try {
    DeviceCamera_v1 none;
    none.load(json("{}"));
    ADD_FAILURE();
  } catch (const IssueException& error) {
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.message, "No camera attached to the system");
  }
}

// Needs no fixture, since makeTemplateData is called on the class with a plain Config and no
// camera is opened.
TEST(DeviceCamera, TemplateVariablesAndDepthCapability) {
  DeviceCamera_v1::Config config;
  // With all three depth flags set, the request for depth and for smoothing still ends as "0" in
  // the template data, each with its own log message, while the optional flag is passed on as "1".
  config.depthData = {true, true, true};
  config.slam.extendibleTracking = true;
  config.useColor = false;
  Testing::CapturedLog log;
  const int level = Log::the().getLogLevel();
  // The level is raised so that debug messages reach the captured log, and put back right after
  // the call because the logger is shared by the whole process.
  Log::the().setLogLevel(LOG_DEBUG);
  const cpptempl::data_map data = DeviceCamera_v1::makeTemplateData(config);
  Log::the().setLogLevel(level);
  EXPECT_EQ(var(data, "ENABLE_DEPTH_DATA"), "0");
  EXPECT_EQ(var(data, "SMOOTH_DEPTH_DATA"), "0");
  EXPECT_EQ(var(data, "DEPTH_DATA_OPTIONAL"), "1");
  EXPECT_EQ(var(data, "EXTERNAL_SLAM"), "1");
  EXPECT_EQ(var(data, "SYSTEM_NAME"), "Linux");
  EXPECT_EQ(var(data, "CAMERA_AUTOFOCUS"), "1");
  EXPECT_EQ(var(data, "USE_RGBA_IMAGE"), "0");
  EXPECT_EQ(var(data, "SKIP_CAMERA_AUTHORIZATION"), "0");
  EXPECT_EQ(var(data, "SMART_DOWNSAMPLE_MAX_RES"), "640");
  // A find result other than npos means that the text occurs somewhere in the log, so further
  // messages do not disturb the check.
  EXPECT_NE(log.lines.find("DeviceCamera: Smooth depth data generation is enabled, but is not supported"),
            std::string::npos);
  EXPECT_NE(log.lines.find("DeviceCamera: Depth data acquisition is enabled, but is not supported by the current "
                           "system. No depth data will get generated.\n"),
            std::string::npos);
}

TEST(DeviceCamera, Attributes) {
  DeviceCamera_v1 camera;
  InitIssueList issues;
  std::string value;
  // The node has not been loaded here. The write returns true, yet the value still reads "0": the
  // result tells that the attribute is known, not that the torch was switched.
  EXPECT_TRUE(camera.setAttribute("enableTorch", "1", issues));
  ASSERT_TRUE(camera.getAttribute("enableTorch", &value));
  EXPECT_EQ(value, "0");
  ASSERT_TRUE(camera.getAttribute("worldMappingStatus", &value));
  EXPECT_EQ(value, "N/A");
  ASSERT_TRUE(camera.getAttribute("externalSLAMPlaneDetect", &value));
  EXPECT_EQ(value, "0");
  ASSERT_TRUE(camera.getAttribute("swapColorChannelsAndroid", &value));
  EXPECT_EQ(value, "false");
  EXPECT_TRUE(camera.setAttribute("externalSLAMPlaneDetect", "12", issues));
  // Bad input is handled per attribute: text that is no number throws here, while the invalid
  // boolean below is only logged and setAttribute still returns true.
  EXPECT_THROW(camera.setAttribute("externalSLAMPlaneDetect", "abc", issues), std::invalid_argument);
  Testing::CapturedLog log;
  EXPECT_TRUE(camera.setAttribute("swapColorChannelsAndroid", "maybe", issues));
  EXPECT_NE(log.lines.find("received invalid value 'maybe' for attribute 'swapColorChannelsAndroid'"),
            std::string::npos);
  ASSERT_TRUE(camera.getAttribute("fieldOfView", &value));
  EXPECT_EQ(value, "wide");
}
