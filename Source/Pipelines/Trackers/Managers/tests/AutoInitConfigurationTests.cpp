/*
 * Checks how AutoInitManager reads a configuration from JSON and writes it back, and also its
 * state names and learning camera. The values in force go in as the last argument of the parser,
 * so an absent or refused key shows up as the current value. What does not come from the JSON is
 * passed beside it: the rendering parameters and the flag for synchronous learning. The round
 * trips compare written forms, since toJson covers the keys a configuration file can hold.
 */
#include <gtest/gtest.h>

#include "DataBases/KRVJsonUtils.h"
#include "Managers/KRVAutoInitManager.h"
#include "TestSupport/KRVTestExceptionText.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

using Configuration = AutoInitManager::Configuration;

// Stands for the model tracker's rendering parameters. The parser passes the Laplace threshold and
// the metric on unchanged, but the normal threshold of 500 arrives in the generator as 4000.
EdgeRenderParameters rendering() {
  EdgeRenderParameters parameters;
  parameters.laplaceThreshold = 3.0;
  parameters.normalThreshold = 500.0;
  parameters.textureColorSensitivity = 0.25;
  parameters.metric = 10.0f;
  return parameters;
}

// The values before any JSON is read. Later tests build on them: a refused key there leaves, for
// example, the threshold at 0.7 and the scale levels at 4.
TEST(AutoInitConfiguration, Defaults) {
  const Configuration c;
  EXPECT_TRUE(c.generator.useReliabilityFlag);
  EXPECT_DOUBLE_EQ(c.generator.normalThreshold, 8000.0);
  EXPECT_EQ(c.matching.poseMode.getId(), 2);
  EXPECT_EQ(c.matching.gradientThreshold, 14);
  EXPECT_EQ(c.matching.scaleLevels, 4);
  EXPECT_EQ(c.matching.scaleMethod, 0);
  EXPECT_FLOAT_EQ(c.matching.threshold, 0.7f);
  EXPECT_FLOAT_EQ(c.matching.maxScaleRatio, 0.0f);
  EXPECT_FALSE(c.matching.singleThreaded);
  EXPECT_EQ(c.maxImageSize, 640);
  EXPECT_TRUE(c.cacheResults);
  EXPECT_EQ(c.cacheDir, "local-storage-dir:/Korvelle/AutoInit/");
  EXPECT_FALSE(c.learnSynchronously);
}

TEST(AutoInitConfiguration, ParsesTheOwnAndMatchingKeysOverTheCurrentValues) {
  Configuration current;
  // Differs from the default of 4, so the check below can tell the current value from a default.
  current.matching.scaleLevels = 6;
  const auto [c, issues] = AutoInitManager::parseConfiguration(
      JsonUtils::parse(R"({"threshold": 0.5, "maxImageSize": 800, "scaleMethod": 1, "maxScaleRatio": 2.5,
                           "cacheResults": false, "cacheDir": "local-storage-dir:/c/", "useCornerDetector": true,
                           "normalThreshold": 3})"),
      rendering(), true, current);
  EXPECT_FLOAT_EQ(c.matching.threshold, 0.5f);
  EXPECT_EQ(c.maxImageSize, 800);
  EXPECT_EQ(c.matching.scaleLevels, 6);  // absent: the current value
  EXPECT_EQ(c.matching.scaleMethod, 1);
  EXPECT_FLOAT_EQ(c.matching.maxScaleRatio, 2.5f);
  EXPECT_FALSE(c.cacheResults);
  EXPECT_EQ(c.cacheDir, "local-storage-dir:/c/");
  // Set by the third argument of the parser. The written JSON has no key for it, so a caller
  // reading that JSON back has to pass the flag again.
  EXPECT_TRUE(c.learnSynchronously);
  // The generator's part, with the model tracker's rendering parameters.
  EXPECT_TRUE(c.generator.useCornerDetector);
  EXPECT_DOUBLE_EQ(c.generator.laplaceThreshold, 3.0);
  // Eight times the 500 from rendering(); the 3 in the JSON has no influence.
  EXPECT_DOUBLE_EQ(c.generator.normalThreshold, 4000.0);
  EXPECT_FLOAT_EQ(c.generator.metric, 10.0f);
  // An unknown key does not stop the parsing. It is reported as an issue under its full path,
  // while the known keys beside it are still applied.
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getInfo(), "autoInit.normalThreshold-normalThreshold");

  // Written back: the generator's keys and the own ones.
  const Json::Value json = AutoInitManager::toJson(c);
  for (const char* key : {"writeDebug", "writeDebugExtended", "writeDebugPath", "writeDebugFileType",
                          "useCornerDetector", "useReliabilityFlag", "threshold", "maxImageSize", "scaleLevels",
                          "scaleMethod", "maxScaleRatio", "cacheResults", "cacheDir"})
    EXPECT_TRUE(json.isMember(key)) << key;
  // Together with the 13 names checked above, the size shows that no further key is written.
  EXPECT_EQ(json.size(), 13u);
  // Reading over a default configuration makes a lost key visible: without "scaleLevels" the 6
  // would come back as 4 and the written forms would differ.
  const auto [again, none] = AutoInitManager::parseConfiguration(json, rendering(), true, Configuration{});
  EXPECT_EQ(AutoInitManager::toJson(again), json);
}

