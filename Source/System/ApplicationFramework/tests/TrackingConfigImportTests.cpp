// Tracker configuration import with small stand-in node types: a tracker that
// records what it was loaded with and camera-like devices.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <json/json.h>
#include <unistd.h>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "Pipelines/KRVPipelineSetup.h"
#include "ApplicationFramework/KRVTrackingConfigFileImporter.h"
#include "Base/KRVTypeFactory.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;

namespace {

// Node that does as little as the interface allows: no image, no pose, no intrinsic data and no
// attributes. Tests steer it through the configuration itself, since load keeps what it is given
// and reacts to "issue", and init reacts to "failInit". The template parameter decides whether it
// stands for a tracker or a device.
template <typename Interface>
class StandIn : public Interface {
 public:
  InitIssueList load(const Json::Value& parameters) override {
    loaded = parameters;
    InitIssueList issues;
    // JsonCpp's access by name requires an object or null, and a configuration may hand over
    // something else, hence the isObject test first. A missing "issue" reads as null, which is no
    // int, so nothing is added.
    if (parameters.isObject() && parameters["issue"].isInt()) issues.add(InitIssue(parameters["issue"].asInt(), "stand-in", ""));
    return issues;
  }
  // Works on what load stored, so load has to run first. With {"parameters":{"failInit":true}} it
  // returns false; a missing flag reads as null, which converts to false, so init succeeds.
  // Parameters that are no object, such as 5, also succeed.
  bool init() override {
    // Since loaded is not const here, JsonCpp adds a null "parameters" member when there is none.
    // A test that inspects a device's loaded value afterwards can find that extra key.
    const Json::Value& parameters = loaded.isObject() ? loaded["parameters"] : Json::Value::nullSingleton();
    return !(parameters.isObject() && parameters["failInit"].asBool());
  }
  bool apply() override { ++applied; return true; }
  bool getAttribute(const std::string&, std::string*) const override { return false; }
  bool setAttribute(const std::string&, const std::string&, InitIssueList&) override { return false; }
  std::shared_ptr<Image> getImage() override { return nullptr; }
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override { return nullptr; }
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override { return nullptr; }
  // Keeps the JSON after the importer has merged in query overrides and values from other nodes,
  // which is what the tests compare.
  Json::Value loaded;
  int applied = 0;

