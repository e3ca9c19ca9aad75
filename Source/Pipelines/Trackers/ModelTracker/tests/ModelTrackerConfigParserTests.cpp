// The model-tracker configuration read from and written to its "parameters"
// object: the written defaults, the deprecated and combined keys, the model
// lists, symmetries, constraints and the refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/writer.h>

#include "Base/KRVException.h"
#include "DataBases/KRVJsonUtils.h"
#include "Math/KRVRotationFunctions.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using Testing::json;
using Testing::thrownText;

namespace {

// Runs the static parser on a JSON text laid over a base record. Without a second argument the
// base is a fresh record, so whatever the text leaves out shows its default. The base is taken by
// const reference and the result is a record of its own. Callers that take just .first drop the
// issue list, so such a test says nothing about issues.
std::pair<ModelTrackerConfig, InitIssueList> parse(const std::string& text,
                                                   const ModelTrackerConfig& base = ModelTrackerConfig()) {
  return ModelTrackerConfig::parseModelTrackerConfig(json(text), base);
}

// Spliced by string concatenation as the value of workSpaceDefinition, so it has to stay one
// complete JSON object. It holds a single workspace, which is the count the workspace test
// expects.
const char* const kSimpleWorkspace =
    R"({"type":"KorvelleWorkSpacesConfig","version":1,"workSpaces":[{"type":"Simple","upVector":[0,1,0],
        "destination":{"parameters":{"boundingBoxMin":[-1,-1,-1],"boundingBoxMax":[1,1,1]}}}]})";

// The vector of an {"x", "y", "z"} object, whatever number kinds it holds.
OXM::Math::Vector3d vectorOf(const Json::Value& object) {
  // Comparing numbers instead of Json::Value objects matters here, because JsonCpp treats the
  // integer 1 and the real 1.0 as different values. A missing coordinate would read as 0, since
  // asDouble() of a null value is 0.
  return OXM::Math::Vector3d(object["x"].asDouble(), object["y"].asDouble(), object["z"].asDouble());
}

TEST(ModelTrackerConfigJson, DefaultRecordWritesItsDefaultsAndLeavesOptionalMembersOut) {
  // A fresh record is written without any parsing, so the expectations below pin the members' own
  // defaults together with the names they are written under.
  const Json::Value written = ModelTrackerConfig().toJson();
  EXPECT_EQ(written["metric"], "mm");
  // A density is written although none was set: the record's optional sampleDensity is empty and
  // the number is derived from the line-model render size.
  EXPECT_EQ(written["sampleDensity"], 8);
  // JsonCpp compares the value type as well, so this demands an empty object and would fail on
  // null. The two array checks below work the same way.
  EXPECT_EQ(written["autoInit"], Json::Value(Json::objectValue));
  EXPECT_EQ(written["models"], Json::Value(Json::arrayValue));
  EXPECT_EQ(written["additionalInitPoses"], Json::Value(Json::arrayValue));
  // isMember() is what tells a key that is absent from one written as null. The symmetries and
  // cameras do have defaults, one identity transform and camera 0, yet they are left out as well.
  for (const char* absent : {"motionBasedMultiview", "constraint", "initPose", "relativeInitPose", "qualityGrid",
                             "textureMappingConfig", "modelSymmetries", "trackingCameras"})
    EXPECT_FALSE(written.isMember(absent)) << absent;
  // The nested writers are merged into the top level.
  EXPECT_EQ(written["extendibleTracking"], false);
  EXPECT_EQ(written["allowedNumberOfFramesSLAMPredictionObjectVisible"], 180);
  EXPECT_EQ(written["recordURIPrefix"], "local-storage-dir:/Korvelle/records/record/image_");
  EXPECT_EQ(written["recordImageType"], "jpg");
  // The parser also takes a plain boolean for this key, as the read-back test does, but the writer
  // produces an object.
  EXPECT_TRUE(written["showLineModel"].isObject());
  EXPECT_EQ(written["minNumOfCorrespondences"], 50);
  EXPECT_EQ(written["lineSearchLengthTrackingRelative"], 0.03125);
  // The counterpart of toJson() that keeps just the differences, so an untouched record gives an
  // empty object and not null.
  EXPECT_EQ(ModelTrackerConfig().toNonDefaultJson(), Json::Value(Json::objectValue));
}

