/*
 * Turns JSON parameters into typed source settings and those into template variables, and checks
 * both steps. Each test parses JSON text, looks at the returned struct, the issue list and the
 * captured log, and in part passes the struct to toDataMap to read the variables as text. Problems
 * show up in three ways: as a log line with a fallback value, as an entry in the InitIssueList, or
 * as an exception that ends the parsing. Camera choice works on a fixed pair of described cameras,
 * so no device has to be attached.
 */
#include <gtest/gtest.h>

#include <string>

#include <json/reader.h>

#include "ApplicationFramework/KRVDeviceInfo.h"
#include "Base/KRVException.h"
#include "Devices/KRVDeviceConfig.h"
#include "Devices/KRVDeviceDataMapHelper.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::json;
using namespace KRV::DeviceConfig;

namespace {

// Returns "<undefined>" for an absent key and for a null value alike; where the difference
// matters, a test has to ask the map with has().
std::string templateVar(const cpptempl::data_map& map, const std::string& key) {
  const cpptempl::data_ptr* slot = map.find(key);
  return slot && !slot->isNull() ? (*slot)->getString() : "<undefined>";
}

// The order matters: the back camera is first and serves as the fallback, and the front camera is
// the one that "unit": 1 selects, as units count from zero.
DeviceInfo twoCameras() {
  DeviceInfoAvailableCamera back;
  back.deviceID = "Linux_BackCam";
  back.internalID = "/dev/video0";
  back.cameraName = "Back Cam";
  back.position = "back";
  DeviceInfoAvailableCamera front;
  front.deviceID = "Linux_FrontCam";
  front.internalID = "synthetic:YUYV";
  front.cameraName = "Front Cam";
  front.position = "front";
  return DeviceInfo({back, front});
}

// Returns the text of the LoadingException, or an empty string when parsing succeeds, so a missing
// exception appears as a plain text mismatch.
std::string loadingText(const std::string& params) {
  InitIssueList issues;
  try {
    parseCommonData(json(params), issues);
  } catch (const LoadingException& error) {
    return error.what();
  }
  return "";
}

}  // namespace

TEST(DeviceConfig, CommonDataTable) {
  struct Case {
    const char* params;
    bool disabled;
    unsigned size;
    // A null pointer means that the case must produce no issue at all.
    const char* issue;
  };
  // simulateMobileRecording has the opposite sense of SmartDownsamplingDisabled: false gives
  // disabled = true. The issue info is written as old name, dash, new name, with "!" for the
  // inversion; "scale-" names no successor. Sizes of 0 and -5 fall back to 640 with a log line
  // only, so they expect no issue.
  const Case cases[] = {
      {"{}", false, 640, nullptr},
      {R"({"SmartDownsamplingDisabled": true})", true, 640, nullptr},
      {R"({"simulateMobileRecording": false})", true, 640, "simulateMobileRecording-!SmartDownsamplingDisabled"},
      {R"({"simulateMobileRecording": true})", false, 640, "simulateMobileRecording-!SmartDownsamplingDisabled"},
      {R"({"scale": 2, "trackingImageSize": 320})", false, 320, "scale-"},
      {R"({"trackingImageSize": 0})", false, 640, nullptr},
      {R"({"trackingImageSize": -5})", false, 640, nullptr},
  };
  // The issue list and the log are new for each case, so the counts and texts of one case cannot
  // satisfy another.
  for (const Case& c : cases) {
    InitIssueList issues;
    Testing::CapturedLog log;
    const CommonData data = parseCommonData(json(c.params), issues);
    EXPECT_EQ(data.smartDownsamplingDisabled, c.disabled) << c.params;
    EXPECT_EQ(data.trackingImageSize, c.size) << c.params;
    // This must be an ASSERT, because the lines below read the first entry and would run past the
    // end of an empty list.
    ASSERT_EQ(issues.issues().size(), c.issue ? 1u : 0u) << c.params;
    if (c.issue) {
      EXPECT_EQ(issues.issues()[0].getCode(), 20);
      EXPECT_EQ(issues.issues()[0].getInfo(), c.issue);
    }
    // Picks the two cases with an unusable size. The search text includes the colon and the first
    // character of the value, so the case with 320 does not match.
    if (std::string(c.params).find("trackingImageSize\": -") != std::string::npos ||
        std::string(c.params).find("trackingImageSize\": 0") != std::string::npos) {
      EXPECT_NE(log.lines.find("out of range [1, 2147483647] for trackingImageSize"), std::string::npos) << log.lines;
    }
  }
  // Both settings say the same here, as recording like a mobile device means downsampling is not
  // disabled. Giving the two together is refused all the same, so the values are not compared.
  EXPECT_EQ(loadingText(R"({"simulateMobileRecording": true, "SmartDownsamplingDisabled": false})"),
            "Both the (deprecated) parameter \"simulateMobileRecording\" and the parameter "
            "\"SmartDownsamplingDisabled\" are set. These parameters are mutually exclusive.");
  // Booleans arrive in the template as "1" or "0" and numbers as decimal text.
  const cpptempl::data_map map = toDataMap(CommonData{true, 320});
  EXPECT_EQ(templateVar(map, "SMART_DOWNSAMPLE_DISABLED"), "1");
  EXPECT_EQ(templateVar(map, "SMART_DOWNSAMPLE_MAX_RES"), "320");
}

