// The deprecated multi-view model tracker node: its deprecation notices,
// the defaults and line-model keys it changes, the per-camera outputs it
// registers when loaded, its SLAM pose output and its refusal of init data.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <json/json.h>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "ModelTracker/KRVModelTrackerMultiView_v1.h"
#include "ModelTracker/KRVModelTracker_v1.h"
#include "TestSupport/KRVTestExceptionText.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

using Vector3 = OXM::Math::VectorF<double, 3>;

// These tests build the deprecated node with its own model cache, load a small JSON description
// and read back the configuration, the getters or the thrown text. Open makes the inherited anchor
// public, because the configuration that load produces is checked there. No test processes a
// frame, so getter results come from construction, load and the setters alone. The order matters
// in them: the per-camera getters exist after load, and the metric given to load decides how a
// SLAM pose is converted.
template <class Node>
struct Open : Node {
  using Node::Node;
  using Node::anchor;
};

// Puts the parsed text under the key "parameters", where load looks for it; "{}" thus gives an
// object that overrides nothing and leaves the node's own defaults in force.
Json::Value describe(const std::string& parameters) {
  Json::Value description;
  description["parameters"] = Testing::json(parameters);
  return description;
}

// Adds 0 or 1 per line, so a line that contains the text twice still counts once.
size_t countContaining(const std::vector<std::string>& lines, const std::string& part) {
  size_t count = 0;
  for (const std::string& line : lines) count += line.find(part) != std::string::npos;
  return count;
}

TEST(ModelTrackerMultiViewNode, AnnouncesItsDeprecationOnceWhenBuiltAndOnceWhenLoaded) {
  Testing::LogCapture log;
  Open<ModelTrackerMultiView_v1> node(std::make_shared<ModelCache>());
  EXPECT_EQ(countContaining(log.take(), "The modelTrackerMultiView tracker type is deprecated. Use the modelTracker "
                                        "type instead, which supports multi view input sources."),
            1u);
  const InitIssueList issues = node.load(describe("{}"));
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  EXPECT_EQ(issues.issues()[0].getInfo(), "modelTrackerMultiView - multiModelTracker");
  EXPECT_EQ(issues.issues()[0].getMessage(), "");
  // The first take() already removed the constructor's line, so a count of 0 means that load
  // reports the deprecation through its issue list and does not log it again.
  EXPECT_EQ(countContaining(log.take(), "deprecated"), 0u);
  // No init data in this node.
  EXPECT_FALSE(node.readInitData("file:/nowhere.binz"));
  EXPECT_FALSE(node.writeInitData("file:/nowhere.binz"));
  EXPECT_FALSE(node.resetInitData());
}

TEST(ModelTrackerMultiViewNode, LoadChangesItsDefaultsAndTheLineModelKeys) {
  Open<ModelTrackerMultiView_v1> node(std::make_shared<ModelCache>());
  node.load(describe("{}"));
  EXPECT_EQ(node.anchor.config.maxInvalidFrames, 1);
  EXPECT_EQ(node.anchor.config.maxFramesFeaturePrediction, 0);
  EXPECT_TRUE(node.anchor.config.lineModelGeneration);
  // The plain node, loaded with the same empty parameters, keeps the values of a
  // default-constructed configuration, which shows that 1 and 0 belong to the multi-view node.
  Open<ModelTracker_v1> plain(std::make_shared<ModelCache>());
  plain.load(describe("{}"));
  EXPECT_EQ(plain.anchor.config.maxInvalidFrames, ModelTrackerConfig().maxInvalidFrames);
  EXPECT_EQ(plain.anchor.config.maxFramesFeaturePrediction, ModelTrackerConfig().maxFramesFeaturePrediction);

  Open<ModelTrackerMultiView_v1> precalculated(std::make_shared<ModelCache>());
  precalculated.load(describe(R"({"usePrecalculatedLineModelForTracking": true,
                                  "precalculatedLineModelURI": "file:/lines.binz", "maxInvalidFrames": 5})"));
  // The flag works inverted: using precalculated line models turns generation off. The URI arrives
  // under another name, lineModelDataURI, and the explicit 5 wins over this node's default of 1.
  EXPECT_FALSE(precalculated.anchor.config.lineModelGeneration);
  EXPECT_EQ(precalculated.anchor.config.lineModelDataURI, "file:/lines.binz");
  EXPECT_EQ(precalculated.anchor.config.maxInvalidFrames, 5);

  // A number where a string is expected makes load throw, even though the flag that would use the
  // URI is not set.
  Open<ModelTrackerMultiView_v1> wrong(std::make_shared<ModelCache>());
  EXPECT_THROW(wrong.load(describe(R"({"precalculatedLineModelURI": 3})")), ParameterWrongType<std::string>);
}

TEST(ModelTrackerMultiViewNode, PerCameraOutputsFollowTheTrackingCameras) {
  Open<ModelTrackerMultiView_v1> node(std::make_shared<ModelCache>());
  // The number of cameras is known from the parameters, so these getters cannot be there before
  // load.
  EXPECT_FALSE(node.hasGetter("imageLineModel_0"));
  EXPECT_FALSE(node.hasGetter("mappedTexture"));
  node.load(describe(R"({"trackingCameras": [0, 1]})"));
  for (const char* prefix : {"imageLineModel", "imageDebug", "extrinsic"})
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(node.hasGetter(Pipeline::Node::indexedName(prefix, i))) << prefix << i;
  // Two tracking cameras give the indices 0 and 1, so index 2 must be unknown.
  EXPECT_FALSE(node.hasGetter("extrinsic_2"));
  EXPECT_TRUE(node.hasGetter("mappedTexture"));
  EXPECT_NE(node.callGetter("extrinsic_0"), nullptr);
  // Only one camera record before a two-view frame arrived.
  EXPECT_EQ(Testing::messageOf([&] { node.callGetter("extrinsic_1"); }),
            "Cannot provide absolute Extrinsic for camera 1: Too few cameras used");
}

TEST(ModelTrackerMultiViewNode, SlamOutputIsTheStoredPoseInModelUnits) {
  Open<ModelTrackerMultiView_v1> node(std::make_shared<ModelCache>());
  node.load(describe(R"({"metric": "mm"})"));
  auto input = std::make_shared<ExtrinsicData>(Vector3(1.0, 0.0, 0.0), OXM::Math::QuaternionT<double>(1, 0, 0, 0));
  ASSERT_TRUE(node.callSetter("extrinsicSlam", input));
  auto output = std::dynamic_pointer_cast<ExtrinsicData>(node.callGetter("extrinsicSlam"));
  ASSERT_NE(output, nullptr);
  // The input is in metres: 1.0 with the metric "mm" is stored as 1000.0, and the getter returns
  // the stored value without converting it back.
  EXPECT_EQ(output->getT()[0], 1000.0);
  // A pose is not a multi-view frame, so the port refuses it by returning false instead of
  // throwing.
  EXPECT_FALSE(node.callSetter("multiViewFrame", input));
}

}  // namespace
}  // namespace KRV