TEST(ModelTrackerConfigJson, MetricNamesAndMultiviewDifference) {
  ModelTrackerConfig config;
  // The metric is held as millimetres per unit: 25.4 is written as "in", 1000 as "m" and the
  // default 1 as "mm". A value without a unit name cannot be written, so toJson() throws for 3.0,
  // and the text shows the number with six decimals.
  config.metric = 25.4f;
  EXPECT_EQ(config.toJson()["metric"], "in");
  config.metric = 3.0f;
  EXPECT_THROW(config.toJson(), std::out_of_range);
  EXPECT_EQ(thrownText([&] { config.toJson(); }), "3.000000 is no supported metric");

  config.metric = 1000.0f;
  // Multiview parameters equal to their defaults are written as plain true. Once a setting
  // differs, an object with just that setting takes its place: viewCount is 2 by default, so 3
  // yields {"viewCount": 3}.
  config.motionBasedMultiview = ModelTrackerConfig::MotionBasedMultiviewParameters();
  EXPECT_EQ(config.toJson()["motionBasedMultiview"], true);
  config.motionBasedMultiview->viewCount = 3;
  EXPECT_EQ(config.toJson()["motionBasedMultiview"], json(R"({"viewCount": 3})"));
  // The difference holds the changed metric and the multiview object and nothing else. The derived
  // sample density, for one, does not count as changed.
  EXPECT_EQ(config.toNonDefaultJson(), json(R"({"metric": "m", "motionBasedMultiview": {"viewCount": 3}})"));
}

TEST(ModelTrackerConfigJson, WrittenConfigurationReadsBackToTheSameJson) {
  // The text sets at least one value in most nested groups, because each group has a reader and a
  // writer of its own that must agree on key names and value forms.
  const auto [config, issues] = parse(R"({
      "metric": "cm", "synchronous": true, "minInitQuality": 0.7, "lineModelRenderSize": 512,
      "extendibleTracking": true, "simulateExternalSLAM": true, "allowedNumberOfFramesSLAMPrediction": 12,
      "recordURIPrefix": "cache-dir:/rec/x_", "motionBasedMultiview": {"maxHistorySize": 4},
      "autoInit": {"threshold": 0.8, "cacheResults": false},
      "qualityGrid": {"origin": [0, 0, 0], "voxelSize": [1, 1, 1], "voxelCount": [2, 2, 2]},
      "showLineModel": true,
      "models": [{"name": "body", "uri": "project-dir:body.obj", "occluder": true}],
      "initPose": {"t": [1, 2, 3], "r": [0, 0, 0, 1]},
      "additionalInitPoses": [{"t": [4, 5, 6], "r": [0, 0, 0, 1]}],
      "textureMappingEnabled": true,
      "textureMappingConfig": {"method": 1, "minScoreForTexture": 0.25, "minScoreForOptimization": 0.4,
                               "whiteOutlierMaxScore": 0.4, "whiteOutlierMinValue": 225, "referenceFrameID": 0,
                               "verbose": false},
      "constraint": {"type": "1DRotation",
                     "parameters": {"up_world": [0, 0, 1], "up_model": [0, 1, 0], "center_model": [1, 2, 3]}}})");
  const Json::Value written = config.toJson();
  EXPECT_EQ(written["metric"], "cm");
  // The input gives no density. It follows from the render size 512, which is in the range up to
  // 767 where the derived density stays at its lowest value, 5.
  EXPECT_EQ(written["sampleDensity"], 5);
  // JsonCpp keeps object members sorted by name, hence this order and not that of the input. The
  // exact list also shows that settings not given under autoInit are not written out.
  EXPECT_EQ(written["autoInit"].getMemberNames(), (std::vector<std::string>{"cacheResults", "threshold"}));
  // The tolerance leaves room for a value that passes through single precision, where 0.8 is off
  // by about 1.2e-8.
  EXPECT_NEAR(written["autoInit"]["threshold"].asDouble(), 0.8, 1e-6);
  EXPECT_EQ(written["motionBasedMultiview"], json(R"({"maxHistorySize": 4})"));
  // The record stores this vector in another frame, so getting the given numbers back shows that
  // the writer undoes the reader's conversion.
  EXPECT_EQ(vectorOf(written["constraint"]["parameters"]["up_world"]), OXM::Math::Vector3d(0.0, 0.0, 1.0));

  // The second read starts from a fresh record, not from config. What it knows therefore comes
  // from the written JSON alone, and a key written in a form the parser does not take would change
  // the second output.
  const auto [reread, rereadIssues] = ModelTrackerConfig::parseModelTrackerConfig(written, ModelTrackerConfig());
  EXPECT_EQ(reread.toJson(), written);
  EXPECT_EQ(reread.models.size(), 1u);
}