// Candidates are tried in the order deviceID, position, unit, then the first camera. Each one that
// finds nothing logs a warning and hands over to the next: "X" fails and position "front" decides,
// "side" fails and unit 1 decides, and unit 7 fails with nothing left, so the back camera is
// taken.
TEST(DeviceConfig, CameraChoiceOrderAndWarnings) {
  struct Case {
    const char* params;
    const char* chosen;
    const char* warning;
  };
  const Case cases[] = {
      {"{}", "Linux_BackCam", nullptr},
      {R"({"deviceID": "Linux_FrontCam"})", "Linux_FrontCam", nullptr},
      {R"({"deviceID": "X", "position": "front"})", "Linux_FrontCam", "chooseAvailableCamera: Camera 'X' not found\n"},
      {R"({"position": "side", "unit": 1})", "Linux_FrontCam",
       "chooseAvailableCamera: Camera with position 'side' not found\n"},
      {R"({"unit": 7})", "Linux_BackCam", "chooseAvailableCamera: Camera unit '7' not found\n"},
  };
  for (const Case& c : cases) {
    InitIssueList issues;
    Testing::CapturedLog log;
    const CameraImageSourceData data = loadCameraImageSourceData(json(c.params), twoCameras(), issues);
    EXPECT_EQ(data.chosenCamera.deviceID, c.chosen) << c.params;
    // A null warning only skips this check; it does not demand a silent log, since other messages
    // may be written.
    if (c.warning) {
      EXPECT_NE(log.lines.find(c.warning), std::string::npos) << log.lines;
    }
    // The database is asked for the chosen camera, also when none was named.
    ASSERT_FALSE(issues.issues().empty()) << c.params;
    EXPECT_EQ(issues.issues()[0].getCode(), 2);
    EXPECT_EQ(issues.issues()[0].getInfo(), c.chosen);
    // Neither the parameters nor the calibration database supplied intrinsics, which leaves the
    // source at None. The issue with code 2 checked above reports the failed database lookup.
    EXPECT_EQ(data.preprocessing.source, CalibrationSource::None);
    // The deprecation message depends on the key being present, not on its use: it is expected for
    // unit 1, which selects a camera, as well as for unit 7, which does not.
    if (std::string(c.params).find("unit") != std::string::npos) {
      EXPECT_NE(log.lines.find("The 'unit' parameter is deprecated. Please use the deviceID parameter.\n"),
                std::string::npos);
    }
  }
  InitIssueList issues;
  try {
    // With an empty camera list there is no fallback, so the choice throws instead of adding an
    // issue.
    loadCameraImageSourceData(json("{}"), DeviceInfo(), issues);
    FAIL();
  } catch (const IssueException& error) {
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.message, "No camera attached to the system");
  }
}

