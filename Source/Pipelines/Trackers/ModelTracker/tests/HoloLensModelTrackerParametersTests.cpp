// The head-mounted-device tracker's adjustment of its node description: the
// rewritten "parameters" and their issues, the performance warning, the
// refused inputs, the parse of the result by the model tracker, and the
// tracked pose expressed in the SLAM world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/writer.h>

#include "Base/KRVException.h"
#include "Math/KRVRotationFunctions.h"
#include "ModelTracker/KRVHoloLensModelTrackerParameters.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVObjectPoseInWorld.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using Testing::json;

namespace {

// A node description around `parameters` (JSON text).
Json::Value description(const std::string& parameters) {
  // The text is spliced in unchanged, so `parameters` must itself be valid JSON. "{}" gives a
  // description whose "parameters" is an empty object, and an array or a bare value would end up
  // there just the same.
  return json(R"({"type": "HoloLensModelTracker_v1", "name": "tracker", "parameters": )" + parameters + "}");
}

// The adjusted "parameters" of `parameters`, with the infos of the issues.
std::pair<Json::Value, std::vector<std::string>> adjust(const std::string& parameters) {
  auto [adjusted, issues] = adjustHoloLensTrackerDescription(description(parameters));
  std::vector<std::string> infos;
  for (const InitIssue& issue : issues.issues()) {
    // A wrong code is recorded without stopping, so the infos are still collected and the caller's
    // comparison also runs.
    EXPECT_EQ(issue.getCode(), 705) << issue.getInfo();
    infos.push_back(issue.getInfo());
  }
  // Should the adjustment drop "parameters", this lookup yields null instead of throwing, and the
  // caller's comparison then reports the difference.
  return {adjusted["parameters"], infos};
}

// JsonCpp keeps object members sorted by name, so two objects with the same content give the same
// text whatever order their literals used. The text also keeps types apart: the string "300" is
// written with quotes and the number 300 without.
std::string text(const Json::Value& value) { return Json::FastWriter().write(value); }

// The middle part of an info is the value the tracker goes on with, not the one that was given:
// "estimateWorldScale": true is still reported as false, and "extendibleTracking": false is
// reported as true.
const char* const kWorldScaleInfo = "estimateWorldScale :: false :: ";
const char* const kExtendibleInfo = "extendibleTracking :: true :: ";

}  // namespace