// One input with the values expected in both quality fields. Listing both means that a row also
// proves the other field kept its default, 0.55 or -1.0.
struct DeprecatedCase {
  const char* text;
  double minInitQuality;
  double maxReinitQuality;
  std::string issueInfo;  // empty: none
};

TEST(ModelTrackerConfigParser, DeprecatedQualityKeysAreReadWithACode20Issue) {
  // The issue info joins the old and the current key with a hyphen. A null counts as not given, so
  // the row with two nulls gives no issue and no clash between the keys. In the last row 2 is
  // outside 0 to 1: the default 0.55 stays, but using the old key is still reported.
  const std::vector<DeprecatedCase> cases = {
      {R"({"minInlierRatioInit": 0.7})", 0.7, -1.0, "minInlierRatioInit-minInitQuality"},
      {R"({"minInitQuality": 0.65})", 0.65, -1.0, ""},
      {R"({"maxQualityReinit": 0.3})", 0.55, 0.3, "maxQualityReinit-maxReinitQuality"},
      {R"({"minInlierRatioInit": null, "minInitQuality": null})", 0.55, -1.0, ""},
      // An out-of-range value of the deprecated key is refused like the current one.
      {R"({"minInlierRatioInit": 2})", 0.55, -1.0, "minInlierRatioInit-minInitQuality"},
  };
  for (const DeprecatedCase& test : cases) {
    SCOPED_TRACE(test.text);
    const auto [config, issues] = parse(test.text);
    EXPECT_DOUBLE_EQ(config.minInitQuality, test.minInitQuality);
    EXPECT_DOUBLE_EQ(config.maxReinitQuality, test.maxReinitQuality);
    if (test.issueInfo.empty()) {
      EXPECT_TRUE(issues.empty());
      // Rows without an issue end here, since the checks below index the first issue.
      continue;
    }
    // ASSERT leaves the test on failure, which keeps the lines below from indexing an empty list.
    ASSERT_EQ(issues.issues().size(), 1u);
    EXPECT_EQ(issues.issues()[0].getCode(), 20);
    EXPECT_EQ(issues.issues()[0].getInfo(), test.issueInfo);
    // The code and the info carry the whole report; the free text is empty.
    EXPECT_EQ(issues.issues()[0].getMessage(), "");
  }
}

