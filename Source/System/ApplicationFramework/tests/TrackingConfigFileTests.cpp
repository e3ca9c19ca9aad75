// The parts of the tracker-configuration import that work on the JSON
// document itself: query overrides, user schemes, device definitions and
// legacy tracker types.
#include <gtest/gtest.h>

#include <mutex>

#include <json/json.h>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "ApplicationFramework/KRVTrackingConfigFileImporter.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"

using namespace KRV;

namespace {

// Uses the importer's own parser, so test documents follow the same syntax rules as real
// configurations. A parse error is recorded as a non-fatal failure and the value is still
// returned.
Json::Value json(const std::string& text) {
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(TrackingConfigFileImporter::parseConfigurationText(text, value, errors)) << text << errors;
  return value;
}

// Collects log text for as long as the object lives. The listener captures this, so the destructor
// removes it before the members are destroyed. The mutex covers both appending and the copy
// returned by text(), so messages may arrive from other threads while a test reads.
class LogCapture {
 public:
  LogCapture() {
    Log::the().setListener([this](const char* text, int length) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_.append(text, static_cast<size_t>(length));
    });
  }
  ~LogCapture() { Log::the().removeListener(); }
  std::string text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

TEST(TrackingConfigFile, QueryOverrides) {
  LogCapture log;
  Json::Value root = json(R"({"tracker":{"parameters":{"a":1}}, "list":[1,2]})");
  // A tracker key that leaves out "parameters" is redirected into it, so tracker.a=5 replaces the
  // existing tracker.parameters.a, while tracker.parameters.q is taken as written. The missing
  // object b is created for b.c. The list has two elements, so list[1] replaces and list[2]
  // appends. Of the two values for d the later one wins.
  TrackingConfigFileImporter::applyQueryOverrides(
      root,
      "file:/cfg/c.json?tracker.a=5&tracker.s=abc&tracker.parameters.q=\"w\"&b.c=\"v\"&list[1]=7&list[2]=8&e=&"
      "d=1&d=2");
  EXPECT_EQ(root["tracker"]["parameters"]["a"], Json::Value(5));
  // The value abc is no valid JSON, so it is kept as a plain string and the deprecation warning
  // checked below is logged. The quoted "w" and "v" are decoded as JSON strings.
  EXPECT_EQ(root["tracker"]["parameters"]["s"], Json::Value("abc"));
  EXPECT_EQ(root["tracker"]["parameters"]["q"], Json::Value("w"));
  EXPECT_EQ(root["b"]["c"], Json::Value("v"));
  EXPECT_EQ(root["list"][1], Json::Value(7));
  EXPECT_EQ(root["list"][2], Json::Value(8));
  EXPECT_EQ(root["e"], Json::Value(""));
  EXPECT_EQ(root["d"], Json::Value(2));
  EXPECT_NE(log.text().find("WARNING: The use of plain strings as query parameter values is deprecated. Please use "
                            "json-encoding by surrounding \"abc\" with quotation marks.\n"),
            std::string::npos);

  struct Failure {
    std::string query, prefix;
  };
  // In the document used here type is a string, so it takes neither a member nor an index. The
  // list has one element, so index 9 leaves a gap, unlike an index equal to the size, which
  // appends. The index 4000000000 does not fit a signed 32-bit integer and must be refused as
  // well, and x is no number.
  const Failure failures[] = {
      {"type.x=1", "Error trying to set parameter type.x: "},
      {"list[9]=1", "Error trying to set parameter list[9]: "},
      {"list[4000000000]=1", "Error trying to set parameter list[4000000000]: "},
      {"type[0]=1", "Error trying to set parameter type[0]: "},
      {"a[x]=1", "Error trying to set parameter a[x]: "},
  };
  for (const auto& f : failures) {
    // Parsed anew for each case, so no case sees changes made by another.
    Json::Value config = json(R"({"type":"KorvelleTrackerConfig","list":[1]})");
    try {
      TrackingConfigFileImporter::applyQueryOverrides(config, "file:/c.json?" + f.query);
      ADD_FAILURE() << f.query;
    } catch (const LoadingException& e) {
      EXPECT_EQ(std::string(e.what()).rfind(f.prefix, 0), 0u) << e.what();
    }
  }
}

TEST(TrackingConfigFile, ConfigurationText) {
  Json::Value root;
  std::string errors;
  // Both comment styles are accepted, including one that ends at the line break before the closing
  // brace.
  EXPECT_TRUE(TrackingConfigFileImporter::parseConfigurationText("{/* c */ \"a\": 1 // x\n}", root, errors));
  EXPECT_FALSE(TrackingConfigFileImporter::parseConfigurationText("{\"a\":", root, errors));
  EXPECT_FALSE(errors.empty());
  // Nesting this deep must come back as an ordinary parse failure. Without a depth limit, a
  // recursive parser could exhaust the stack on 100000 open brackets.
  std::string deep(100000, '[');
  EXPECT_FALSE(TrackingConfigFileImporter::parseConfigurationText(deep, root, errors));
}

TEST(TrackingConfigFile, UserSchemes) {
  LogCapture log;
  auto context = getVFSContext();
  // One bad entry does not stop the others: a:b is refused for its colon and n for being a number,
  // each with a warning, while kw-test-root is still registered.
  TrackingConfigFileImporter::loadSchemes(json(R"({"schemes":{"a:b":"file:/x","kw-test-root":"file:/tmp","n":3}})"));
  EXPECT_TRUE(context->hasScheme("kw-test-root"));
  EXPECT_EQ(context->getSchemeInfo("kw-test-root").origin, VFS::SchemeOrigin::User);
  EXPECT_EQ(context->getSchemeInfo("kw-test-root").lifetime, VFS::SchemeLifetime::Temporary);
  EXPECT_FALSE(context->hasScheme("a:b"));
  const std::string text = log.text();
  EXPECT_NE(text.find("ERROR: TrackingConfigFileImporter::registerSimpleScheme: Scheme definition key should NOT "
                      "include a ':'! This will lead to confusing mappings\n"),
            std::string::npos);
  EXPECT_NE(text.find("WARNING: TrackingConfigFileImporter::loadSchemes: Failed to register scheme 'a:b' with value "
                      "'file:/x'\n"),
            std::string::npos);
  EXPECT_NE(text.find("WARNING: TrackingConfigFileImporter::loadSchemes: Invalid value for scheme with key 'n'. Should "
                      "be a string! Skipping scheme definition.\n"),
            std::string::npos);
  // A user scheme never replaces a system scheme, and schemes end with the tracker.
  EXPECT_FALSE(TrackingConfigFileImporter::registerSimpleScheme("file", "data:,x"));
  EXPECT_EQ(context->getSchemeInfo("file").origin, VFS::SchemeOrigin::System);
  // The VFS context is shared by the tests in this process, so the temporary scheme has to be
  // taken out again. The Temporary lifetime checked above is what makes this call remove it.
  context->removeTemporarySchemes();
  EXPECT_FALSE(context->hasScheme("kw-test-root"));
  TrackingConfigFileImporter::loadSchemes(json(R"({"schemes":[1]})"));  // ignored
}

TEST(TrackingConfigFile, DeviceDefinitions) {
  struct Case {
    std::string input;
    std::string type, name, deviceID, position;
  };
  // A useDeviceID with a known prefix selects the device type, and the rest becomes the name:
  // DeviceIDSPeakCameraMonoX gives type IDSPeakCameraMono and name X. Any other device ID, or a
  // camera position, yields the default camera even though the image source s exists. Without
  // either, useImageSource picks the entry with that name and passes over unnamed ones; if there
  // is no imageSources list at all, the default camera is used.
  const Case cases[] = {
      {R"({})", "camera", "defaultCamera", "", ""},
      {R"({"useDeviceID":"DeviceAzureKinect123"})", "azureKinect", "Azure Kinect 123", "DeviceAzureKinect123", ""},
      {R"({"useDeviceID":"DeviceIDSPeakCameraMonoX"})", "IDSPeakCameraMono", "X", "DeviceIDSPeakCameraMonoX", ""},
      {R"({"useDeviceID":"DeviceUEyeCameraMonoY"})", "uEyeCameraMono", "Y", "DeviceUEyeCameraMonoY", ""},
      {R"({"useDeviceID":"Linux_Cam","useImageSource":"s","imageSources":[{"name":"s","type":"video"}]})", "camera",
       "defaultCamera", "Linux_Cam", ""},
      {R"({"useCameraPosition":"back","useImageSource":"s","imageSources":[{"name":"s","type":"video"}]})", "camera",
       "defaultCamera", "", "back"},
      {R"({"useImageSource":"s"})", "camera", "defaultCamera", "", ""},
      {R"({"useImageSource":"s","imageSources":[{"type":"video"},{"name":"s","type":"video"}]})", "video", "s", "",
       ""},
  };
  for (const auto& c : cases) {
    auto definitions = TrackingConfigFileImporter::loadDeviceDefinitions(json("{\"input\":" + c.input + "}"));
    ASSERT_EQ(definitions.size(), 1u) << c.input;
    EXPECT_EQ(definitions[0]["type"].asString(), c.type) << c.input;
    EXPECT_EQ(definitions[0]["name"].asString(), c.name) << c.input;
    // JsonCpp returns null for an absent member and converts null to an empty string, so an empty
    // expectation also covers a member that is not there.
    EXPECT_EQ(definitions[0]["data"]["deviceID"].asString(), c.deviceID) << c.input;
    EXPECT_EQ(definitions[0]["data"]["position"].asString(), c.position) << c.input;
  }
  // An empty inputs array means no devices at all, whereas an empty legacy input object still
  // yields the default camera.
  EXPECT_TRUE(TrackingConfigFileImporter::loadDeviceDefinitions(json(R"({"inputs":[]})")).empty());
  // Entries are handed on without checking their content, so the empty object counts too.
  EXPECT_EQ(TrackingConfigFileImporter::loadDeviceDefinitions(json(R"({"inputs":[{"type":"camera"},{}]})")).size(), 2u);
  try {
    // A list that exists but lacks the wanted name is an error, unlike the absent list above,
    // which falls back to the default camera.
    TrackingConfigFileImporter::loadDeviceDefinitions(
        json(R"({"input":{"useImageSource":"a","imageSources":[{"name":"b"}]}})"));
    FAIL();
  } catch (const LoadingException& e) {
    EXPECT_STREQ(e.what(), "Could not find imageSource with name a");
  }
  EXPECT_THROW(TrackingConfigFileImporter::loadDeviceDefinitions(json(R"({"inputs":{}})")), ParameterArrayNotIterable);
  EXPECT_THROW(TrackingConfigFileImporter::loadDeviceDefinitions(json(R"({"input":{"useDeviceID":3}})")),
               ParameterWrongType<std::string>);
}

TEST(TrackingConfigFile, LegacyTrackerTypes) {
  // Both capitalisations of the old name, a current name that must stay as it is, and an entry
  // without a type, which is passed over without an error.
  std::vector<Json::Value> trackers = {json(R"({"type":"HololensModelTracker"})"),
                                       json(R"({"type":"hololensModelTracker"})"), json(R"({"type":"modelTracker"})"),
                                       json(R"({"version":1})")};
  // The type names are replaced in place in the given vector; the returned list just reports that
  // it happened.
  InitIssueList issues = TrackingConfigFileImporter::replaceLegacyTrackerTypes(trackers);
  EXPECT_EQ(trackers[0]["type"].asString(), "HoloLensModelTracker");
  EXPECT_EQ(trackers[1]["type"].asString(), "holoLensModelTracker");
  EXPECT_EQ(trackers[2]["type"].asString(), "modelTracker");
  ASSERT_EQ(issues.issues().size(), 1u);  // one issue per code
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  // Two trackers were renamed, but the one issue kept describes the first of them.
  EXPECT_EQ(issues.issues()[0].getInfo(), "HololensModelTracker-HoloLensModelTracker");
  std::vector<Json::Value> bad = {json(R"({"type":5})")};
  EXPECT_THROW(TrackingConfigFileImporter::replaceLegacyTrackerTypes(bad), ParameterWrongType<std::string>);
}

}  // namespace