 protected:
  Json::Value getTrackingStateJsonInternal() override { return Json::Value(); }
};

// Separate classes instead of aliases, so that the dynamic_cast in node() can tell which
// registered type the importer created.
class StandInTracker : public StandIn<TrackerPipelineInterface> {};
class StandInHoloLensTracker : public StandIn<TrackerPipelineInterface> {};
class StandInCamera : public StandIn<DevicePipelineInterface> {};
class StandInImageSequence : public StandIn<DevicePipelineInterface> {};

// The type registry is shared by the whole process while SetUp runs before each test, so call_once
// keeps the types from being registered again. The names show how the importer looks types up:
// tracker type standInTracker with version 1 becomes StandInTracker_v1, and device type camera
// becomes DeviceCamera_v1.
void registerStandIns() {
  static std::once_flag once;
  std::call_once(once, [] {
    TypeFactory::registerType(makeTypeDescriptor<StandInTracker>("StandInTracker_v1", "PipelineInterface"));
    TypeFactory::registerType(makeTypeDescriptor<StandInHoloLensTracker>("HoloLensModelTracker_v1", "PipelineInterface"));
    TypeFactory::registerType(makeTypeDescriptor<StandInCamera>("DeviceCamera_v1", "PipelineInterface"));
    TypeFactory::registerType(makeTypeDescriptor<StandInImageSequence>("DeviceImageSequence_v1", "PipelineInterface"));
  });
}

class TrackingConfig : public Testing::ScratchFolderTest {
 protected:
  TrackingConfig() : ScratchFolderTest("kw_config_") {}
  void SetUp() override {
    registerStandIns();
    ScratchFolderTest::SetUp();
  }
  void TearDown() override {
    getVFSContext()->removeTemporarySchemes();
    ScratchFolderTest::TearDown();
  }
  // Returns the exception by value so that a test can check code, message and info separately.
  // Code 0 marks a load that went through. Other exception types, such as ParameterWrongType, pass
  // through to the caller.
  static IssueException issueOf(const std::string& text, const std::string& uri) {
    try {
      TrackingConfigFileImporter::loadFromString(text, uri);
    } catch (const IssueException& e) {
      return e;
    }
    return IssueException(0, "<no exception>", "");
  }
  // The pointer does not own the node, so the result must outlive it. It is null when the node is
  // of a class other than T, which is why the tests check it before use.
  template <typename T>
  static T* node(TrackingConfigFileImporter::Result& result, const std::string& name) {
    return dynamic_cast<T*>(result.setup->getPipelineInterface(name).get());
  }
};

// Left without braces so that each test can append further members before closing the object.
const std::string kHeader = R"("type":"KorvelleTrackerConfig","version":1)";

TEST_F(TrackingConfig, MinimalConfigurationHasTheDefaultCamera) {
  auto result = TrackingConfigFileImporter::loadFromString("{" + kHeader + "}", "mem:config.json");
  EXPECT_TRUE(result.issues.empty());
  EXPECT_TRUE(result.setup->getTrackers().empty());
  auto* camera = node<StandInCamera>(result, "defaultCamera");
  ASSERT_NE(camera, nullptr);
  // Without a configured device ID the key is left out entirely, not set to an empty value,
  // whereas SmartDownsamplingDisabled is added although the configuration does not mention it.
  EXPECT_FALSE(camera->loaded.isMember("deviceID"));
  EXPECT_TRUE(camera->loaded.isMember("SmartDownsamplingDisabled"));
}

TEST_F(TrackingConfig, TextWithoutFileNameLoads) {
  // A configuration handed over as text may come without a file name: there is
  // no query to apply, and the load goes on as for a named one.
  auto result = TrackingConfigFileImporter::loadFromString("{" + kHeader + "}", "");
  EXPECT_TRUE(result.issues.empty());
  EXPECT_NE(node<StandInCamera>(result, "defaultCamera"), nullptr);
}

TEST_F(TrackingConfig, TopLevelErrors) {
  struct Case {
    std::string text;
    int code;
    std::string message;
  };
  const std::string uri = "file:/cfg/x.json";
  // Each message is compared as a prefix, so text that follows it, such as the parser's error
  // details, stays open. Code 95 stands for unparsable text, 99 for a document with wrong content,
  // and 1 for a node whose init returned false.
  const Case cases[] = {
      {R"({"type":"KorvelleTrackerConfig","version":2})", 99,
       "Error in file " + uri + ": 'version' must be an int equal to '1'"},
      {R"({"type":"Other","version":1})", 99,
       "Error in file " + uri + ": 'type' must be a string and equal to 'KorvelleTrackerConfig'"},
      {R"({"type":"KorvelleTrackerConfig", "version":1,)", 95, "Failed to parse configuration file:\n"},
      {"{" + kHeader + R"(,"input":{"useImageSource":"a","imageSources":[{"name":"b","type":"camera"}]}})", 99,
       "Could not find imageSource with name a"},
      {"{" + kHeader + R"(,"tracker":{"type":"standInTracker","version":1,"parameters":{"failInit":true}}})", 1,
       "GraphExceptions::UnsuccessfulInit: "},
      {"{" + kHeader + R"(,"tracker":{"type":"standInTracker"}})", 99,
       "Tracking configuration must have 'tracker' with 'version' number"},
      // Tracker definitions that are no objects have no type.
      {"{" + kHeader + R"(,"trackers":[5]})", 99, "Tracking configuration must have 'tracker' with 'type' string"},
      {"{" + kHeader + R"(,"trackers":["x"],"inputs":[{"type":"camera"}]})", 99,
       "Tracking configuration must have 'tracker' with 'type' string"},
  };
  for (const auto& c : cases) {
    IssueException e = issueOf(c.text, uri);
    EXPECT_EQ(e.code, c.code) << c.text;
    EXPECT_EQ(e.message.rfind(c.message, 0), 0u) << e.message;
    // The failed init is reported without the URI; the other cases name the file in info.
    EXPECT_EQ(e.info, c.code == 1 ? "" : uri) << c.text;
  }
  // 1.0 is a real number to the parser and not accepted as the int 1. This error reaches the
  // caller as a parameter exception, unlike version 2, which has the right type but the wrong
  // value and becomes an issue with code 99.
  EXPECT_THROW(TrackingConfigFileImporter::loadFromString(R"({"type":"KorvelleTrackerConfig","version":1.0})", uri),
               ParameterWrongType<int>);
  EXPECT_THROW(TrackingConfigFileImporter::loadFromString(R"({"version":1})", uri), ParameterWrongType<std::string>);
  // Parameters that are no object take no init pose from the device; the
  // tracker node sees them as they were given.
  auto odd = TrackingConfigFileImporter::loadFromString(
      "{" + kHeader +
          R"(,"tracker":{"type":"standInTracker","version":1,"parameters":5},
             "inputs":[{"type":"camera","data":{"initPose":{"t":[1,2,3]}}}]})",
      uri);
  EXPECT_EQ(node<StandInTracker>(odd, "standInTracker_v1")->loaded["parameters"], Json::Value(5));
  // Device definitions that are no objects have no type either.
  for (const char* inputs : {"[5]", "[null]", "[[1]]"})
    EXPECT_THROW(TrackingConfigFileImporter::loadFromString(
                     "{" + kHeader + R"(,"tracker":{"type":"standInTracker","version":1},"inputs":)" + inputs + "}",
                     uri),
                 ParameterWrongType<std::string>)
        << inputs;
}

