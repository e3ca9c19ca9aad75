// The generator's settings in the "autoInit" object: defaults, the keys it
// reads, the deprecated rendering keys and the written form.
#include <gtest/gtest.h>

#include "DOTTracker/KRVDOTGenerator.h"
#include "DataBases/KRVJsonUtils.h"
#include "TestSupport/KRVTestJson.h"

namespace KRV {
namespace {

Json::Value parse(const std::string& text) { return Testing::json(text); }

// Each value differs from the defaults of `DOTGenerator::Configuration` (5.0, 8000.0, 0.0 and
// 1.0), so a test can tell a setting taken from here from one left as it was. All four are exact
// in binary, which lets the tests compare with EXPECT_EQ.
EdgeRenderParameters trackerRendering() {
  EdgeRenderParameters rendering;
  rendering.laplaceThreshold = 2.5;
  rendering.normalThreshold = 1000.0;
  rendering.textureColorSensitivity = 0.25;
  rendering.metric = 1000.0f;
  return rendering;
}

TEST(DOTGeneratorConfiguration, DefaultsAndTheRenderingTakenFromTheTracker) {
  const DOTGenerator::Configuration defaults;
  EXPECT_TRUE(defaults.useReliabilityFlag);
  EXPECT_FALSE(defaults.useCornerDetector);
  EXPECT_EQ(defaults.laplaceThreshold, 5.0);
  EXPECT_EQ(defaults.normalThreshold, 8000.0);
  EXPECT_EQ(defaults.textureColorSensitivity, 0.0);
  EXPECT_EQ(defaults.metric, 1.0f);
  EXPECT_FALSE(defaults.writeDebug);
  EXPECT_FALSE(defaults.writeDebugExtended);
  EXPECT_EQ(defaults.debugDirectory, "local-storage-dir:/Korvelle/AutoInit/DebugImages");
  EXPECT_EQ(defaults.debugFilePrefix, "EdgeImage_");
  EXPECT_EQ(defaults.debugFileType, ".png");

  // Null, no object, an empty object: only the tracker's rendering parameters change.
  for (const Json::Value& autoInit : {Json::Value(), Json::Value(3), Json::Value("x"), parse("[]"), parse("{}")}) {
    // Something other than an object reads like an empty object, with neither an exception nor an
    // issue. Only a wrong kind of value inside the object throws.
    const auto [c, issues] = DOTGenerator::parseConfiguration(autoInit, trackerRendering(), defaults);
    EXPECT_TRUE(issues.empty());
    EXPECT_EQ(c.laplaceThreshold, 2.5);
    // Stays at the 8000 of `defaults`, although `trackerRendering()` holds 1000; the other three
    // rendering values do come from there.
    EXPECT_EQ(c.normalThreshold, 8000.0);
    EXPECT_EQ(c.textureColorSensitivity, 0.25);
    EXPECT_EQ(c.metric, 1000.0f);
    EXPECT_TRUE(c.useReliabilityFlag);
    EXPECT_EQ(c.debugFilePrefix, "EdgeImage_");
    // The way back to `EdgeRenderParameters` must carry the same four values, including the 8000
    // that differs from the tracker's.
    const EdgeRenderParameters r = c.renderParameters();
    EXPECT_EQ(r.laplaceThreshold, 2.5);
    EXPECT_EQ(r.normalThreshold, 8000.0);
    EXPECT_EQ(r.textureColorSensitivity, 0.25);
    EXPECT_EQ(r.metric, 1000.0f);
  }
}

TEST(DOTGeneratorConfiguration, DeprecatedRenderingKeysOnlyAddAnIssue) {
  const DOTGenerator::Configuration defaults;
  struct Case {
    const char* json;
    const char* info;
  };
  // The info text is the key under "autoInit", a hyphen, then the bare key. In the third case the
  // null `normalThreshold` counts as absent, so two keys give one issue.
  for (const Case& c : {Case{R"({"normalThreshold": 3})", "autoInit.normalThreshold-normalThreshold"},
                        Case{R"({"laplaceThreshold": 1})", "autoInit.laplaceThreshold-laplaceThreshold"},
                        Case{R"({"textureColorSensitivity": 1, "normalThreshold": null})",
                             "autoInit.textureColorSensitivity-textureColorSensitivity"}}) {
    SCOPED_TRACE(c.json);
    const auto [configuration, issues] = DOTGenerator::parseConfiguration(parse(c.json), trackerRendering(), defaults);
    // ASSERT rather than EXPECT: the lines below index the first issue, which must exist.
    ASSERT_EQ(issues.issues().size(), 1u);
    EXPECT_EQ(issues.issues()[0].getCode(), 20);
    EXPECT_EQ(issues.issues()[0].getInfo(), c.info);
    EXPECT_EQ(issues.issues()[0].getMessage(), "");
    EXPECT_EQ(configuration.normalThreshold, 8000.0) << "the tracker's value, not the object's";
    EXPECT_EQ(configuration.laplaceThreshold, 2.5);
  }
}

TEST(DOTGeneratorConfiguration, KeysReadOverTheCurrentValuesAndWrittenBack) {
  // Both flags are false by default, so finding them true after the read shows that the read
  // started from `current`.
  DOTGenerator::Configuration current;
  current.useCornerDetector = true;
  current.writeDebugExtended = true;
  const auto [c, issues] = DOTGenerator::parseConfiguration(
      parse(R"({"writeDebug": true, "writeDebugPath": "local-storage-dir:/dbg/Edge_", "writeDebugFileType": "jpg",
               "useReliabilityFlag": false})"),
      trackerRendering(), current);
  EXPECT_TRUE(issues.empty());
  EXPECT_TRUE(c.writeDebug);
  EXPECT_TRUE(c.writeDebugExtended) << "absent keys keep the current value";
  EXPECT_TRUE(c.useCornerDetector);
  EXPECT_FALSE(c.useReliabilityFlag);
  // The path splits at its last slash: "local-storage-dir:/dbg/Edge_" gives the folder
  // "local-storage-dir:/dbg" and the prefix "Edge_". The file type "jpg" gains its dot on reading
  // and loses it again in `toJson`.
  EXPECT_EQ(c.debugDirectory, "local-storage-dir:/dbg");
  EXPECT_EQ(c.debugFilePrefix, "Edge_");
  EXPECT_EQ(c.debugFileType, ".jpg");