TEST(AutoInitConfiguration, RangesNonObjectsAndRefusedKeys) {
  Configuration current;
  // Not the default of 640, so a kept value can be told from a reset one.
  current.maxImageSize = 500;
  {
    // Out of range: a warning, and the current value stays.
    Testing::LogCapture log;
    struct Case {
      const char* json;
      int maxImageSize, scaleLevels, scaleMethod;
      float threshold, maxScaleRatio;
    };
    // The rows also mark what is still accepted: a maxImageSize of 0, 32 scale levels, and a
    // number given as a string, where "0.9" reads as 0.9.
    for (const Case& c : {Case{R"({"maxImageSize": 10001})", 500, 4, 0, 0.7f, 0.0f},
                          Case{R"({"maxImageSize": 0})", 0, 4, 0, 0.7f, 0.0f},
                          Case{R"({"scaleLevels": 0})", 500, 4, 0, 0.7f, 0.0f},
                          Case{R"({"scaleLevels": 32})", 500, 32, 0, 0.7f, 0.0f},
                          Case{R"({"scaleMethod": 2})", 500, 4, 0, 0.7f, 0.0f},
                          Case{R"({"threshold": 0.001})", 500, 4, 0, 0.7f, 0.0f},
                          Case{R"({"threshold": "0.9"})", 500, 4, 0, 0.9f, 0.0f},
                          Case{R"({"maxScaleRatio": 100.5})", 500, 4, 0, 0.7f, 0.0f}}) {
      SCOPED_TRACE(c.json);
      const Configuration parsed =
          AutoInitManager::parseConfiguration(JsonUtils::parse(c.json), rendering(), false, current).first;
      EXPECT_EQ(parsed.maxImageSize, c.maxImageSize);
      EXPECT_EQ(parsed.matching.scaleLevels, c.scaleLevels);
      EXPECT_EQ(parsed.matching.scaleMethod, c.scaleMethod);
      EXPECT_FLOAT_EQ(parsed.matching.threshold, c.threshold);
      EXPECT_FLOAT_EQ(parsed.matching.maxScaleRatio, c.maxScaleRatio);
    }
    // Looks at the log of the whole loop, so it does not show which of the rows caused a warning.
    EXPECT_FALSE(log.lines.empty());
  }

  // Not an object: the generator's part is read, all else keeps its value.
  for (const Json::Value& value : {Json::Value(), Json::Value(true), Json::Value(Json::arrayValue)}) {
    // The Laplace threshold and the learning flag come from the arguments, so they arrive even
    // without a JSON object, while 500 is kept from the current configuration.
    const Configuration parsed = AutoInitManager::parseConfiguration(value, rendering(), true, current).first;
    EXPECT_EQ(parsed.maxImageSize, 500);
    EXPECT_TRUE(parsed.learnSynchronously);
    EXPECT_DOUBLE_EQ(parsed.generator.laplaceThreshold, 3.0);
  }

  // Any non-null "useAnalyzer" is refused, false included; null is not.
  for (const char* text : {R"({"useAnalyzer": false})", R"({"useAnalyzer": true})", R"({"useAnalyzer": {}})"})
    EXPECT_EQ(Testing::messageOf([&] {
                AutoInitManager::parseConfiguration(JsonUtils::parse(text), rendering(), false, current);
              }),
              "useAnalyzer is not a valid parameter for AutoInitManager::Configuration. Use "
              "ModelTrackerConfig::perCameraPreRefinement instead.")
        << text;
  EXPECT_NO_THROW(AutoInitManager::parseConfiguration(JsonUtils::parse(R"({"useAnalyzer": null})"), rendering(),
                                                      false, current));
  // Wrong kinds are parameter errors naming the key.
  EXPECT_THROW(AutoInitManager::parseConfiguration(JsonUtils::parse(R"({"cacheDir": {"a": 1}})"), rendering(), false,
                                                   current),
               ParameterWrongType<std::string>);
  // Unlike a number out of range, which only warns and keeps the current value, a value of the
  // wrong kind ends the parsing with an exception.
  EXPECT_THROW(AutoInitManager::parseConfiguration(JsonUtils::parse(R"({"cacheResults": {}})"), rendering(), false,
                                                   current),
               ParameterWrongType<bool>);
}