TEST(DeviceConfig, CameraTemplateVariables) {
  struct Case {
    const char* params;
    const char* mode;
    bool warning;
  };
  // A size needs a lower case "x" and a width above zero; "1280X720" and "0x720" are logged and
  // become "default". A name such as "medium" passes unchanged. A configured calibration overrides
  // the requested size, so its 640x480 wins over 1280x720.
  const Case cases[] = {
      {"{}", "default", false},
      {R"({"resolution": "1280x720"})", "1280x720", false},
      {R"({"resolution": "1280X720"})", "default", true},
      {R"({"resolution": "0x720"})", "default", true},
      {R"({"resolution": "medium"})", "medium", false},
      {R"({"resolution": "1280x720", "calibration": {"width": 640, "height": 480, "fx": 1.1, "fy": 1.5,
          "cx": 0.5, "cy": 0.5, "s": 0, "k1": 0, "k2": 0, "k3": 0, "k4": 0, "k5": 0, "calibrated": true}})",
       "640x480", false},
  };
  for (const Case& c : cases) {
    InitIssueList issues;
    Testing::CapturedLog log;
    const cpptempl::data_map map = toDataMap(loadCameraImageSourceData(json(c.params), twoCameras(), issues));
    EXPECT_EQ(templateVar(map, "CAMERA_MODE"), c.mode) << c.params;
    EXPECT_EQ(log.lines.find("Wrong resolution format given") != std::string::npos, c.warning) << log.lines;
  }
  InitIssueList issues;
  cpptempl::data_map map = toDataMap(loadCameraImageSourceData(json("{}"), twoCameras(), issues));
  // Without parameters all the automatic modes are on. The string is a chain of name=value pairs,
  // each closed by a semicolon, and manual values appear in it only when configured.
  EXPECT_EQ(templateVar(map, "CAMERA_PARAM_STR"),
            "AutoFocus=1;AutoExposure=1;AutoBrightness=1;AutoGain=1;AutoContrast=1;AutoSaturation=1;"
            "AutoWhiteBalance=1;");
  EXPECT_EQ(templateVar(map, "CAMERA_DEVICE_FRAMERATE"), "<undefined>");
  EXPECT_EQ(templateVar(map, "CAMERA_DEVICE_MODE"), "<undefined>");
  // The comparison above cannot tell an absent key from a null one; this line makes sure that the
  // key was not written at all.
  EXPECT_FALSE(map.has("CAMERA_DEVICE_MODE"));
  EXPECT_EQ(templateVar(map, "CAMERA_INTERNAL_DEVICEID"), "/dev/video0");
  EXPECT_EQ(templateVar(map, "CAMERA_NAME"), "Back Cam");
  EXPECT_EQ(templateVar(map, "UNDISTORT_IMAGE"), "0");

  // A manual focus value switches the autofocus off and leaves the other automatic modes on.
  map = toDataMap(loadCameraImageSourceData(json(R"({"focusValue": 0.5, "framerate": 30, "cameramode": 3})"),
                                            twoCameras(), issues));
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // string begins with the text.
  EXPECT_EQ(templateVar(map, "CAMERA_PARAM_STR").rfind("Focus=0.500000;AutoFocus=0;AutoExposure=1;", 0), 0u);
  EXPECT_EQ(templateVar(map, "CAMERA_DEVICE_FRAMERATE"), "30");
  EXPECT_EQ(templateVar(map, "CAMERA_DEVICE_MODE"), "3");
  // An explicit autofocus setting beats the rule that a manual value turns the automatic off, and
  // both entries are written.
  map = toDataMap(loadCameraImageSourceData(json(R"({"focusValue": 0.5, "autofocus": true})"), twoCameras(), issues));
  EXPECT_EQ(templateVar(map, "CAMERA_PARAM_STR").rfind("Focus=0.500000;AutoFocus=1;", 0), 0u);

  Testing::CapturedLog log;
  const CameraImageSourceData outOfRange = loadCameraImageSourceData(json(R"({"cameramode": 9})"), twoCameras(), issues);
  // A mode outside 0 to 6 falls back to 0 with a log line; 9 is not clamped to 6.
  EXPECT_EQ(outOfRange.cameramode, 0);
  EXPECT_NE(log.lines.find("out of range [0, 6] for cameramode"), std::string::npos) << log.lines;

  // The last argument is the automatic state used when the parameters say nothing: false stays
  // false for sharpness, true stays true for gain.
  EXPECT_FALSE(parseCameraParameter(json(R"({"sharpnessValue": 2})"), "sharpness", false).automatic);
  EXPECT_FALSE(parseCameraParameter(json("{}"), "sharpness", false).automatic);
  EXPECT_TRUE(parseCameraParameter(json("{}"), "gain", true).automatic);
}