TEST_F(TrackingConfig, FileErrorsAndParameterErrorsThroughLoadFromFile) {
  const std::string missing = "file:" + (dir / "none.json").string();
  try {
    TrackingConfigFileImporter::loadFromFile(missing);
    FAIL();
  } catch (const IssueException& e) {
    EXPECT_EQ(e.code, 98);
    EXPECT_EQ(e.message, "Could not get content of file " + missing);
    EXPECT_EQ(e.info, missing);
  }
  // The mere presence of "trackers" next to "tracker" is refused, even though the array is empty.
  const std::string both = write("both.json", "{" + kHeader + R"(,"tracker":{"type":"standInTracker","version":1},"trackers":[]})");
  try {
    TrackingConfigFileImporter::loadFromFile(both);
    FAIL();
  } catch (const IssueException& e) {
    // Loading from a file turns parameter errors into issues with code 90, and info joins the file
    // URI with the parameter name. Called directly, as loadCalibration is below, the same kind of
    // error arrives as a ParameterException.
    EXPECT_EQ(e.code, 90);
    EXPECT_EQ(e.message, "Parameter \"trackers\" not allowed if parameter \"tracker\" is set");
    EXPECT_EQ(e.info, both + " :: trackers :: null");
  }
  const std::string zero = write("zero.json", "{" + kHeader + R"(,"inputs":[{"type":"camera","data":{"calibration":{"width":0,"height":480}}}]})");
  InitIssueList issues;
  Json::Value data;
  Json::Reader().parse(R"({"calibration":{"width":0,"height":480}})", data);
  try {
    TrackingConfigFileImporter::loadCalibration(data, nullptr, issues);
    FAIL();
  } catch (const ParameterException& e) {
    // The name is the path from the device data down to the member, so a user can find the
    // offending value.
    EXPECT_EQ(e.name, "calibration.width");
    EXPECT_EQ(e.message, "Calibration may not have resolution of zero!");
  }
  (void)zero;
}