// Float settings at the bounds of their ranges survive writing and reading
// back: the written value must not fall outside the range it was read in.
TEST(AutoInitConfiguration, FloatSettingsAtTheirBoundsReadBackAsWritten) {
  // The lower bound is the delicate one: 0.01 as a float is about 0.0099999998. Written out as
  // that double it would lie below the range, be refused on reading and leave the default of 0.7.
  for (const char* text : {R"({"threshold": 0.01, "maxScaleRatio": 100.0})", R"({"threshold": 1.0, "maxScaleRatio": 0.0})",
                           R"({"threshold": 0.3, "maxScaleRatio": 1.7})"}) {
    SCOPED_TRACE(text);
    const Configuration parsed =
        AutoInitManager::parseConfiguration(JsonUtils::parse(text), rendering(), false, Configuration{}).first;
    const Json::Value written = AutoInitManager::toJson(parsed);
    const Configuration reread = AutoInitManager::parseConfiguration(written, rendering(), false, Configuration{}).first;
    // Compared exactly, because EXPECT_FLOAT_EQ would let a difference of a few units in the last
    // place pass.
    EXPECT_EQ(reread.matching.threshold, parsed.matching.threshold);
    EXPECT_EQ(reread.matching.maxScaleRatio, parsed.matching.maxScaleRatio);
    EXPECT_EQ(AutoInitManager::toJson(reread), written);
  }
}

TEST(AutoInitManager, StateNamesAndLearningCamera) {
  EXPECT_EQ(AutoInitManager::getStateName(AutoInitManager::PREPARING), "PREPARING");
  EXPECT_EQ(AutoInitManager::getStateName(AutoInitManager::READY), "READY");
  EXPECT_EQ(AutoInitManager::getStateName(AutoInitManager::INACTIVE), "INACTIVE");
  // Numbers on either side of the known states get a text too, not an exception.
  EXPECT_EQ(AutoInitManager::getStateName(3), "UNDEFINED");
  EXPECT_EQ(AutoInitManager::getStateName(-1), "UNDEFINED");

  WorkSpace::Definition definition;
  definition.fieldOfView = 1.0;
  // The learning camera is square with half the given size, rounded down: 641 gives 320. The field
  // of view is an angle in radians across the full width, so the normalised focal length is 0.5 /
  // tan(1.0 / 2), about 0.915, or some 293 pixels.
  const IntrinsicData k = AutoInitManager::makeLearningIntrinsics(definition, 641);
  EXPECT_EQ(k.getResolution(), Resolution(320, 320));
  EXPECT_DOUBLE_EQ(k.getFxNorm(), 0.5 / std::tan(0.5));
  EXPECT_DOUBLE_EQ(k.getFyNorm(), 0.5 / std::tan(0.5));
  EXPECT_DOUBLE_EQ(k.getCxNorm(), 0.5);
  EXPECT_DOUBLE_EQ(k.getSkewNorm(), 0.0);
}

}  // namespace
}  // namespace KRV