// Each case adjusts one small object and compares the whole result, so a member that is lost,
// added or changed in type fails as well as a wrong value. The issues are compared as a complete
// list in the same way, which makes an empty list mean that nothing was reported.
TEST(HoloLensTrackerParameters, AdjustsTheParametersAndReportsOverriddenSettings) {
  // What every adjusted object holds unless the case gives other values.
  const char* const defaults =
      R"("maxKLTPredictionFeatures": 40, "extendibleTracking": true, "maxNumOfCorrespondences": -1,
         "enableEdgeFilter": false)";
  struct Case {
    const char* parameters;
    // JSON members without the enclosing braces, which are added when the text is parsed. A name
    // that also occurs in `defaults` replaces the value there.
    std::string expected;  // the members beside `defaults`
    std::vector<std::string> infos;
  };
  const std::vector<Case> cases = {
      {"{}", "", {}},
      // Removed whatever its value, and the model tracker never sees it.
      {R"({"estimateWorldScale": true})", "", {kWorldScaleInfo}},
      {R"({"estimateWorldScale": false})", "", {kWorldScaleInfo}},
      {R"({"estimateWorldScale": null})", "", {kWorldScaleInfo}},
      {R"({"extendibleTracking": true})", "", {}},
      {R"({"extendibleTracking": false})", "", {kExtendibleInfo}},
      {R"({"extendibleTracking": "false"})", "", {kExtendibleInfo}},
      {R"({"extendibleTracking": null})", "", {}},
      // An unreadable value counts as true.
      {R"({"extendibleTracking": {"on": false}})", "", {}},
      // One issue per code: the second override is not listed.
      {R"({"extendibleTracking": false, "estimateWorldScale": true})", "", {kWorldScaleInfo}},
      {R"({"maxKLTPredictionFeatures": null})", "", {}},
      {R"({"maxKLTPredictionFeatures": 100})", R"("maxKLTPredictionFeatures": 100)", {}},
      {R"({"maxNumOfCorrespondences": null})", "", {}},
      {R"({"maxNumOfCorrespondences": 500})", R"("maxNumOfCorrespondences": 500)", {}},
      // Kept as given; the model tracker's parser converts it.
      {R"({"maxNumOfCorrespondences": "300"})", R"("maxNumOfCorrespondences": "300")", {}},
      {R"({"enableEdgeFilter": true})", R"("enableEdgeFilter": true)", {}},
      {R"({"enableEdgeFilter": "true"})", R"("enableEdgeFilter": true)", {}},
      {R"({"enableEdgeFilter": 0})", R"("enableEdgeFilter": false)", {}},
      {R"({"enableEdgeFilter": null})", "", {}},
      // The object form of "showLineModel" and any other member pass unchanged.
      {R"({"showLineModel": {"enabled": {"tracked": true}, "lineWidth": 3}, "metric": "m"})",
       R"("showLineModel": {"enabled": {"tracked": true}, "lineWidth": 3}, "metric": "m")", {}},
      {R"({"showLineModel": true})", R"("showLineModel": true)", {}},
  };
  for (const Case& c : cases) {
    // A correspondence limit of 0 or more logs a warning. It is captured here but not compared,
    // since the logged text has a test of its own below.
    Testing::LogCapture quiet;
    // The expectation starts as a fresh copy of the defaults and is then overwritten member by
    // member. For "maxKLTPredictionFeatures": 100 the 40 becomes 100 while the other three
    // defaults stay, so a case lists just what differs.
    Json::Value expected = json(std::string("{") + defaults + "}");
    if (!c.expected.empty())
      for (const std::string& key : json("{" + c.expected + "}").getMemberNames())
        expected[key] = json("{" + c.expected + "}")[key];
    const auto [adjusted, infos] = adjust(c.parameters);
    EXPECT_EQ(text(adjusted), text(expected)) << c.parameters;
    EXPECT_EQ(infos, c.infos) << c.parameters;
  }
}

TEST(HoloLensTrackerParameters, IssuesCarryTheirMessagesAndTheRestOfTheDescriptionStays) {
  // Kept in a named constant so that the input can be inspected again after the adjustment.
  const Json::Value given = description(R"({"estimateWorldScale": true})");
  const auto [worldScale, worldScaleIssues] = adjustHoloLensTrackerDescription(given);
  // Stops the test on a wrong count, because the next line indexes the first issue.
  ASSERT_EQ(worldScaleIssues.issues().size(), 1u);
  EXPECT_EQ(worldScaleIssues.issues()[0].getMessage(), "estimateWorldScale will be ignored on HoloLens tracker");
  EXPECT_EQ(worldScale["type"], "HoloLensModelTracker_v1");
  EXPECT_EQ(worldScale["name"], "tracker");
  // The adjustment works on a copy: the setting is missing from the result but must still be
  // present in the description that was passed in.
  EXPECT_TRUE(given["parameters"].isMember("estimateWorldScale"));

  const auto [extendible, extendibleIssues] =
      adjustHoloLensTrackerDescription(description(R"({"extendibleTracking": false})"));
  ASSERT_EQ(extendibleIssues.issues().size(), 1u);
  EXPECT_EQ(extendibleIssues.issues()[0].getMessage(),
            "Setting 'extendibleTracking' to 'false' will be ignored on HoloLensModelTracker");
}

