/*
 * Checks how a tracking state record becomes JSON, from single model entries up to the whole
 * document. TrackingStateInfo supplies most figures, and two further validation results supply the
 * initialisation and tracking ratios. makeTrackingStateEntry yields an ordered list of keys and
 * values, which the tests use to check key order; getTrackingStateJson yields the document, with
 * the entry as the first element of "objects". collectModelTrackingInfo prepares the per-model
 * entries beforehand by joining statistics with scene names and scaling boxes by the image size.
 * The remaining tests cover optional keys, state names, non-finite numbers and empty boxes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <json/writer.h>

#include "Managers/KRVAutoInitManager.h"
#include "ModelTracker/KRVTrackingStateJson.h"

using namespace KRV;

namespace {

// An empty indentation makes jsoncpp write everything on one line without spaces, so results can
// be compared as plain strings. jsoncpp sorts object members by key, so expected texts list keys
// alphabetically, whatever order they were added in.
std::string compactText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

// Reads the keys from the entry before it becomes a Json::Value, since the sorting there would
// hide the order in which they were produced.
std::vector<std::string> keysOf(const TrackingStateEntry& entry) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : entry) keys.push_back(key);
  return keys;
}

// The order is part of what is tested: a new key in the entry must be added here at the same
// position, or the key comparisons fail.
const std::vector<std::string> kLeadingKeys = {
    "name", "state", "quality", "_InitInlierRatio", "_InitNumOfCorresp", "_TrackingInlierRatio",
    "_TrackingNumOfCorresp", "_SFHFrameDist", "_NumberOfTemplates", "_NumberOfTemplatesDynamic",
    "_NumberOfTemplatesStatic", "_NumberOfLineModels", "_NumberOfLooks", "_TrackingImageWidth", "_TrackingImageHeight",
    "_EdgeTrackingValidationResult", "_mbmvSuccessful", "timeStamp", "models"};
// Present only when the record has an auto-init status, and then placed between the leading and
// trailing keys.
const std::vector<std::string> kAutoInitKeys = {"_AutoInitFPS", "_AutoInitSetupProgress", "_AutoInitSetupState",
                                                "_AutoInitSuccessfullyLearnedPosesRatio"};
const std::vector<std::string> kTrailingKeys = {"_PoseSingularValueRatio", "_PoseInverseConditionNumber"};

// Concatenates the groups in the order given, so a test can spell out which optional groups it
// expects and where.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A validation of `numOfCorresp` points of which `inliers` are inliers, with
// the given per-model results.
EdgeTrackingValidationResult validationOf(int32_t numOfCorresp, int32_t inliers, ModelValidationResults models) {
  return EdgeTrackingValidationResult(numOfCorresp, inliers, numOfCorresp, {0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, true,
                                      std::move(models), 0.0);
}

// Before the first frame: every figure at its start value, no models, no
// auto-init keys, and the singular value ratio 0 / 0, which jsoncpp writes as
// null while the value itself stays NaN.
TEST(TrackingStateJson, DocumentBeforeTheFirstFrame) {
  const TrackingStateInfo info;
  const EdgeTrackingValidationResult none;
  // The record has neither an auto-init status nor a refusal, so the trailing keys follow directly
  // after "models".
  EXPECT_EQ(keysOf(makeTrackingStateEntry(info, none, none)), join({kLeadingKeys, kTrailingKeys}));

  const Json::Value document = getTrackingStateJson(info, none, none);
  // The number format shows the type: floating-point figures appear as 0.0 and integer counts as
  // 0, so changing a member's type changes this text.
  EXPECT_EQ(compactText(document),
            "{\"objects\":[{"
            "\"_EdgeTrackingValidationResult\":{\"distributionRatio\":0.0,\"numOfCorresp\":0,"
            "\"numOfCorrespWithHypoth\":0,\"quality\":0.0,\"stdDeviationB\":0.0},"
            "\"_InitInlierRatio\":0.0,\"_InitNumOfCorresp\":0,\"_NumberOfLineModels\":0,\"_NumberOfLooks\":0,"
            "\"_NumberOfTemplates\":0,\"_NumberOfTemplatesDynamic\":0,\"_NumberOfTemplatesStatic\":0,"
            "\"_PoseInverseConditionNumber\":0.0,\"_PoseSingularValueRatio\":null,"
            "\"_SFHFrameDist\":0.0,\"_TrackingImageHeight\":0,\"_TrackingImageWidth\":0,"
            "\"_TrackingInlierRatio\":0.0,\"_TrackingNumOfCorresp\":0,\"_mbmvSuccessful\":false,"
            "\"models\":[],\"name\":\"TrackedObject\",\"quality\":0.0,\"state\":\"lost\",\"timeStamp\":0.0}]}");
  const Json::Value& entry = document["objects"][0];
  // Text alone cannot tell NaN from a real null, as both print as null. asDouble() gives 0.0 for a
  // JSON null, so this check proves that the NaN itself was stored.
  EXPECT_TRUE(std::isnan(entry["_PoseSingularValueRatio"].asDouble()));
  EXPECT_TRUE(entry["models"].isArray());
  EXPECT_FALSE(entry.isMember("_AutoInitFPS"));
}

// After a tracking step of a pipeline with an auto-init manager: the four
// auto-init keys come between "models" and the conditioning figures, the
// template total is static plus dynamic, and each model carries its figures.
TEST(TrackingStateJson, DocumentAfterATrackingStep) {
  ModelValidationResult box;
  // An inlier also counts as a correspondence: three inliers and one further correspondence give 4
  // correspondences and a quality of 3 / 4 = 0.75.
  for (int i = 0; i < 3; ++i) box.addInlier();
  box.addCorrespondence();
  // The box is in pixels and is divided by the 640 x 480 resolution passed below: 64 / 640 and 48
  // / 480 give 0.1, 320 / 640 and 240 / 480 give 0.5. The model entry stores floats, so 0.1
  // appears in the text as 0.10000000149011612.
  box.addPoint(64.0, 48.0);
  box.addPoint(320.0, 240.0);

  TrackingStateInfo info;
  info.state = 0;
  info.frameDistance = -1.0;
  info.numberOfTemplatesDynamic = 3;
  info.numberOfTemplatesStatic = 40;
  info.numberOfLineModels = 2;
  info.numberOfLooks = 5;
  info.trackingImageWidth = 640;
  info.trackingImageHeight = 480;
  // This validation supplies the entry's overall quality, 3 / 4 = 0.75, and holds the statistics
  // of model 7 that are collected below.
  info.validation = validationOf(4, 3, {{7, box}});
  info.timeStamp = 12.5;
  info.autoInit = AutoInitStatus{25.0, 0.75, AutoInitManager::READY, 0.5};
  info.initialising = false;
  // Model 9 is in the scene but has no statistics, so "lid" is expected with zero correspondences
  // and -1 for each box edge.
  info.models = collectModelTrackingInfo(info.validation.getModelResults(), {{7, "box"}, {9, "lid"}},
                                         Resolution(640, 480));
  // The expected singular value ratio of 0.25 agrees with the last value over the fourth, 1 / 4.
  // In a default record both are zero, which gives the 0 / 0 of the previous test.
  info.poseConditioning.values = {16.0, 8.0, 4.0, 4.0, 2.0, 1.0};
  info.multiViewSuccessful = true;
  // The inlier ratios 8 / 10 = 0.8 and 5 / 20 = 0.25 differ from each other and from the 0.75 of
  // info.validation, so a mix-up of the three validations shows up.
  const EdgeTrackingValidationResult init = validationOf(10, 8, {});
  const EdgeTrackingValidationResult tracking = validationOf(20, 5, {});

  EXPECT_EQ(keysOf(makeTrackingStateEntry(info, init, tracking)), join({kLeadingKeys, kAutoInitKeys, kTrailingKeys}));

  // Held by value because the document is a temporary that is gone at the end of this statement; a
  // reference into it would dangle.
  const Json::Value entry = getTrackingStateJson(info, init, tracking)["objects"][0];
  EXPECT_EQ(entry["state"].asString(), "tracked");
  EXPECT_EQ(entry["quality"].asDouble(), 0.75);
  EXPECT_EQ(entry["_InitInlierRatio"].asDouble(), 0.8);
  EXPECT_EQ(entry["_InitNumOfCorresp"].asInt(), 10);
  EXPECT_EQ(entry["_TrackingInlierRatio"].asDouble(), 0.25);
  EXPECT_EQ(entry["_TrackingNumOfCorresp"].asInt(), 20);
  EXPECT_EQ(entry["_SFHFrameDist"].asDouble(), -1.0);
  // 40 static plus 3 dynamic templates.
  EXPECT_EQ(entry["_NumberOfTemplates"].asInt(), 43);
  EXPECT_EQ(entry["_NumberOfTemplatesDynamic"].asInt(), 3);
  EXPECT_EQ(entry["_NumberOfTemplatesStatic"].asInt(), 40);
  EXPECT_EQ(entry["_NumberOfLineModels"].asInt(), 2);
  EXPECT_EQ(entry["_NumberOfLooks"].asInt(), 5);
  EXPECT_TRUE(entry["_TrackingImageWidth"].isUInt());
  EXPECT_EQ(entry["_TrackingImageWidth"].asUInt(), 640u);
  EXPECT_EQ(entry["_TrackingImageHeight"].asUInt(), 480u);
  EXPECT_EQ(entry["_EdgeTrackingValidationResult"]["numOfCorresp"].asInt(), 4);
  EXPECT_EQ(entry["_EdgeTrackingValidationResult"]["quality"].asDouble(), 0.75);
  EXPECT_TRUE(entry["_mbmvSuccessful"].asBool());
  EXPECT_EQ(entry["timeStamp"].asDouble(), 12.5);
  EXPECT_EQ(compactText(entry["models"]),
            "[{\"modelName\":\"box\",\"modelPosition\":{\"maxX\":0.5,\"maxY\":0.5,\"minX\":0.10000000149011612,"
            "\"minY\":0.10000000149011612},\"numberOfCorrespondences\":4,\"quality\":0.75},"
            "{\"modelName\":\"lid\",\"modelPosition\":{\"maxX\":-1,\"maxY\":-1,\"minX\":-1,\"minY\":-1},"
            "\"numberOfCorrespondences\":0,\"quality\":0.0}]");
  EXPECT_EQ(entry["_AutoInitFPS"].asDouble(), 25.0);
  EXPECT_EQ(entry["_AutoInitSetupProgress"].asDouble(), 0.75);
  EXPECT_EQ(entry["_AutoInitSetupState"].asString(), "READY");
  EXPECT_EQ(entry["_AutoInitSuccessfullyLearnedPosesRatio"].asDouble(), 0.5);
  EXPECT_EQ(entry["_PoseSingularValueRatio"].asDouble(), 0.25);
  EXPECT_EQ(entry["_PoseInverseConditionNumber"].asDouble(), 0.25);
}

// A refused initial pose adds its record after the trailing keys; without a
// refusal the key is absent.
TEST(TrackingStateJson, RefusedInitialPose) {
  TrackingStateInfo info;
  // Filled by position: quality, required quality, correspondences, required correspondences,
  // reason. Reordering the members of InitRefusal would silently swap figures here; the 180 found
  // and the 50 required are told apart by the expected text below.
  info.initRefusal = InitRefusal{0.5, 0.625, 180, 50, "quality"};
  const EdgeTrackingValidationResult none;
  EXPECT_EQ(keysOf(makeTrackingStateEntry(info, none, none)), join({kLeadingKeys, kTrailingKeys, {"_InitRefused"}}));
  const Json::Value entry = getTrackingStateJson(info, none, none)["objects"][0];
  EXPECT_EQ(compactText(entry["_InitRefused"]),
            "{\"minInitQuality\":0.625,\"minNumOfCorrespondences\":50,\"numOfCorresp\":180,\"quality\":0.5,"
            "\"reason\":\"quality\"}");
}

TEST(TrackingStateJson, StateAndAutoInitStateNames) {
  const EdgeTrackingValidationResult none;
  // Only 0 and 1 have names of their own; 2 and the out-of-range values 7 and -1 are all written
  // as "lost".
  for (const auto& [state, name] : std::vector<std::pair<int32_t, std::string>>{
           {0, "tracked"}, {1, "critical"}, {2, "lost"}, {7, "lost"}, {-1, "lost"}}) {
    TrackingStateInfo info;
    info.state = state;
    EXPECT_EQ(getTrackingStateJson(info, none, none)["objects"][0]["state"].asString(), name) << state;
  }
  // Here an unknown value such as 9 gets its own name, "UNDEFINED", instead of falling back to one
  // of the real states.
  for (const auto& [state, name] : std::vector<std::pair<int32_t, std::string>>{
           {AutoInitManager::PREPARING, "PREPARING"}, {AutoInitManager::INACTIVE, "INACTIVE"}, {9, "UNDEFINED"}}) {
    TrackingStateInfo info;
    // The status has to be set, because without it the entry has no _AutoInitSetupState key to
    // read.
    info.autoInit = AutoInitStatus{0.0, 0.0, state, -1.0};
    EXPECT_EQ(getTrackingStateJson(info, none, none)["objects"][0]["_AutoInitSetupState"].asString(), name);
  }
}

// NaN and infinite figures are kept as they are; the text stays valid JSON
// with null and 1e+9999 in their place.
TEST(TrackingStateJson, NonFiniteFiguresAreWrittenUnchanged) {
  TrackingStateInfo info;
  // The fourth value is zero and the last is 2.0, so the singular value ratio is 2 / 0, which is
  // infinite in floating-point arithmetic and, unlike 0 / 0, not NaN.
  info.poseConditioning.values = {0.0, 1.0, 1.0, 0.0, 0.0, 2.0};
  info.timeStamp = std::numeric_limits<double>::quiet_NaN();
  const EdgeTrackingValidationResult none;
  const Json::Value entry = getTrackingStateJson(info, none, none)["objects"][0];
  // The values are checked before the text because JSON has no notation for infinity or NaN; the
  // substitutes appear only when jsoncpp writes the value out.
  EXPECT_TRUE(std::isinf(entry["_PoseSingularValueRatio"].asDouble()));
  EXPECT_TRUE(std::isinf(entry["_PoseInverseConditionNumber"].asDouble()));
  EXPECT_TRUE(std::isnan(entry["timeStamp"].asDouble()));
  const std::string text = compactText(entry);
  EXPECT_NE(text.find("\"_PoseSingularValueRatio\":1e+9999"), std::string::npos) << text;
  EXPECT_NE(text.find("\"timeStamp\":null"), std::string::npos) << text;
}

// A box is empty when min is above max on either axis, and then all four edges are written as the
// integer -1. The other edge values are fractions such as 0.25 and 0.75 that a float holds
// exactly, so they print without rounding digits.
TEST(TrackingStateJson, ModelPositionBoxRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float minX, minY, maxX, maxY;
    std::string position;
  };
  const std::vector<Case> cases = {
      {0.25f, 0.5f, 0.75f, 1.0f, "{\"maxX\":0.75,\"maxY\":1.0,\"minX\":0.25,\"minY\":0.5}"},
      // A single point: min equals max, which is not empty.
      {0.5f, 0.5f, 0.5f, 0.5f, "{\"maxX\":0.5,\"maxY\":0.5,\"minX\":0.5,\"minY\":0.5}"},
      {0.75f, 0.5f, 0.25f, 1.0f, "{\"maxX\":-1,\"maxY\":-1,\"minX\":-1,\"minY\":-1}"},
      // minY above maxY alone empties the box, though x is in order.
      {0.25f, 1.0f, 0.75f, 0.5f, "{\"maxX\":-1,\"maxY\":-1,\"minX\":-1,\"minY\":-1}"},
      // NaN compares as not greater, so the values are written (as null).
      {nan, 0.5f, 0.75f, 1.0f, "{\"maxX\":0.75,\"maxY\":1.0,\"minX\":null,\"minY\":0.5}"},
  };
  for (const Case& c : cases) {
    ModelTrackingInfo model;
    model.modelName = "m";
    model.minX = c.minX;
    model.minY = c.minY;
    model.maxX = c.maxX;
    model.maxY = c.maxY;
    // Only modelPosition is compared, so the name and the default figures of the entry play no
    // part in this test.
    EXPECT_EQ(compactText(modelTrackingInfoToJson(model)["modelPosition"]), c.position);
  }
  // The default entry is the empty box.
  EXPECT_EQ(compactText(modelTrackingInfoToJson(ModelTrackingInfo())["modelPosition"]),
            "{\"maxX\":-1,\"maxY\":-1,\"minX\":-1,\"minY\":-1}");
}

// One entry per scene model in ascending id order; statistics of ids the
// scene does not name are left out, models without statistics get defaults.
TEST(TrackingStateJson, CollectModelTrackingInfo) {
  // One inlier and one further correspondence: 2 correspondences, quality 1 / 2 = 0.5.
  ModelValidationResult lid;
  lid.addInlier();
  lid.addCorrespondence();
  // At 640 x 480 these points scale to x from 0 to 160 / 640 = 0.25 and y from 120 / 480 = 0.25 to
  // 480 / 480 = 1, the image edge.
  lid.addPoint(0.0, 120.0);
  lid.addPoint(160.0, 480.0);
  ModelValidationResult stray;
  stray.addInlier();
  // Id 8 has statistics but no name in the scene below, so it must not appear in the result.
  const ModelValidationResults statistics = {{5, lid}, {8, stray}};

  const std::vector<ModelTrackingInfo> models =
      collectModelTrackingInfo(statistics, {{5, "lid"}, {1, "base"}, {3, "handle"}}, Resolution(640, 480));
  // ASSERT, because the checks below index the vector up to element 2.
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(models[0].modelName, "base");
  EXPECT_EQ(models[1].modelName, "handle");
  EXPECT_EQ(models[2].modelName, "lid");
  // "base" and "handle" have no statistics; min above max marks their boxes as empty, which the
  // JSON step later turns into -1.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(models[i].numberOfCorrespondences, 0);
    EXPECT_EQ(models[i].quality, 0.0);
    EXPECT_GT(models[i].minX, models[i].maxX);
  }
  EXPECT_EQ(models[2].numberOfCorrespondences, 2);
  EXPECT_EQ(models[2].quality, 0.5);
  EXPECT_EQ(models[2].minX, 0.0f);
  EXPECT_EQ(models[2].minY, 0.25f);
  EXPECT_EQ(models[2].maxX, 0.25f);
  EXPECT_EQ(models[2].maxY, 1.0f);

  // The scene names alone decide which entries exist, so without any the result is empty even
  // though statistics are present.
  EXPECT_TRUE(collectModelTrackingInfo(statistics, {}, Resolution(640, 480)).empty());
}

}  // namespace
