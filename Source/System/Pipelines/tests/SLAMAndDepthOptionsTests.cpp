/*
 * Checks how SLAM and depth options are read from JSON parameters and turned into template data.
 * Tables pair a JSON text with the expected fields, and the text is printed when a row fails. The
 * SLAM parse takes a starting configuration and returns the result with its issues; the depth
 * parse returns just a configuration. An array given where a bool, int or object belongs ends in
 * ParameterWrongType for both.
 */
#include <gtest/gtest.h>

#include <string>

#include <json/reader.h>

#include "Base/KRVException.h"
#include "Pipelines/KRVDepthDataConfiguration.h"
#include "Pipelines/KRVSLAMConfiguration.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::json;

namespace {

std::string text(const cpptempl::data_map& data, const std::string& key) {
  // A missing key gives a marker text, so the comparison fails readably instead of dereferencing
  // null.
  const cpptempl::data_ptr* slot = data.find(key);
  return slot ? (*slot)->getString() : "<absent>";
}

}  // namespace

// Without external SLAM, real or simulated, a request for extendible tracking is turned off and
// reported as issue 705. estimateWorldScale keeps its requested value either way, but counts as
// enabled just in the row where extendible tracking also survives. The last row shows that "true"
// and 1 convert to bool without an issue.
TEST(SLAMConfiguration, ParseTable) {
  struct Case {
    const char* params;
    bool extendible, worldScale, scaleEnabled, simulate;
    bool issue705;
  };
  const Case cases[] = {
      {"{}", false, false, false, false, false},
      {R"({"extendibleTracking": true})", false, false, false, false, true},
      {R"({"extendibleTracking": true, "simulateExternalSLAM": true})", true, false, false, true, false},
      {R"({"extendibleTracking": true, "estimateWorldScale": true})", false, true, false, false, true},
      {R"({"extendibleTracking": true, "simulateExternalSLAM": true, "estimateWorldScale": true})", true, true, true,
       true, false},
      {R"({"extendibleTracking": "true", "simulateExternalSLAM": 1})", true, false, false, true, false},
  };
  for (const Case& c : cases) {
    const auto [config, issues] = SLAMConfiguration::parse(json(c.params), SLAMConfiguration());
    EXPECT_EQ(config.extendibleTracking, c.extendible) << c.params;
    EXPECT_EQ(config.estimateWorldScale, c.worldScale) << c.params;
    EXPECT_EQ(SLAMConfiguration::isWorldScaleEstimationEnabled(config), c.scaleEnabled) << c.params;
    EXPECT_EQ(config.simulateExternalSLAM, c.simulate) << c.params;
    // Must be fatal: the lines below index the first issue.
    ASSERT_EQ(issues.issues().size(), c.issue705 ? 1u : 0u) << c.params;
    if (c.issue705) {
      EXPECT_EQ(issues.issues()[0].getCode(), 705);
      EXPECT_EQ(issues.issues()[0].getInfo(), "extendibleTracking :: false :: ");
    }
    EXPECT_EQ(text(SLAMConfiguration::toTemplateData(config), "EXTERNAL_SLAM"), c.extendible ? "1" : "0");
    EXPECT_EQ(SLAMConfiguration::toTemplateData(config).size(), 1u);
  }
  // The 705 rows rest on this: on a system with external SLAM the request would not be turned off.
  EXPECT_FALSE(systemHasExternalSLAM());
}