TEST(HoloLensTrackerParameters, WarnsOfTheCostOfACorrespondenceLimit) {
  // The "%s" is replaced by each case's value before comparing, and the line break at the end
  // belongs to the logged line.
  const std::string warning =
      "WARNING: Setting 'maxNumOfCorrespondences' to '%s' will have a high performance impact on "
      "HoloLensModelTracker. Reduce the value for a better tracking experience.\n";
  struct Case {
    const char* parameters;
    const char* loggedValue;  // null: nothing logged
  };
  // The warning starts at 0. Both -1, which is also the value filled in when the member is absent,
  // and -20 stay silent.
  const std::vector<Case> cases = {
      {R"({"maxNumOfCorrespondences": 500})", "500"},
      {R"({"maxNumOfCorrespondences": 0})", "0"},
      {R"({"maxNumOfCorrespondences": -1})", nullptr},
      {R"({"maxNumOfCorrespondences": -20})", nullptr},
      {"{}", nullptr},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps one case's warning out of the next case's list.
    Testing::LogCapture log;
    adjust(c.parameters);
    std::vector<std::string> expected;
    if (c.loggedValue) {
      std::string line = warning;
      // Replaces just the two characters of the placeholder, so the quotes around it stay and 500
      // appears as '500'.
      line.replace(line.find("%s"), 2, c.loggedValue);
      expected.push_back(line);
    }
    // Compares the complete list, so a second line, or any line where none is expected, also
    // fails.
    EXPECT_EQ(log.lines, expected) << c.parameters;
  }

  // An unreadable "extendibleTracking" is logged and read as true.
  Testing::LogCapture log;
  EXPECT_EQ(adjust(R"({"extendibleTracking": [1]})").first["extendibleTracking"], true);
  ASSERT_EQ(log.lines.size(), 1u);
  // The long run of spaces in the middle is part of the logged message and has to stay for the
  // comparison to hold.
  EXPECT_EQ(log.lines[0],
            "WARNING: Parameter extendibleTracking was specified but could not be parsed. The default value of the "
            "parameter was used.             In future releases this will be deprecated and an error will be thrown "
            "instead.");
}

// The template argument of the exception names the type that was wanted, so each group checks
// which conversion refused the input as well as the refusal itself. The first group covers a
// missing, null, array and string "parameters" and a description that is only a JSON string. In
// the other two an object or array stands where an int or a bool belongs; "extendibleTracking" is
// more lenient and reads such a value as true.
TEST(HoloLensTrackerParameters, RefusesParametersOfTheWrongKind) {
  Testing::LogCapture quiet;
  for (const char* given : {R"({"type": "HoloLensModelTracker_v1"})", R"({"parameters": null})",
                            R"({"parameters": [1, 2]})", R"({"parameters": "x"})", R"("parameters")"})
    EXPECT_THROW(adjustHoloLensTrackerDescription(json(given)), ParameterWrongType<Json::Value>) << given;
  for (const char* parameters : {R"({"maxNumOfCorrespondences": {}})", R"({"maxNumOfCorrespondences": [5]})"})
    EXPECT_THROW(adjustHoloLensTrackerDescription(description(parameters)), ParameterWrongType<int>)
        << parameters;
  for (const char* parameters : {R"({"enableEdgeFilter": {}})", R"({"enableEdgeFilter": [true]})"})
    EXPECT_THROW(adjustHoloLensTrackerDescription(description(parameters)), ParameterWrongType<bool>)
        << parameters;
}