TEST_F(TrackingConfig, QueryOverridesAndLegacyTypes) {
  // A tracker version may be fractional, unlike the top-level one: 1.9 is cut to 1. The name 5 is
  // no string, so it is ignored and the node is called standInTracker_v1, after its type and
  // version.
  const std::string text = "{" + kHeader + R"(,"tracker":{"type":"standInTracker","version":1.9,"name":5,"parameters":{}}})";
  auto result = TrackingConfigFileImporter::loadFromString(
      text, "file:/cfg/x.json?tracker.a=5&tracker.s=abc&tracker.parameters.q=\"w\"&b.c=\"v\"");
  auto* tracker = node<StandInTracker>(result, "standInTracker_v1");
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->loaded["parameters"]["a"], Json::Value(5));
  EXPECT_EQ(tracker->loaded["parameters"]["s"], Json::Value("abc"));
  EXPECT_EQ(tracker->loaded["parameters"]["q"], Json::Value("w"));
  EXPECT_NE(logText().find("The use of plain strings as query parameter values is deprecated. Please use json-encoding "
                           "by surrounding \"abc\" with quotation marks.\n"),
            std::string::npos);

  // The top-level type is a string and cannot take a member x. The error that applyQueryOverrides
  // raises is passed on by loadFromString as an issue with code 99.
  IssueException e = issueOf(text, "file:/cfg/x.json?type.x=1");
  EXPECT_EQ(e.code, 99);
  EXPECT_EQ(e.message.rfind("Error trying to set parameter type.x: ", 0), 0u) << e.message;

  auto legacy = TrackingConfigFileImporter::loadFromString(
      "{" + kHeader + R"(,"tracker":{"type":"HololensModelTracker","version":1}})", "mem:c.json");
  ASSERT_EQ(legacy.issues.issues().size(), 1u);
  EXPECT_EQ(legacy.issues.issues()[0].getCode(), 20);
  EXPECT_EQ(legacy.issues.issues()[0].getInfo(), "HololensModelTracker-HoloLensModelTracker");
  // The replacement happens before the node is created, so both the chosen class and the node name
  // follow the new spelling. The load succeeds and the old spelling is merely reported as an
  // issue.
  EXPECT_NE(node<StandInHoloLensTracker>(legacy, "HoloLensModelTracker_v1"), nullptr);
}

TEST_F(TrackingConfig, QueryPathsAreAsDeepAsTheReaderAllows) {
  // Each dotted part of a query key is one level of nesting; a path deeper than
  // the JSON reader accepts is refused like a too deeply nested file.
  auto path = [](std::size_t levels) {
    std::string text;
    for (std::size_t i = 1; i < levels; ++i) text += "a.";
    return text + "x=1";
  };
  const std::string text = "{" + kHeader + "}";
  // The limit is inclusive: 999 parts named a plus the final x make exactly 1000 levels and still
  // load.
  auto deepest = TrackingConfigFileImporter::loadFromString(text, "mem:c.json?" + path(1000));
  EXPECT_NE(node<StandInCamera>(deepest, "defaultCamera"), nullptr);

  // One level past the limit checks the boundary itself. The very long path checks that refusal
  // also works at a depth where unbounded recursion could exhaust the stack.
  for (std::size_t levels : {std::size_t(1001), std::size_t(150000)}) {
    IssueException e = issueOf(text, "mem:c.json?" + path(levels));
    EXPECT_EQ(e.code, 95) << levels;
    EXPECT_EQ(e.message.rfind("Failed to parse configuration file:\n", 0), 0u) << levels;
    EXPECT_NE(e.message.find("nested more deeply than 1000 levels"), std::string::npos) << levels;
  }
  // Array indices are levels too.
  std::string indices = "mem:c.json?l";
  // With l as the first level, the 150000 indices go far beyond the limit, so the same code 95 is
  // expected without a dotted part in the key.
  for (int i = 0; i < 150000; ++i) indices += "[0]";
  EXPECT_EQ(issueOf(text, indices + "=1").code, 95);
}

