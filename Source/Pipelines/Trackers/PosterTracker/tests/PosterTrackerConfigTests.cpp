/*
 * Feeds small JSON texts through parsePosterTrackerConfig and checks the resulting fields, the
 * logged lines, the collected warnings and the messages of thrown exceptions. A helper turns each
 * text into a Json::Value first, so a typo in a test's JSON is reported apart from a config error.
 * One test also sends a config through writePosterTrackerConfig and parses the record again. The
 * tests share no state, and where log output matters a fresh capture surrounds the parse.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <json/reader.h>

#include "Base/KRVException.h"
#include "PosterTracker/KRVPosterTrackerConfig.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot return from a function with a
// result. Malformed text therefore fails the test with the reader's errors, and the caller still
// goes on with whatever value was filled.
Json::Value parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
  return value;
}

TEST(PosterTrackerConfig, DefaultsRangesAndConversions) {
  {
    // The capture has to exist before the parse, and the block ends its life before the rows below
    // create their own.
    Testing::CapturedLog log;
    const PosterTrackerConfig config = parsePosterTrackerConfig(parse(R"({"imageURI": "file:/poster.png"})"));
    EXPECT_EQ(log.lines, "");
    EXPECT_TRUE(config.warnings.empty());
    EXPECT_EQ(config.imageURI, "file:/poster.png");
    EXPECT_TRUE(config.featurePrediction);
    EXPECT_EQ(config.maxFramesFeaturePrediction, 15);
    EXPECT_EQ(config.realWidth, -1.0f);
    EXPECT_EQ(config.gaussMaskSize, 5);
    EXPECT_EQ(config.maxReferenceDescriptors, 500);
    // The comparison is exact in double precision: a value that had passed through float would be
    // about 0.80000001 and fail.
    EXPECT_EQ(config.descriptorMatchingDistictness, 0.8);
    EXPECT_EQ(config.descriptorPatchSize, 31);
    EXPECT_EQ(config.processingWidth, 0);
    EXPECT_EQ(config.debugLevel, 0);
    EXPECT_FALSE(config.slam.extendibleTracking);
    EXPECT_EQ(config.slam.allowedNumberOfFramesSLAMPredictionObjectVisible, 180);
  }
  struct Row {
    const char* json;
    const char* warning;
  };
  const Row rows[] = {
      {R"({"imageURI": "x", "gaussMaskSize": 17})", "Value 17 out of range [3, 15] for gaussMaskSize"},
      {R"({"imageURI": "x", "realWidth": "0.5"})", "Automatic conversion performed"},
      {R"({"imageURI": "x", "debugLevel": 3})", "out of range [0, 2] for debugLevel"},
  };
  for (const Row& row : rows) {
    Testing::CapturedLog log;
    const PosterTrackerConfig config = parsePosterTrackerConfig(parse(row.json));
    EXPECT_NE(log.lines.find(row.warning), std::string::npos) << row.json << "\n" << log.lines;
    // An out-of-range value falls back to the default, not to the nearest bound: 17 gives 5
    // instead of 15, and debugLevel 3 gives 0 instead of 2. Rows that leave one of these keys out
    // get the same default.
    EXPECT_EQ(config.gaussMaskSize, 5);
    EXPECT_EQ(config.debugLevel, 0);
  }
  EXPECT_EQ(parsePosterTrackerConfig(parse(R"({"imageURI": "x", "realWidth": "0.5"})")).realWidth, 0.5f);

  // Covers both notations in one transform: r as an object with x, y and z, t as an array.
  const PosterTrackerConfig placed = parsePosterTrackerConfig(
      parse(R"({"imageURI": "x", "transform": {"r": {"x": 0, "y": 0, "z": 1.5708}, "t": [0.1, 0, 0]}})"));
  // The components go through float before they are stored as double, so the expected value is the
  // widened 1.5708f; the double 1.5708 would lie outside the tolerance.
  EXPECT_DOUBLE_EQ(placed.transformRotation[2], double(1.5708f));
  EXPECT_DOUBLE_EQ(placed.transformTranslation[0], double(0.1f));
}

TEST(PosterTrackerConfig, ExtendibleTrackingNeedsTheSimulatedSLAMAndForcesThreeFrames) {
  const PosterTrackerConfig on = parsePosterTrackerConfig(parse(
      R"({"imageURI": "x", "maxFramesFeaturePrediction": 30, "extendibleTracking": true, "simulateExternalSLAM": true})"));
  EXPECT_TRUE(on.slam.extendibleTracking);
  // The forced 3 replaces even a value the JSON sets explicitly, here 30.
  EXPECT_EQ(on.maxFramesFeaturePrediction, 3);
  const PosterTrackerConfig off = parsePosterTrackerConfig(
      parse(R"({"imageURI": "x", "maxFramesFeaturePrediction": 30, "extendibleTracking": true})"));
  EXPECT_FALSE(off.slam.extendibleTracking);
  EXPECT_EQ(off.maxFramesFeaturePrediction, 30);
  // An ASSERT, because the next line indexes the first issue.
  ASSERT_EQ(off.warnings.issues().size(), 1u);
  EXPECT_EQ(off.warnings.issues()[0].getCode(), 705);
}

TEST(PosterTrackerConfig, WrittenRecordReadsBackEqual) {
  // The numbers and the flag differ from the defaults checked above, so a value lost in writing
  // cannot pass by reading back as its default.
  const PosterTrackerConfig config = parsePosterTrackerConfig(parse(
      R"({"imageURI": "file:/p.png", "featurePrediction": false, "realWidth": 0.42, "gaussMaskSize": 7,
          "maxReferenceDescriptors": 300, "descriptorMatchingDistictness": 0.7, "descriptorPatchSize": 20,
          "processingWidth": 480, "transform": {"r": [0.1, 0.2, 0.3], "t": [1, 2, 3]}, "debugLevel": 1})"));
  const Json::Value written = writePosterTrackerConfig(config);
  const std::vector<std::string> order = {"imageURI", "featurePrediction", "maxFramesFeaturePrediction", "realWidth",
                                          "gaussMaskSize", "maxReferenceDescriptors",
                                          "descriptorMatchingDistictness", "descriptorPatchSize", "processingWidth",
                                          "transform", "debugLevel", "extendibleTracking"};
  // Presence is checked by itself because an optional key left out would read back as its default
  // without an error. This is also the only check here on maxFramesFeaturePrediction and
  // extendibleTracking.
  for (const std::string& key : order) EXPECT_TRUE(written.isMember(key)) << key;
  const PosterTrackerConfig again = parsePosterTrackerConfig(written);
  EXPECT_EQ(again.imageURI, config.imageURI);
  EXPECT_EQ(again.featurePrediction, false);
  EXPECT_EQ(again.realWidth, 0.42f);
  EXPECT_EQ(again.gaussMaskSize, 7);
  EXPECT_EQ(again.maxReferenceDescriptors, 300);
  EXPECT_EQ(again.descriptorMatchingDistictness, 0.7);
  EXPECT_EQ(again.descriptorPatchSize, 20);
  EXPECT_EQ(again.processingWidth, 480);
  // Compared with the first parse instead of the literals, since 0.1 read through float is no
  // longer the double 0.1.
  EXPECT_EQ(again.transformRotation, config.transformRotation);
  EXPECT_EQ(again.transformTranslation, config.transformTranslation);
  EXPECT_EQ(again.debugLevel, 1);
}

TEST(PosterTrackerConfig, BadInputsAndTheirErrors) {
  struct Row {
    const char* json;
    const char* message;
  };
  // The row with a two-element r also lacks t, yet its message names r, so r is checked first. The
  // last row shows that a transform with a valid r still needs t.
  const Row rows[] = {
      {R"({})", "Parameter \"imageURI\" must have type: String"},
      {R"({"imageURI": ["a"]})", "Parameter \"imageURI\" must have type: String"},
      {R"({"imageURI": "x", "realWidth": "abc"})", "Parameter \"realWidth\" must have type: Float"},
      {R"({"imageURI": "x", "transform": 3})", "Parameter \"transform\" must have type: Object"},
      {R"({"imageURI": "x", "transform": {"r": [0, 0]}})", "Parameter \"r\" must have type: [x, y, z]"},
      {R"({"imageURI": "x", "transform": {"r": [0, 0, 0]}})", "Parameter \"t\" must have type: [x, y, z]"},
  };
  for (const Row& row : rows) {
    try {
      parsePosterTrackerConfig(parse(row.json));
      // Reached only when nothing was thrown; it does not end the test, so the remaining rows
      // still run.
      ADD_FAILURE() << row.json;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << row.json << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace KRV