TEST(ModelTrackerConfigParser, RefusedInputsEndTheLoadWithTheirText) {
  // Texts are compared in full, so rewording a parser message means changing its row here. Some
  // rows fix what counts as given: lineSearchLengthInit is refused even when null, and an empty
  // workSpaceDefinition still clashes with the URI. A symmetry order must be from 1 to 360, which
  // bounds the number of transforms one entry can expand into.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"(5)", "Parameter \"parameters\" must have type: Object"},
      {R"([])", "Parameter \"parameters\" must have type: Object"},
      {R"({"minInlierRatioInit": 0.7, "minInitQuality": 0.8})",
       "Both the (deprecated) parameter minInlierRatioInit and the parameter minInitQuality are set. These "
       "parameters are mutually exclusive."},
      {R"({"minInlierRatioTracking": 0.7, "minTrackingQuality": 0.8})",
       "Both the (deprecated) parameter minInlierRatioTracking and the parameter minTrackingQuality are set. These "
       "parameters are mutually exclusive."},
      {R"({"workSpaceDefinitionURI": "mem:ws.json", "workSpaceDefinition": {}})",
       "Both workSpaceDefinitionURI and workSpaceDefinition are set. These parameters are mutually exclusive."},
      {R"({"disableCorrespondencyCaching": true})",
       "correspondencyCaching can not be disbaled while synchronous is disabled."},
      {R"({"disableCorrespondencyCaching": true, "synchronous": true, "lineModelGeneration": false})",
       "correspondencyCaching can not be disbaled while lineModelGeneration is disabled."},
      {R"({"metaioLineModelURI": "a.obj"})", "Parameter `metaioLineModelURI` is not supported."},
      {R"({"lineSearchLengthTracking": 3})", "Parameter `lineSearchLengthTracking` is not supported."},
      {R"({"lineSearchLengthInit": null})", "Parameter `lineSearchLengthInit` is not supported."},
      {R"({"trackingCameras": []})", "trackingCameras must name at least one camera"},
      {R"({"modelSymmetries": [{}, {}]})", "parseSymmetries() multiple symmetry definitions are not yet supported."},
      {R"({"modelSymmetries": [{"type": "mirror"}]})",
       "Unknown symmetry type: \"mirror\". The only supported symmetry type is rotational"},
      {R"({"modelSymmetries": [{"type": "rotational", "point": [0,0,0], "direction": [0,0,0], "order": 2}]})",
       "axis too small"},
      {R"({"modelSymmetries": [{"type": "rotational", "point": [0,0,0], "direction": [0,1,0], "order": 0}]})",
       "order must be at least one"},
      {R"({"modelSymmetries": [{"type": "rotational", "point": [0,0,0], "direction": [0,1,0], "order": -1}]})",
       "order must be at least one"},
      {R"({"modelSymmetries": [{"type": "rotational", "point": [0,0,0], "direction": [0,1,0], "order": 2000000000}]})",
       "order must be at most 360"},
      {R"({"laplaceThreshold": [1]})", "Parameter \"laplaceThreshold\" must have type: Double"},
      {R"({"constraint": {"type": "1DRotation", "parameters": {"up_world": [0, 1]}}})",
       "Parameter \"up_world\" must have type: [x, y, z]"},
  };
  for (const auto& test : cases) {
    Testing::CapturedLog log;
    // The parsed result is discarded, as only the exception text matters. The input is added to
    // the failure output because the rows share one expectation.
    EXPECT_EQ(thrownText([&] { parse(test.text); }), test.error) << test.text;
  }
  // The text does not reveal the exception type, so the types are checked separately. A value that
  // is no array and an array with a bad element raise different types, and the latter is a
  // template on the element type expected: Json::Value for symmetry objects, int for camera
  // numbers.
  EXPECT_THROW(parse(R"({"disableCorrespondencyCaching": true})"), LoadingException);
  EXPECT_THROW(parse(R"({"trackingCameras": []})"), LoadingException);
  EXPECT_THROW(parse(R"({"modelSymmetries": 3})"), ParameterArrayNotIterable);
  EXPECT_THROW(parse(R"({"modelSymmetries": [7]})"), ParameterArrayElementInvalid<Json::Value>);
  EXPECT_THROW(parse(R"({"models": {"uri": "a.obj"}})"), ParameterArrayNotIterable);
  // The first element is valid; one bad element is enough to refuse the whole list.
  EXPECT_THROW(parse(R"({"trackingCameras": [1, "x"]})"), ParameterArrayElementInvalid<int>);
}