TEST_F(TrackingConfig, ParameterHandOverBetweenTrackersAndDevices) {
  // Values move in both directions. The device's initPose replaces the one in the tracker's
  // parameters, while the tracker's enableTorch goes to devices that do not set it themselves: a
  // receives true, b keeps its own false.
  auto result = TrackingConfigFileImporter::loadFromString(
      "{" + kHeader +
          R"(,"tracker":{"type":"standInTracker","version":1,"parameters":{"enableTorch":true,"initPose":{"t":[0,0,0]}}},
             "inputs":[{"type":"camera","name":"a","data":{"initPose":{"t":[1,2,3]}}},
                       {"type":"imageSequence","name":"b","data":{"enableTorch":false}}],
             "input":{"SmartDownsamplingDisabled":true}})",
      "mem:c.json");
  auto* tracker = node<StandInTracker>(result, "standInTracker_v1");
  auto* a = node<StandInCamera>(result, "a");
  auto* b = node<StandInImageSequence>(result, "b");
  ASSERT_TRUE(tracker && a && b);
  // The tracker was configured with [0,0,0] and device a with [1,2,3], so a 3 at index 2 proves
  // that the device's pose won.
  EXPECT_EQ(tracker->loaded["parameters"]["initPose"]["t"][2], Json::Value(3));
  EXPECT_EQ(a->loaded["enableTorch"], Json::Value(true));
  EXPECT_EQ(b->loaded["enableTorch"], Json::Value(false));
  // The key is handed over even though the tracker does not set it, with null as its value, so the
  // presence and the value are checked separately.
  EXPECT_TRUE(a->loaded.isMember("legacyCameraMode"));
  EXPECT_TRUE(a->loaded["legacyCameraMode"].isNull());
  // "inputs" wins over the legacy "input", whose SmartDownsamplingDisabled is the default.
  EXPECT_EQ(a->loaded["SmartDownsamplingDisabled"], Json::Value(true));

  // Neither camera has a name, so both end up with the same one, and the second is refused instead
  // of replacing the first.
  IssueException duplicate = issueOf("{" + kHeader + R"(,"inputs":[{"type":"camera"},{"type":"camera"}]})", "mem:c");
  EXPECT_EQ(duplicate.code, kwErrorCode_DuplicateDeviceName);
}

TEST_F(TrackingConfig, UserSchemes) {
  auto result = TrackingConfigFileImporter::loadFromString(
      "{" + kHeader + R"(,"schemes":{"a:b":"file:/x","data-root":"file:)" + dir.string() + R"(","n":3}})", "mem:c");
  // The full import treats a:b and n as loadSchemes does on its own: they are logged and skipped,
  // the valid scheme is registered and the configuration still loads.
  EXPECT_TRUE(getVFSContext()->hasScheme("data-root"));
  EXPECT_FALSE(getVFSContext()->hasScheme("a:b"));
  const std::string text = logText();
  EXPECT_NE(text.find("ERROR: TrackingConfigFileImporter::registerSimpleScheme: Scheme definition key should NOT "
                      "include a ':'!"),
            std::string::npos);
  EXPECT_NE(text.find("WARNING: TrackingConfigFileImporter::loadSchemes: Failed to register scheme 'a:b'"),
            std::string::npos);
  EXPECT_NE(text.find("Invalid value for scheme with key 'n'"), std::string::npos);
  // A user scheme never replaces a system scheme.
  TrackingConfigFileImporter::loadFromString("{" + kHeader + R"(,"schemes":{"file":"data:,x"}})", "mem:c");
  EXPECT_EQ(getVFSContext()->getSchemeInfo("file").origin, VFS::SchemeOrigin::System);
}

// Calls loadDeviceDefinitions directly on a document parsed with JsonCpp, so no nodes are created
// and the raw definitions can be inspected. A device ID takes precedence over an image source, as
// the Linux_Cam case shows.
TEST_F(TrackingConfig, DeviceDefinitionsFromTheLegacyInput) {
  struct Case {
    std::string input;
    std::string type, name, deviceID;
  };
  const Case cases[] = {
      {R"({})", "camera", "defaultCamera", ""},
      {R"({"useDeviceID":"DeviceAzureKinect123"})", "azureKinect", "Azure Kinect 123", "DeviceAzureKinect123"},
      {R"({"useDeviceID":"DeviceIDSPeakCameraMonoX"})", "IDSPeakCameraMono", "X", "DeviceIDSPeakCameraMonoX"},
      {R"({"useDeviceID":"DeviceUEyeCameraMonoY"})", "uEyeCameraMono", "Y", "DeviceUEyeCameraMonoY"},
      {R"({"useDeviceID":"Linux_Cam","useImageSource":"s","imageSources":[{"name":"s","type":"video"}]})", "camera",
       "defaultCamera", "Linux_Cam"},
      {R"({"useImageSource":"s"})", "camera", "defaultCamera", ""},
      {R"({"useImageSource":"s","imageSources":[{"type":"video"},{"name":"s","type":"video"}]})", "video", "s", ""},
  };
  for (const auto& c : cases) {
    Json::Value root;
    Json::Reader().parse("{\"input\":" + c.input + "}", root);
    auto definitions = TrackingConfigFileImporter::loadDeviceDefinitions(root);
    ASSERT_EQ(definitions.size(), 1u) << c.input;
    EXPECT_EQ(definitions[0]["type"].asString(), c.type) << c.input;
    EXPECT_EQ(definitions[0]["name"].asString(), c.name) << c.input;
    EXPECT_EQ(definitions[0]["data"]["deviceID"].asString(), c.deviceID) << c.input;
  }
  Json::Value none;
  Json::Reader().parse(R"({"inputs":[]})", none);
  EXPECT_TRUE(TrackingConfigFileImporter::loadDeviceDefinitions(none).empty());
}