TEST(SLAMConfiguration, FrameLimitsAndJson) {
  const Json::Value defaults = SLAMConfiguration::toJson(SLAMConfiguration());
  EXPECT_EQ(defaults.size(), 5u);
  EXPECT_EQ(defaults["allowedNumberOfFramesSLAMPredictionObjectVisible"].asInt(), 180);

  // Null means no limit, which differs from a limit of 0 below.
  auto parsed = SLAMConfiguration::parse(json(R"({"allowedNumberOfFramesSLAMPrediction": null})"), {}).first;
  EXPECT_FALSE(parsed.allowedNumberOfFramesSLAMPrediction);
  parsed = SLAMConfiguration::parse(json(R"({"allowedNumberOfFramesSLAMPrediction": 0,
      "allowedNumberOfFramesSLAMPredictionObjectVisible": -1})"), {}).first;
  // Stops here when the optional is empty, since the next line dereferences it.
  ASSERT_TRUE(parsed.allowedNumberOfFramesSLAMPrediction);
  EXPECT_EQ(*parsed.allowedNumberOfFramesSLAMPrediction, 0);
  EXPECT_EQ(parsed.allowedNumberOfFramesSLAMPredictionObjectVisible, -1);
  EXPECT_EQ(SLAMConfiguration::toJson(parsed)["allowedNumberOfFramesSLAMPrediction"].asInt(), 0);

  SLAMConfiguration withLimit;
  withLimit.allowedNumberOfFramesSLAMPrediction = 12;
  // A key absent from the JSON keeps the value of the configuration passed in, here 12.
  EXPECT_EQ(*SLAMConfiguration::parse(json("{}"), withLimit).first.allowedNumberOfFramesSLAMPrediction, 12);

  EXPECT_THROW(SLAMConfiguration::parse(json(R"({"extendibleTracking": [1]})"), {}), ParameterWrongType<bool>);
  EXPECT_THROW(SLAMConfiguration::parse(json(R"({"allowedNumberOfFramesSLAMPrediction": [3]})"), {}),
               ParameterWrongType<int>);
}

TEST(DepthDataConfiguration, ParseTableAndTemplateData) {
  struct Case {
    const char* params;
    bool enabled, optional, smooth;
  };
  // Absent, null and false leave depth data off. An object turns it on even when empty, and its
  // missing members stay false.
  const Case cases[] = {
      {"{}", false, false, false},
      {R"({"depthData": null})", false, false, false},
      {R"({"depthData": false})", false, false, false},
      {R"({"depthData": true})", true, false, false},
      {R"({"depthData": {}})", true, false, false},
      {R"({"depthData": {"optional": false, "smooth": false}})", true, false, false},
      {R"({"depthData": {"optional": true}})", true, true, false},
      {R"({"depthData": {"smooth": true}})", true, false, true},
      {R"({"depthData": {"optional": true, "smooth": true}})", true, true, true},
  };
  for (const Case& c : cases) {
    const DepthDataConfiguration config = DepthDataConfiguration::parse(json(c.params));
    EXPECT_EQ(config.enabled, c.enabled) << c.params;
    EXPECT_EQ(config.optional, c.optional) << c.params;
    EXPECT_EQ(config.smooth, c.smooth) << c.params;
  }
  // The template flags are written independently: smoothing shows as 1 although depth data itself
  // is 0.
  DepthDataConfiguration smoothOnly;
  smoothOnly.smooth = true;
  const cpptempl::data_map data = DepthDataConfiguration::toTemplateData(smoothOnly);
  EXPECT_EQ(text(data, "ENABLE_DEPTH_DATA"), "0");
  EXPECT_EQ(text(data, "DEPTH_DATA_OPTIONAL"), "0");
  EXPECT_EQ(text(data, "SMOOTH_DEPTH_DATA"), "1");
}

TEST(DepthDataConfiguration, ConversionsAndRefusals) {
  // Has to exist before the parse so that it catches the line logged for the converted string.
  Testing::CapturedLog log;
  EXPECT_TRUE(DepthDataConfiguration::parse(json(R"({"depthData": {"smooth": "true"}})")).smooth);
  EXPECT_FALSE(log.lines.empty());
  // Conversion applies to members inside the object, not to depthData itself: "true" and 1 are
  // refused there.
  for (const char* bad : {R"({"depthData": "true"})", R"({"depthData": 1})", R"({"depthData": [true]})"}) {
    try {
      DepthDataConfiguration::parse(json(bad));
      // Reached when nothing was thrown; it records the failure and lets the remaining inputs run.
      ADD_FAILURE() << bad;
    } catch (const ParameterWrongType<Json::Value>& error) {
      EXPECT_STREQ(error.what(), "Parameter \"depthData\" must have type: Object") << bad;
    }
  }
}