TEST(ModelTrackerConfigParser, EmptyObjectKeepsTheBaseButRebuildsModelsConstraintAndSymmetries) {
  // Each member set here differs from its default, so a kept value and a rebuilt one can be told
  // apart after the parse.
  ModelTrackerConfig base;
  base.setKeyFrameDistance(42.0);
  base.models.resize(2);
  // A different alternative from the default NoConstraint; with the default here, a constraint
  // that was wrongly kept would go unnoticed.
  base.constraint = NoConstraintLegacy{};
  base.modelSymmetries.resize(4);
  base.trackingCameras = {1, 2};
  const auto [config, issues] = parse("{}", base);
  EXPECT_EQ(config.keyFrameDistance, 42.0);
  // Models, constraint and symmetries describe the object as a whole and restart from their
  // defaults: no models, NoConstraint and one identity transform. The key-frame distance and the
  // cameras carry over from the base.
  EXPECT_TRUE(config.models.empty());
  EXPECT_TRUE(std::holds_alternative<NoConstraint>(config.constraint));
  ASSERT_EQ(config.modelSymmetries.size(), 1u);
  EXPECT_EQ(config.modelSymmetries[0], EuclideanTransform::identity());
  EXPECT_EQ(config.trackingCameras, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(issues.empty());
  // The parser works on its own record, so the caller's base still has its two models.
  EXPECT_EQ(base.models.size(), 2u);
}

TEST(ModelTrackerConfigParser, ValuesThatDoNotTakeEffectAreLoggedOrSkipped) {
  {
    Testing::CapturedLog log;
    // Two kinds of failure that do not end the load. The number 0 has the right type but is below
    // the lower bound, so it is logged and 5.0 stays. The string "0.5" is no number and is passed
    // over, leaving -1.0. An array for laplaceThreshold, by contrast, ends the load.
    const auto [config, issues] = parse(R"({"laplaceThreshold": 0, "minQualityPerCam": "0.5"})");
    EXPECT_EQ(config.laplaceThreshold, 5.0);
    EXPECT_EQ(config.minQualityPerCam, -1.0);
    // Comparing the whole log, and not searching in it, shows that the skipped string leaves no
    // line.
    EXPECT_EQ(log.lines,
              "WARNING: Problem setting parameter laplaceThreshold: 0.000000 is out of range "
              "[0.001000,100000.000000]\n");
  }
  {
    Testing::CapturedLog log;
    const auto [config, issues] =
        parse(R"({"disablePoseEstimation": true, "learnTemplates": true, "useKLTPrediction": true, "autoInit": {}})");
    EXPECT_FALSE(config.learnTemplates);
    EXPECT_FALSE(config.useKLTPrediction);
    // Each ignored key gets its own line, and an empty autoInit object counts as given. Searching
    // for each line keeps the test independent of their order.
    for (const char* key : {"learnTemplates", "useKLTPrediction", "autoInit"})
      EXPECT_NE(log.lines.find(std::string("Ignoring `") + key + "` since `disablePoseEstimation` has been set\n"),
                std::string::npos)
          << key;
  }
  {
    // The default useKLTPrediction is not "given", so it stays on.
    const auto [config, issues] = parse(R"({"disablePoseEstimation": true})");
    EXPECT_TRUE(config.useKLTPrediction);
  }
  {
    const auto [config, issues] = parse(R"({"staticScene": true})");
    // The wish is stored as given, but without extendibleTracking it has no effect. The issue
    // reports this with the key, the value in effect and the condition that is not met, joined by
    // " :: ".
    EXPECT_TRUE(config.staticScene);
    ASSERT_EQ(issues.issues().size(), 1u);
    EXPECT_EQ(issues.issues()[0].getCode(), 705);
    EXPECT_EQ(issues.issues()[0].getInfo(), "staticScene :: false :: extendibleTracking == true");
  }
  {
    const auto [config, issues] =
        parse(R"({"extendibleTracking": true, "simulateExternalSLAM": true, "maxFramesFeaturePrediction": 10,
                  "staticScene": true})");
    // With the external SLAM simulated, the given 10 does not get through and the field holds 3.
    // The empty issue list below shows that this happens without a report.
    EXPECT_EQ(config.maxFramesFeaturePrediction, 3);
    EXPECT_TRUE(config.isStaticSceneActive());
    EXPECT_TRUE(issues.empty());
  }
}