TEST(HoloLensTrackerParameters, AdjustedParametersParseIntoTheDeviceDefaults) {
  Testing::LogCapture quiet;
  const ModelTrackerConfig standard;
  // The model tracker's own defaults must differ from the device's 40 and false. Otherwise the
  // expectations below would hold even if the adjusted values never reached the parser.
  ASSERT_EQ(standard.maxKLTPredictionFeatures, 80);
  ASSERT_TRUE(standard.enableEdgeFilter);

  // With a SLAM source: extendible tracking stays on, the scale is never estimated.
  const auto [withSLAM, adjustIssues] = adjustHoloLensTrackerDescription(description(
      R"({"simulateExternalSLAM": true, "extendibleTracking": false, "estimateWorldScale": true,
          "maxNumOfCorrespondences": 500, "showLineModel": {"enabled": {"lost": true}, "lineWidth": 4}})"));
  // Two settings are overridden here, but they share one code and so leave a single issue.
  EXPECT_EQ(adjustIssues.issues().size(), 1u);
  const auto [config, parseIssues] =
      ModelTrackerConfig::parseModelTrackerConfig(withSLAM["parameters"], ModelTrackerConfig());
  // The parser has nothing to report, because "extendibleTracking" reaches it as true together
  // with a simulated SLAM source. The text of any issue is printed on failure.
  EXPECT_TRUE(parseIssues.empty()) << Json::FastWriter().write(parseIssues.toJson());
  EXPECT_EQ(config.maxKLTPredictionFeatures, 40);
  EXPECT_FALSE(config.enableEdgeFilter);
  EXPECT_EQ(config.maxNumOfCorrespondences, 500);
  EXPECT_TRUE(config.slam.extendibleTracking);
  EXPECT_FALSE(config.slam.estimateWorldScale);
  EXPECT_TRUE(config.debugDrawing.lost.enabled);
  // The object form names only "lost", so drawing in the tracked state must stay off.
  EXPECT_FALSE(config.debugDrawing.tracked.enabled);
  EXPECT_EQ(config.debugDrawing.lost.lineWidth, 4u);

  // Without one the model tracker's own rule turns extendible tracking off.
  const auto [plain, plainIssues] = adjustHoloLensTrackerDescription(description("{}"));
  // The adjustment itself reports nothing for an empty object; the one issue expected below comes
  // from the parser.
  EXPECT_TRUE(plainIssues.empty());
  const auto [plainConfig, plainParseIssues] =
      ModelTrackerConfig::parseModelTrackerConfig(plain["parameters"], ModelTrackerConfig());
  EXPECT_EQ(plainConfig.maxKLTPredictionFeatures, 40);
  EXPECT_FALSE(plainConfig.enableEdgeFilter);
  EXPECT_EQ(plainConfig.maxNumOfCorrespondences, -1);
  EXPECT_FALSE(plainConfig.slam.extendibleTracking);
  ASSERT_EQ(plainParseIssues.issues().size(), 1u);
  // The info has the same form as the adjustment's but the opposite value: the adjustment filled
  // in true, and the parser, finding no SLAM source, goes on with false.
  EXPECT_EQ(plainParseIssues.issues()[0].getInfo(), "extendibleTracking :: false :: ");
}

TEST(HoloLensTrackerPose, ObjectPoseIsExpressedInTheSLAMWorld) {
  using Vector3 = OXM::Math::VectorF<double, 3>;
  // The two poses turn about different axes, y here and x for the object, and both have
  // translations, so composing them in the wrong order or leaving out the inverse would move the
  // point.
  const EuclideanTransform cameraFromWorld(Vector3(10, -20, 300),
                                           rotationVectorToQuaternion(Vector3(0, 0.4, 0)), true);
  const Vector3 objectPoint(5, 6, 7);
  for (const double scale : {1.0, 2.5}) {
    // Both flags are tried so that the result must copy the object pose's validity rather than
    // always report the same one.
    for (const bool valid : {true, false}) {
      const SimilarityTransform cameraFromObject(rotationVectorToQuaternion(Vector3(-0.3, 0, 0)),
                                                 Vector3(1, 2, 500), scale, valid);
      const EuclideanTransform worldFromObject = objectPoseInWorld(cameraFromWorld, cameraFromObject);
      // A point goes through the camera to the world; the translation loses the scale.
      const Vector3 expected = cameraFromWorld.inverse() * (cameraFromObject * objectPoint);
      // The returned pose is Euclidean and has no scale of its own. Its translation is divided by
      // the scale, so at 2.5 the transformed point has to be multiplied by 2.5 to match the point
      // that went through the camera.
      const Vector3 got = scale * (worldFromObject * objectPoint);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], expected[i], 1e-9) << scale;
      EXPECT_EQ(worldFromObject.isValid(), valid);
    }
  }
  // The SLAM pose's flag does not count.
  EuclideanTransform unflagged = cameraFromWorld;
  // The copy keeps the pose and loses only its flag, so validity can come from the object pose
  // alone.
  unflagged.setValid(false);
  EXPECT_TRUE(objectPoseInWorld(unflagged, SimilarityTransform::identity()).isValid());
}