TEST_F(TrackingConfig, CalibrationSources) {
  InitIssueList issues;
  Json::Value data;
  Json::Reader().parse(R"({"calibration":{"width":320,"height":240,"fx":1.0,"fy":1.3}})", data);
  // The null pointer says that there is no device name to look up; the calibration has to come
  // from the data itself.
  DeviceCalibration inline_ = TrackingConfigFileImporter::loadCalibration(data, nullptr, issues);
  EXPECT_EQ(inline_.source, CameraCalibrationSource::Configuration);
  EXPECT_EQ(inline_.intrinsics.getWidth(), 320u);

  const std::string file = write("cal.json", R"({"width":100,"height":50 /* comment */})");
  // Parsing replaces the whole value, so the inline calibration from the step before is gone and
  // the URI is what counts.
  Json::Reader().parse("{\"calibrationURI\":\"" + file + "\"}", data);
  // The width of 100 shows that the file was read, and the comment inside it that calibration
  // files may contain comments.
  EXPECT_EQ(TrackingConfigFileImporter::loadCalibration(data, nullptr, issues).intrinsics.getWidth(), 100u);

  const std::string zero = write("zero.json", R"({"width":0,"height":50})");
  Json::Reader().parse("{\"calibrationURI\":\"" + zero + "\"}", data);
  try {
    // The same fault as a zero width given inline, but here the issue's info starts with the
    // calibration file, so the message points to the file that has to be corrected.
    TrackingConfigFileImporter::loadCalibration(data, nullptr, issues);
    FAIL();
  } catch (const IssueException& e) {
    EXPECT_EQ(e.code, 90);
    EXPECT_EQ(e.info, zero + " :: calibration.width :: UInt64");
  }

  // Intrinsic members no number converts from are parameter errors of the
  // calibration, inline and (as code 90) read from a file.
  Json::Reader().parse(R"({"calibration":{"width":320,"height":240,"fx":{"a":1}}})", data);
  try {
    TrackingConfigFileImporter::loadCalibration(data, nullptr, issues);
    FAIL();
  } catch (const ParameterException& e) {
    EXPECT_EQ(e.name, "calibration");
    EXPECT_EQ(e.message, "Parameter \"calibration\" must hold numbers as intrinsic values");
  }
  const std::string odd = write("odd.json", R"({"width":100,"height":50,"k3":[1]})");
  Json::Reader().parse("{\"calibrationURI\":\"" + odd + "\"}", data);
  try {
    TrackingConfigFileImporter::loadCalibration(data, nullptr, issues);
    FAIL();
  } catch (const IssueException& e) {
    EXPECT_EQ(e.code, 90);
    EXPECT_EQ(e.info, odd + " :: calibration :: Object");
  }

  Json::Value empty(Json::objectValue);
  const std::string unknown = "NoSuchCamera";
  // With neither inline data nor a URI, the device name is the last thing to go by. An unknown
  // name is no exception: the intrinsics fall back to a width of 640, the source is None, and an
  // issue carries the name.
  DeviceCalibration none = TrackingConfigFileImporter::loadCalibration(empty, &unknown, issues);
  EXPECT_EQ(none.source, CameraCalibrationSource::None);
  EXPECT_EQ(none.intrinsics.getWidth(), 640u);
  ASSERT_FALSE(issues.empty());
  // The list is shared by all calls in this test, so the newest entry is the one to look at.
  EXPECT_EQ(issues.issues().back().getCode(), 2);
  EXPECT_EQ(issues.issues().back().getInfo(), "NoSuchCamera");
}

}  // namespace