TEST(ModelTrackerConfigParser, CombinedKeysCountWithinTheSameObject) {
  // The cache switch depends on synchronous, which stands after it in the same object. The parser
  // must therefore take synchronous into account before it judges the switch, whatever the order
  // in the text.
  EXPECT_TRUE(parse(R"({"disableCorrespondencyCaching": true, "synchronous": true})").first.disableCorrespondencyCaching);
  // False asks for nothing special, so it is accepted although synchronous is off here.
  EXPECT_FALSE(parse(R"({"disableCorrespondencyCaching": false})").first.disableCorrespondencyCaching);
}

TEST(ModelTrackerConfigParser, MotionBasedMultiviewForms) {
  EXPECT_FALSE(parse(R"({"motionBasedMultiview": false})").first.motionBasedMultiview.has_value());
  // A value that is neither a boolean nor an object leaves multiview off and does not end the
  // load.
  EXPECT_FALSE(parse(R"({"motionBasedMultiview": 5})").first.motionBasedMultiview.has_value());
  const auto on = parse(R"({"motionBasedMultiview": true})").first;
  // Reading through an empty optional is undefined, so the presence is asserted before the arrow
  // is used.
  ASSERT_TRUE(on.motionBasedMultiview.has_value());
  EXPECT_EQ(on.motionBasedMultiview->viewCount, 2u);

  const auto [nested, issues] = parse(R"({"minNumberOfValidViews": 1,
                                          "motionBasedMultiview": {"minNumberOfValidViews": 2, "viewCount": 4}})");
  // The setting belongs to the top level, but the nested spelling is still read and wins when both
  // are given: 2 replaces 1. It is reported with code 20, the same code as the deprecated quality
  // keys, with the nested path first and the current key second.
  EXPECT_EQ(nested.minNumberOfValidViews, 2u);
  ASSERT_TRUE(nested.motionBasedMultiview.has_value());
  EXPECT_EQ(nested.motionBasedMultiview->viewCount, 4u);
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  EXPECT_EQ(issues.issues()[0].getInfo(), "motionBasedMultiview.minNumberOfValidViews :: minNumberOfValidViews");

  // The current settings are the base of a new object.
  const auto again = ModelTrackerConfig::parseModelTrackerConfig(json(R"({"motionBasedMultiview": {"viewCount": 3}})"),
                                                                 nested)
                         .first;
  // Starting from viewCount 4, the new object changes just that setting to 3, and the history size
  // is carried over and not reset.
  EXPECT_EQ(again.motionBasedMultiview->viewCount, 3u);
  EXPECT_EQ(again.motionBasedMultiview->maxHistorySize, nested.motionBasedMultiview->maxHistorySize);
}

TEST(ModelTrackerConfigParser, ModelListsFollowTheModelsArray) {
  // modelURI is a list separated by semicolons whose empty parts are dropped, so ";a.obj;;b.obj;"
  // gives two models. lineModelURI and occlusionModelURI add one each.
  const auto [config, issues] = parse(R"({"models": [{"name": "body", "uri": "body.obj"}],
                                          "modelURI": ";a.obj;;b.obj;", "lineModelURI": "lines.obj",
                                          "occlusionModelURI": "hand.obj"})");
  // One model from the array, two from modelURI, one line model and one occluder make five, in
  // that order. The indexes below rely on it.
  ASSERT_EQ(config.models.size(), 5u);
  EXPECT_EQ(config.models[0].name, std::optional<std::string>("body"));
  EXPECT_EQ(config.models[1].uri, std::optional<std::string>("a.obj"));
  EXPECT_EQ(config.models[2].uri, std::optional<std::string>("b.obj"));
  // A plain URI leaves name and useLines empty, which keeps "not given" distinct from an empty
  // name or false.
  EXPECT_FALSE(config.models[1].name.has_value());
  EXPECT_FALSE(config.models[2].useLines.has_value());
  EXPECT_EQ(config.models[3].useLines, std::optional<bool>(true));
  EXPECT_EQ(config.models[4].occluder, std::optional<bool>(true));

  Testing::CapturedLog log;
  // An object cannot be read as a URI list. The load goes on without a model and the log names the
  // key.
  EXPECT_TRUE(parse(R"({"modelURI": {"a": 1}})").first.models.empty());
  EXPECT_NE(log.lines.find("Parameter modelURI was specified but could not be parsed."), std::string::npos);
}