  const Json::Value written = DOTGenerator::toJson(c);
  // The rendering values are not written, so reading this form back raises no deprecation issue.
  // The order of keys does not matter, as Json::Value keeps object members sorted.
  EXPECT_EQ(written, parse(R"({"writeDebug": true, "writeDebugExtended": true,
                               "writeDebugPath": "local-storage-dir:/dbg/Edge_", "writeDebugFileType": "jpg",
                               "useCornerDetector": true, "useReliabilityFlag": false})"));
  // Reading the written form gives the same settings again.
  const auto again = DOTGenerator::parseConfiguration(written, trackerRendering(), DOTGenerator::Configuration()).first;
  // The second read starts from default settings, so the values that differ from them can only
  // come from the written form.
  EXPECT_EQ(DOTGenerator::toJson(again), written);

  // A path without a folder keeps only the prefix; a record without a file type writes an empty one.
  DOTGenerator::Configuration bare;
  bare.debugFileType.clear();
  EXPECT_EQ(DOTGenerator::toJson(bare)["writeDebugFileType"].asString(), "");
  // `bare` still holds the default folder, so the read has to replace it, not just leave it alone.
  const auto noFolder =
      DOTGenerator::parseConfiguration(parse(R"({"writeDebugPath": "Edge_"})"), trackerRendering(), bare).first;
  EXPECT_EQ(noFolder.debugDirectory, "");
  EXPECT_EQ(noFolder.debugFilePrefix, "Edge_");
}

TEST(DOTGeneratorConfiguration, ValuesOfTheWrongKindNameTheirKey) {
  const DOTGenerator::Configuration defaults;
  // Arrays and objects stand where a flag or a string is expected, one bad key per case.
  for (const char* json : {R"({"writeDebug": [1]})", R"({"useCornerDetector": {}})", R"({"writeDebugPath": {"a": 1}})",
                           R"({"writeDebugFileType": {"a": 1}})"}) {
    SCOPED_TRACE(json);
    const std::string text =
        Testing::thrownText([&] { DOTGenerator::parseConfiguration(parse(json), trackerRendering(), defaults); });
    // `rfind` with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("Parameter \"", 0), 0u) << text;
  }
}

}  // namespace
}  // namespace KRV