TEST(DeviceConfig, SequenceInjectionAndCalibrationSources) {
  InitIssueList issues;
  // The unknown camera "Nobody" only adds an issue and its ID still reaches the template. A
  // depthDataURI switches readDepthData on and is reported as deprecated.
  ImageSequenceSourceData sequence = parseImageSequenceSourceData(
      json(R"({"uri": "a/*.png", "extendibleTracking": true, "depthDataURI": "x", "deviceID": "Nobody"})"), issues);
  EXPECT_TRUE(sequence.readDepthData);
  EXPECT_EQ(sequence.uri, "a/*.png");
  // The order of the entries is checked too: the failed calibration lookup comes first, then the
  // deprecated parameter.
  ASSERT_EQ(issues.issues().size(), 2u);
  EXPECT_EQ(issues.issues()[0].getCode(), 2);
  EXPECT_EQ(issues.issues()[0].getInfo(), "Nobody");
  EXPECT_EQ(issues.issues()[1].getInfo(), "depthDataURI-readDepthData");
  const cpptempl::data_map map = toDataMap(sequence);
  EXPECT_EQ(templateVar(map, "CAMERA_DEVICEID"), "Nobody");
  // This variable follows from extendibleTracking in the parameters above.
  EXPECT_EQ(templateVar(map, "READ_EXTRINSICS"), "1");
  EXPECT_EQ(templateVar(map, "READ_DEPTH_DATA"), "1");
  EXPECT_EQ(templateVar(map, "IGNORE_IMAGE_SEQUENCE_INTRINSICS"), "0");
  // The uri is mandatory, and a missing one is reported with the same exception type as a wrongly
  // typed one.
  EXPECT_THROW(parseImageSequenceSourceData(json("{}"), issues), ParameterWrongType<std::string>);

  // Entries from the sequence above would make the check for an empty list fail.
  issues.clear();
  const ImageSourceData plain = parseImageSourceData(json("{}"), issues);
  EXPECT_TRUE(issues.empty());
  EXPECT_EQ(plain.preprocessing.source, CalibrationSource::None);
  EXPECT_FALSE(plain.preprocessing.calibration.getCalibrated());
  EXPECT_EQ(templateVar(toDataMap(plain), "CAMERA_DEVICEID"), "<undefined>");

  // Unlike the other parsers, this one takes no issue list and returns the issues as part of its
  // result.
  const InjectImageSourceData inject = parseInjectImageSourceData(json(R"({"useColor": false, "scale": 1,
      "calibration": {"width": 640, "height": 480, "fx": 1.1, "fy": 1.5, "cx": 0.5, "cy": 0.5, "s": 0,
      "k1": 0, "k2": 0, "k3": 0, "k4": 0, "k5": 0, "calibrated": true, "t": [1, 2, 3], "r": [0, 0, 0, 1]}})"));
  EXPECT_FALSE(inject.useColor);
  EXPECT_EQ(inject.preprocessing.source, CalibrationSource::Configuration);
  // The calibration gives t = [1, 2, 3], but the extrinsic of the preprocessing keeps a zero
  // translation: the pose next to the intrinsics is not taken over.
  EXPECT_EQ(inject.preprocessing.extrinsic.getT()[0], 0.0);
  ASSERT_EQ(inject.issues.issues().size(), 1u);
  EXPECT_EQ(inject.issues.issues()[0].getInfo(), "scale-");
}