TEST(ModelTrackerConfigParser, ConstraintsStoreUpWorldInTheInternalFrame) {
  // The two up vectors are given in different forms on purpose: an array of three numbers and an
  // object with x, y and z are both accepted.
  const auto config = parse(R"({"constraint": {"type": "1DRotation", "parameters":
                              {"up_world": [0, 1, 0], "up_model": {"x": 0, "y": 0, "z": 1}, "center_model": [1, 2, 3]}}})")
                          .first;
  ASSERT_TRUE(std::holds_alternative<OneDRotationConstraint>(config.constraint));
  // std::get throws when the variant holds another alternative, hence the assertion before it.
  const auto& oneAxis = std::get<OneDRotationConstraint>(config.constraint);
  // up_world is converted to the internal frame, which turns (0, 1, 0) into (0, -1, 0). The two
  // model vectors below belong to the model's own frame and stay as given.
  EXPECT_EQ(oneAxis.upWorld, OXM::Math::Vector3d(0.0, -1.0, 0.0));
  EXPECT_EQ(oneAxis.upModel, OXM::Math::Vector3d(0.0, 0.0, 1.0));
  EXPECT_EQ(oneAxis.centerModel, OXM::Math::Vector3d(1.0, 2.0, 3.0));
  EXPECT_EQ(config.getConstraintTypeId(), 6);
  // Writing applies the reverse conversion, so the user sees (0, 1, 0) again.
  EXPECT_EQ(vectorOf(config.toJson()["constraint"]["parameters"]["up_world"]), OXM::Math::Vector3d(0.0, 1.0, 0.0));

  EXPECT_EQ(parse(R"({"constraint": {"type": "NoConstraintLegacy"}})").first.getConstraintTypeId(), 4);
  // An unknown constraint type does not end the load. It gives the same id as null, that of
  // NoConstraint.
  EXPECT_EQ(parse(R"({"constraint": {"type": "Planar"}})").first.getConstraintTypeId(), 5);
  EXPECT_EQ(parse(R"({"constraint": null})").first.getConstraintTypeId(), 5);
}

TEST(ModelTrackerConfigParser, UpAlignmentTurnsTheZAxisOntoUpWorld) {
  // Unit up vectors, one of them along the x axis, where the frame is built
  // from the y axis instead.
  for (const OXM::Math::Vector3d up : {OXM::Math::Vector3d(0.0, -1.0, 0.0), OXM::Math::Vector3d(1.0, 0.0, 0.0),
                                       OXM::Math::Vector3d(0.0, 0.0, -1.0),
                                       OXM::Math::Vector3d(0.6, 0.0, 0.8)}) {
    // The inputs must have unit length; (0.6, 0, 0.8) does, as 0.36 + 0.64 = 1. (0, 0, -1) is the
    // opposite of the z axis, where the shortest turn between the two has no unique axis.
    const EuclideanTransform alignment = ModelTrackerConfig::makeUpAlignment(up);
    EXPECT_TRUE(alignment.isValid());
    // Just the image of the z axis is checked. The turn about the up vector itself is free, so
    // another choice of the remaining axes would also pass.
    const OXM::Math::Vector3d turned = alignment * OXM::Math::Vector3d(0.0, 0.0, 1.0);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(turned[i], up[i], 1e-12) << i;
  }
  const auto config = parse(R"({"constraint": {"type": "1DRotation", "parameters":
                              {"up_world": [0, 1, 0], "up_model": [0, 1, 0], "center_model": [0, 0, 0]}}})")
                          .first;
  // The parser builds the alignment from the converted up vector, (0, -1, 0), and not from the one
  // in the text. Both sides run the same calculation, so exact equality is fair.
  EXPECT_EQ(std::get<OneDRotationConstraint>(config.constraint).upAlignment,
            ModelTrackerConfig::makeUpAlignment(OXM::Math::Vector3d(0.0, -1.0, 0.0)));
}

TEST(ModelTrackerConfigParser, SymmetriesExpandIntoTheirTransforms) {
  {
    Testing::CapturedLog log;
    // An empty array falls back to the identity with a log line, unlike an empty trackingCameras
    // array, which is refused.
    EXPECT_EQ(parse(R"({"modelSymmetries": []})").first.modelSymmetries.size(), 1u);
    EXPECT_NE(log.lines.find("Parameter 'modelSymmetries' is an empty array"), std::string::npos);
  }
  // Order 4 means steps of 360 / 4 = 90 degrees, with the identity as the first of the four
  // transforms. The direction has length 2, so it need not be a unit vector.
  const auto config = parse(R"({"modelSymmetries": [{"type": "rotational", "point": [1, 0, 0],
                                                      "direction": [0, 0, 2], "order": 4}]})")
                          .first;
  ASSERT_EQ(config.modelSymmetries.size(), 4u);
  EXPECT_EQ(config.modelSymmetries[0], EuclideanTransform::identity());
  // A quarter turn about the z axis through (1, 0, 0) keeps that point and
  // moves the origin to (1, -1, 0).
  const OXM::Math::Vector3d onAxis = config.modelSymmetries[1] * OXM::Math::Vector3d(1.0, 0.0, 0.0);
  // This point fixes the sense of the turn. Relative to the axis the origin is (-1, 0); a positive
  // quarter turn gives (0, -1), and adding the axis point back gives (1, -1). The opposite sense
  // would end at (1, 1).
  const OXM::Math::Vector3d origin = config.modelSymmetries[1] * OXM::Math::Vector3d(0.0, 0.0, 0.0);
  EXPECT_NEAR(onAxis[0], 1.0, 1e-12);
  EXPECT_NEAR(onAxis[1], 0.0, 1e-12);
  EXPECT_NEAR(origin[0], 1.0, 1e-12);
  EXPECT_NEAR(origin[1], -1.0, 1e-12);
}

TEST(ModelTrackerConfigParser, TrackingCamerasWorkspaceAndInitPoses) {
  // The order of the cameras is kept as given, not sorted.
  EXPECT_EQ(parse(R"({"trackingCameras": [1, 0]})").first.trackingCameras, (std::vector<int32_t>{1, 0}));
  // A bare number is no camera list and leaves the default camera 0, while an empty array or an
  // element of the wrong type ends the load.
  EXPECT_EQ(parse(R"({"trackingCameras": 5})").first.trackingCameras, std::vector<int32_t>{0});

  // The std::string around the first piece is needed, since two character pointers cannot be
  // added.
  const auto withWorkspace = parse(std::string(R"({"workSpaceDefinition": )") + kSimpleWorkspace + "}").first;
  ASSERT_TRUE(withWorkspace.workspace);
  EXPECT_EQ(withWorkspace.workspace->size(), 1u);
  EXPECT_THROW(parse(R"({"workSpaceDefinition": 3})"), ParameterWrongType<Json::Value>);

  // The capture has to exist before the parse, because the warning is written while the poses are
  // being set.
  Testing::CapturedLog log;
  const auto [poses, issues] = parse(R"({"initPose": {"t": [0, 0, 500], "r": [0, 0, 0, 1]},
                                         "relativeInitPose": {"t": [1, 0, 0], "r": [0, 0, 0, 1]},
                                         "additionalInitPoses": []})");
  // Setting both poses draws a warning, but neither is dropped: both are still in the record.
  ASSERT_TRUE(poses.initPose.has_value());
  EXPECT_EQ(poses.initPose->getTranslation(), OXM::Math::Vector3d(0.0, 0.0, 500.0));
  EXPECT_TRUE(poses.relativeInitPose.has_value());
  EXPECT_TRUE(poses.additionalInitPoses.empty());
  EXPECT_NE(log.lines.find("Both `initPose` and `relativeInitPose` are set."), std::string::npos);
}

}  // namespace
