/*
 * Drives MultiModelTracker_v1 through its public surface: a JSON configuration is loaded, commands
 * and attributes change the anchors, and the tests read back the anchor forest, the configuration,
 * the named outputs and the exceptions. Most configurations use anchors without models, so the
 * behaviour can be checked without files; the last test writes a real model to a scratch folder.
 * Within a test the commands build on each other, so the expected root order and attribute values
 * depend on the steps before them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "TestSupport/KRVTestJson.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "Trackers/KRVMultiModelTracker_v1.h"

using namespace KRV;
using KRV::Testing::json;

namespace {

// Anchors without models: their pipelines build without loading anything.
const char* kForest = R"({"parameters": {"anchors": [
  {"name": "r1"},
  {"name": "p", "children": [{"name": "c1"}, {"name": "c2"}]},
  {"name": "r2"}]}})";

// Builds a node from a configuration text. The name is set before loading and turns up later as
// the info of failed commands. Load issues are dropped unless the caller passes a list; an
// exception from load reaches the test.
std::unique_ptr<MultiModelTracker_v1> loadNode(const std::string& configuration, InitIssueList* issues = nullptr) {
  auto node = std::make_unique<MultiModelTracker_v1>();
  node->setName("multi");
  InitIssueList loaded = node->load(json(configuration));
  if (issues) *issues = loaded;
  return node;
}

// Sends one command the way a client would. Leaving out the parameter sends a null JSON value,
// which some commands treat as a meaning of its own, such as clearing the init pose.
Json::Value command(MultiModelTracker_v1& node, const std::string& name, const Json::Value& param = Json::Value()) {
  JsonCommandDescription description;
  description.name = name;
  description.param = param;
  return node.processJsonCommand(description);
}

// Gives the root names in the order of rootAnchors(). The roots are bare pointers, so each name is
// found by searching the anchor map for the same object; a root that is missing from the map would
// leave a gap in the result and fail the comparison.
std::vector<std::string> rootNames(const MultiModelTracker_v1& node) {
  std::vector<std::string> names;
  for (const Anchor* root : node.rootAnchors()) {
    for (const auto& [name, anchor] : node.anchors())
      if (anchor.get() == root) names.push_back(name);
  }
  return names;
}

// Runs the call and returns a copy of the expected exception, so that a test can check its code,
// info and message after the catch block. An exception of another type passes through. If nothing
// is thrown, the failure is recorded and the helper throws, since it has no E to return.
template <typename E, typename F>
E thrown(F&& call) {
  try {
    call();
  } catch (const E& e) {
    return e;
  }
  ADD_FAILURE() << "expected exception not thrown";
  throw std::logic_error("expected exception not thrown");
}

}  // namespace

// Walks one forest through removal and re-parenting and checks that each anchor stays either a
// root or a child of one parent. The root order after each step follows from the step before.
TEST(MultiModelTracker, ForestCommandsKeepEveryAnchorInOnePlace) {
  auto node = loadNode(kForest);
  EXPECT_EQ(rootNames(*node), (std::vector<std::string>{"r1", "p", "r2"}));
  // Outputs carry the anchor name inside their own name, and the per-view ones end in the view
  // index. View 0 has its outputs before any frame arrives, for child anchors too.
  EXPECT_TRUE(node->hasGetter("WorldFromc1Transform"));
  EXPECT_TRUE(node->hasGetter("imageLineModelc1_0"));
  EXPECT_TRUE(node->hasGetter("DebugImagec1_0"));

  EXPECT_EQ(command(*node, "getAnchorParentName", json(R"({"anchorName": "c2"})")), json(R"({"value": "p"})"));
  EXPECT_EQ(command(*node, "removeAnchor", json(R"({"anchorName": "p"})")), Json::Value());
  // Removing "p" does not remove its children: "c1" and "c2" become roots, appended behind the
  // existing ones in their old order.
  EXPECT_EQ(rootNames(*node), (std::vector<std::string>{"r1", "r2", "c1", "c2"}));
  EXPECT_FALSE(node->hasGetter("WorldFrompTransform"));
  EXPECT_FALSE(node->hasGetter("imageLineModelp_0"));
  EXPECT_FALSE(node->hasGetter("DebugImagep_0"));
  // The mapped-texture output stays and yields nothing.
  ASSERT_TRUE(node->hasGetter("mappedTexturep"));
  EXPECT_EQ(node->callGetter("mappedTexturep"), nullptr);

  EXPECT_EQ(command(*node, "anchorExists", json(R"({"anchorName": "p"})")), json(R"({"value": false})"));
  // An empty parent name marks a root.
  EXPECT_EQ(command(*node, "getAnchorParentName", json(R"({"anchorName": "c1"})")), json(R"({"value": ""})"));
  // Now "c1" leaves the root list and hangs below "r1", which leaves r1, r2, c2.
  command(*node, "setAnchorParent", json(R"({"anchorName": "c1", "parentAnchorName": "r1"})"));
  // "r1" has no parent, yet the command succeeds and moves it to the end of the roots: r1, r2, c2
  // becomes r2, c2, r1.
  command(*node, "removeAnchorParent", json(R"({"anchorName": "r1"})"));
  EXPECT_EQ(rootNames(*node), (std::vector<std::string>{"r2", "c2", "r1"}));

  const auto ownParent = thrown<IssueException>(
      [&] { command(*node, "setAnchorParent", json(R"({"anchorName": "r1", "parentAnchorName": "r1"})")); });
  EXPECT_EQ(ownParent.code, 502);
  EXPECT_EQ(ownParent.message, "'r1' cannot be its own parent");
  // "c1" is still a child of "r1", so this would close a cycle and cut both off from the roots.
  const auto ancestor = thrown<IssueException>(
      [&] { command(*node, "setAnchorParent", json(R"({"anchorName": "r1", "parentAnchorName": "c1"})")); });
  EXPECT_EQ(ancestor.message, "'r1' is ancestor of 'c1' and cannot be made its child");
  const auto unknown = thrown<IssueException>([&] { command(*node, "removeAnchor", json(R"({"anchorName": "x"})")); });
  EXPECT_EQ(unknown.code, 501);
  EXPECT_EQ(unknown.message, "Tracking anchor with the name 'x' is not defined");
}

// Adding an anchor with children is all or nothing. The descriptions fail at different points, and
// each time the anchors handled before the failure must be gone along with their outputs.
TEST(MultiModelTracker, AFailedAddAnchorLeavesNoAnchorAndNoOutputBehind) {
  auto node = loadNode(kForest);
  // The second child reuses a name: nothing of the description stays.
  const auto duplicate = thrown<IssueException>([&] {
    // "n" and "m" are new names; the collision comes with "c1", which already exists below "p".
    command(*node, "addAnchor", json(R"({"name": "n", "children": [{"name": "m"}, {"name": "c1"}]})"));
  });
  EXPECT_EQ(duplicate.code, 500);
  EXPECT_EQ(duplicate.message, "The name for this anchor has already been used: c1");
  // The five are r1, p, c1, c2 and r2, as loaded.
  EXPECT_EQ(node->anchors().size(), 5u);
  EXPECT_FALSE(node->anchors().count("n"));
  EXPECT_FALSE(node->anchors().count("m"));
  for (const char* output : {"WorldFromnTransform", "mappedTexturem", "imageLineModeln_0", "DebugImagem_0"})
    EXPECT_FALSE(node->hasGetter(output)) << output;
  // The outputs of the existing anchor behave as before.
  EXPECT_TRUE(node->hasGetter("WorldFromc1Transform"));
  EXPECT_EQ(node->getAnchorParentName("c1"), "p");
  EXPECT_EQ(rootNames(*node), (std::vector<std::string>{"r1", "p", "r2"}));

  // A child description with its parent's name.
  EXPECT_THROW(command(*node, "addAnchor", json(R"({"name": "q", "children": [{"name": "q"}]})")), IssueException);
  // The name is new to the node and clashes within the description itself, so a check against the
  // existing anchors alone would not catch it.
  EXPECT_FALSE(node->anchors().count("q"));
  EXPECT_FALSE(node->hasGetter("WorldFromqTransform"));

  // A deprecated key in both places fails after the parent was stored.
  EXPECT_THROW(command(*node, "addAnchor",
                       json(R"({"name": "s", "children": [{"name": "t", "models": [], "parameters": {"models": []}}]})")),
               LoadingException);
  EXPECT_FALSE(node->anchors().count("s"));
  EXPECT_FALSE(node->anchors().count("t"));

  // A deprecated key in one place is accepted: the anchor is added, and the issue comes back as a
  // warning in the command's answer.
  const Json::Value added = command(*node, "addAnchor", json(R"({"name": "n", "models": [], "enabled": false})"));
  EXPECT_EQ(added["warnings"][0]["code"], 20);
  EXPECT_EQ(added["warnings"][0]["info"], "anchor.models-anchor.parametersmodels");
  // A new anchor without a parent goes to the end of the roots.
  EXPECT_EQ(rootNames(*node).back(), "n");
  EXPECT_EQ(command(*node, "anchorEnabled", json(R"({"anchorName": "n"})")), json(R"({"value": false})"));
}

TEST(MultiModelTracker, GeneralSectionRefusesAnchorSettingsAndBadShapes) {
  InitIssueList issues;
  auto node = loadNode(R"({"parameters": {"models": [], "modelURI": "project-dir:/x.obj", "anchors": null}})", &issues);
  // Two refused keys give one issue, and a null "anchors" loads as no anchors at all.
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 705);
  EXPECT_EQ(issues.issues()[0].getInfo(), "modelURI :: :: ");
  EXPECT_TRUE(node->getGeneralConfig().models.empty());
  EXPECT_TRUE(node->anchors().empty());

  // The shapes are a missing section, a section that is not an object, anchors that are not a
  // list, a name that is not text, anchor parameters given as a list and children given as a
  // number.
  for (const char* bad : {R"({})", R"({"parameters": 3})", R"({"parameters": {"anchors": {}}})",
                          R"({"parameters": {"anchors": [{"name": {}}]}})",
                          R"({"parameters": {"anchors": [{"name": "a", "parameters": []}]}})",
                          R"({"parameters": {"anchors": [{"name": "a", "children": 1}]}})"}) {
    // Each case gets its own node, so the empty anchor map shows what this failed load left
    // behind.
    MultiModelTracker_v1 fresh;
    EXPECT_THROW(fresh.load(json(bad)), Exception) << bad;
    EXPECT_TRUE(fresh.anchors().empty()) << bad;
  }
}

TEST(MultiModelTracker, EveryAnchorGetsItsOwnInitDataUri) {
  auto node = loadNode(R"({"parameters": {"initDataURI": "local-storage-dir:/init.binz", "anchors": [
      {"name": "engine"}, {"name": "own", "parameters": {"initDataURI": "cache-dir:/mine.binz"}}]}})");
  // An anchor without its own URI gets the general one with "_engine" put before the extension, so
  // init.binz becomes init_engine.binz. Anchors sharing one file would otherwise use the same init
  // data.
  EXPECT_EQ(node->getAnchor("engine").config.initDataURI, "local-storage-dir:/init_engine.binz");
  // A URI set on the anchor itself is taken unchanged.
  EXPECT_EQ(node->getAnchor("own").config.initDataURI, "cache-dir:/mine.binz");
  EXPECT_EQ(node->getGeneralConfig().initDataURI, "local-storage-dir:/init.binz");
}

TEST(MultiModelTracker, AttributesCombineAcrossAnchors) {
  auto node = loadNode(R"({"parameters": {"minInitQuality": 0.5, "anchors": [
      {"name": "a"}, {"name": "b", "parameters": {"minInitQuality": 0.4}}]}})");
  std::string value;
  ASSERT_TRUE(node->getAttribute("minInitQuality", &value));
  // "a" takes 0.5 from the general section and "b" overrides it with 0.4, so there is no common
  // text.
  EXPECT_EQ(value, "AMBIGUOUS");

  InitIssueList issues;
  // Setting on the node reaches both anchors, which ends the ambiguity, and updates the general
  // parameters too.
  EXPECT_TRUE(node->setAttribute("minInitQuality", "0.7", issues));
  ASSERT_TRUE(node->getAttribute("minInitQuality", &value));
  // Values are read back as text with six decimals, so "0.7" returns as "0.700000".
  EXPECT_EQ(value, "0.700000");
  EXPECT_DOUBLE_EQ(node->getGeneralConfig().minInitQuality, 0.7);

  {
    KRV::Testing::LogCapture log;
    // An unknown attribute is reported by the return value alone; nothing is logged.
    EXPECT_FALSE(node->getAttribute("noSuchAttribute", &value));
    EXPECT_FALSE(node->setAttribute("noSuchAttribute", "1", issues));
    EXPECT_TRUE(log.lines.empty());
  }

  // Without anchors the general parameters answer.
  auto empty = loadNode(R"({"parameters": {"minInitQuality": 0.25}})");
  ASSERT_TRUE(empty->getAttribute("minInitQuality", &value));
  EXPECT_EQ(value, "0.250000");
  EXPECT_TRUE(empty->setAttribute("minInitQuality", "0.3", issues));
  EXPECT_DOUBLE_EQ(empty->getGeneralConfig().minInitQuality, 0.3);
}

TEST(MultiModelTracker, AttributesAnchorByAnchor) {
  auto node = loadNode(R"({"parameters": {"anchors": [{"name": "a"}, {"name": "b"}]}})");
  KRV::Testing::LogCapture log;
  // The second entry lacks "anchor". It is logged and skipped, while the valid entry for "a" still
  // takes effect.
  const Json::Value answer = command(*node, "setAttributeSeparately", json(R"({"name": "minInitQuality",
      "values": [{"anchor": "a", "value": "0.9"}, {"value": "0.1"}]})"));
  EXPECT_EQ(answer, Json::Value());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("MultiModelTracker_v1::setAttribute: Entries of the value list must be of the form: "
                              "{\"anchor\": \"[ANCHOR_NAME]\", \"value\": \"[NEW_VALUE]\"} - got:\n "),
            std::string::npos)
      << log.lines[0];
  // "a" has the new value and "b" still has 0.55, which it holds without any setting. The
  // attribute key is "att" here but "name" in the setting command.
  EXPECT_EQ(command(*node, "getAttributeSeparately", json(R"({"att": "minInitQuality"})")),
            json(R"([{"anchor": "a", "value": "0.900000"}, {"anchor": "b", "value": "0.550000"}])"));
  // An attribute unknown to the anchors gives null, not an empty list.
  EXPECT_EQ(command(*node, "getAttributeSeparately", json(R"({"att": "noSuchAttribute"})")), Json::Value());

  // An empty value list and a missing one are refused alike.
  for (const char* param : {R"({"name": "minInitQuality", "values": []})", R"({"name": "minInitQuality"})"}) {
    const auto refused = thrown<CommandException>([&] { command(*node, "setAttributeSeparately", json(param)); });
    EXPECT_EQ(refused.code, 704);
    EXPECT_EQ(refused.info, "param.name :: minInitQuality :: MultiModelTracker");
  }
  // A well-formed entry with an unknown anchor name throws, unlike a malformed entry, which is
  // skipped.
  const auto unknown = thrown<IssueException>([&] {
    command(*node, "setAttributeSeparately",
            json(R"({"name": "minInitQuality", "values": [{"anchor": "zz", "value": "1"}]})"));
  });
  EXPECT_EQ(unknown.code, 501);

  const Json::Value nonDefault = command(*node, "getNonDefaultAttributes");
  // Just the changed value is listed: "a" shows 0.9, and "b", which has no changes, appears
  // without a "parameters" member.
  EXPECT_EQ(nonDefault["anchors"], json(R"([{"name": "a", "parameters": {"minInitQuality": 0.9}}, {"name": "b"}])"));
  auto empty = loadNode(R"({"parameters": {}})");
  // Without anchors the member is left out, not written as an empty list.
  EXPECT_FALSE(command(*empty, "getNonDefaultAttributes").isMember("anchors"));
}

TEST(MultiModelTracker, AnchorCommandsMapTheirFailures) {
  auto node = loadNode(R"({"parameters": {"anchors": [{"name": "a"}]}})");
  // An inner command the anchor does not know is reported with the node's name as info, while the
  // attribute failures below name the attribute and the anchor.
  const auto unknownCommand = thrown<CommandException>([&] {
    command(*node, "anchorCommand", json(R"({"anchorName": "a", "content": {"name": "noSuchCommand"}})"));
  });
  EXPECT_EQ(unknownCommand.code, 701);
  EXPECT_EQ(unknownCommand.info, "multi");

  const auto unsupported = thrown<CommandException>([&] {
    command(*node, "anchorCommand",
            json(R"({"anchorName": "a", "content": {"name": "getAttribute", "param": {"att": "nope"}}})"));
  });
  EXPECT_EQ(unsupported.code, 704);
  EXPECT_EQ(unsupported.info, "param.att :: nope :: a");

  // Out of range: the attribute name comes from the inner command.
  const auto outOfRange = thrown<CommandException>([&] {
    // 7 is a value the attribute refuses. It gives the same code and info layout as an unsupported
    // attribute.
    command(*node, "anchorCommand",
            json(R"({"anchorName": "a", "content": {"name": "setAttribute",
                     "param": {"att": "minInitQuality", "val": "7"}}})"));
  });
  EXPECT_EQ(outOfRange.code, 704);
  EXPECT_EQ(outOfRange.info, "param.att :: minInitQuality :: a");

  EXPECT_EQ(thrown<IssueException>([&] {
              command(*node, "anchorCommand", json(R"({"anchorName": "b", "content": {"name": "resetHard"}})"));
            }).code,
            501);

  // The binary command route forwards anchor commands too and must map their failures in the same
  // way.
  JsonAndBinaryDataCommandDescription binary;
  binary.name = "anchorCommand";
  binary.param = json(R"({"anchorName": "a", "content": {"name": "noSuchCommand"}})");
  EXPECT_EQ(thrown<CommandException>([&] { node->processJsonAndBinaryCommand(binary); }).info, "multi");
  binary.name = "loadAndCacheModels";
  // "uris" has to be a list; a single string is refused.
  binary.param = json(R"({"uris": "x"})");
  EXPECT_THROW(node->processJsonAndBinaryCommand(binary), ParameterException);
}

TEST(MultiModelTracker, InitPoseEnableAndDisableAddressTheRightAnchors) {
  auto node = loadNode(R"({"parameters": {"anchors": [{"name": "p", "children": [{"name": "c"}]}]}})");
  command(*node, "setInitPose", json(R"({"t": [1, 2, 3], "r": [0, 0, 0, 1]})"));
  // The pose goes to the root "p" and not to its child "c".
  ASSERT_TRUE(node->getAnchor("p").config.initPose.has_value());
  EXPECT_FALSE(node->getAnchor("c").config.initPose.has_value());
  // Without a parameter the command clears the pose instead of failing.
  EXPECT_EQ(command(*node, "setInitPose"), Json::Value());
  EXPECT_FALSE(node->getAnchor("p").config.initPose.has_value());

  command(*node, "disableAnchor", json(R"({"anchorName": "p"})"));
  EXPECT_FALSE(node->getAnchor("p").enabled);
  // Disabling changes the flag of the named anchor alone; the child keeps its own.
  EXPECT_TRUE(node->getAnchor("c").enabled);
  command(*node, "enableAnchor", json(R"({"anchorName": "p"})"));
  EXPECT_TRUE(node->getAnchor("p").enabled);
  // A disabled root: apply runs nothing of its subtree.
  command(*node, "disableAnchor", json(R"({"anchorName": "p"})"));
  // "c" is still enabled, but it is skipped together with its disabled parent. Having nothing to
  // run counts as success.
  EXPECT_TRUE(node->apply());
}

TEST(MultiModelTracker, PortsAndStateWithoutAnchors) {
  // Creates the node by its type name, as a pipeline description would, and checks the concrete
  // type behind the interface.
  std::unique_ptr<PipelineInterface> created = TypeFactory::createPipelineInterface("MultiModelTracker_v1");
  ASSERT_NE(dynamic_cast<MultiModelTracker_v1*>(created.get()), nullptr);
  EXPECT_EQ(created->getTemplateURIBase(), "tracking-pipelines:");
  // These outputs exist right after construction, before any configuration is loaded.
  for (const char* output : {"imageDisplay", "worldFromCameraTransform", "DebugImage", "extrinsicSlam"})
    EXPECT_TRUE(created->hasGetter(output)) << output;
  // The output is there but has no image to give yet.
  EXPECT_EQ(created->callGetter("DebugImage"), nullptr);

  auto node = loadNode(R"({"parameters": {}})");
  // Fed only by "image", the one camera is the world's reference camera: both
  // poses are a valid identity, so an anchor's pose composes with them.
  for (const EuclideanTransform& pose :
       {node->getPipelineData().cameraFromWorld, node->getPipelineData().cameras.at(0).cameraPose}) {
    EXPECT_TRUE(pose.isValid());
    EXPECT_TRUE(pose == EuclideanTransform::identity());
  }
  // A node without anchors has no work to do, and apply still succeeds.
  EXPECT_TRUE(node->apply());
  EXPECT_EQ(node->getTrackingStateJson()["_AutoInitSetupProgress"], 0.0);

  struct Case {
    const char* metric;
    double factor;
  };
  // The factor scales the incoming translation from metres to the configured metric: z = 3 stays 3
  // for "m" and becomes 3000 for "mm". Without a metric the node behaves as for "mm".
  for (const Case& c : {Case{R"({"parameters": {"metric": "m"}})", 1.0}, Case{R"({"parameters": {"metric": "mm"}})", 1000.0},
                        Case{R"({"parameters": {}})", 1000.0}}) {
    auto metricNode = loadNode(c.metric);
    ASSERT_TRUE(metricNode->callSetter(
        "extrinsicSlam", std::make_shared<ExtrinsicData>(ExtrinsicData::Vector3(1, 2, 3), ExtrinsicData::Quaternion())));
    EXPECT_DOUBLE_EQ(metricNode->getPipelineData().cameraFromWorld.getTranslation()[2], 3 * c.factor) << c.metric;
  }
  // Data of the wrong type is refused through the return value, not with an exception.
  EXPECT_FALSE(node->callSetter("extrinsicSlam", std::make_shared<Pipeline::MultiViewFrame>()));

  // Three views, then two: the line-model outputs of view 2 go, the display output stays empty.
  auto withAnchor = loadNode(R"({"parameters": {"anchors": [{"name": "a"}]}})");
  // The same frame object is resized and handed in again below. The outputs follow the number of
  // views at the time of the setter call.
  auto frame = std::make_shared<Pipeline::MultiViewFrame>();
  frame->views.resize(3);
  ASSERT_TRUE(withAnchor->callSetter("multiViewFrame", frame));
  // Three views are numbered 0 to 2, so the suffix "_2" belongs to the last one, for the node's
  // own outputs and for those of the anchor.
  for (const char* output : {"imageLineModel_2", "imageDisplay_2", "imageLineModela_2", "DebugImagea_2"})
    EXPECT_TRUE(withAnchor->hasGetter(output)) << output;
  frame->views.resize(2);
  ASSERT_TRUE(withAnchor->callSetter("multiViewFrame", frame));
  EXPECT_FALSE(withAnchor->hasGetter("imageLineModel_2"));
  EXPECT_FALSE(withAnchor->hasGetter("imageLineModela_2"));
  ASSERT_TRUE(withAnchor->hasGetter("imageDisplay_2"));
  EXPECT_EQ(withAnchor->callGetter("imageDisplay_2"), nullptr);
}

// Provides a scratch folder, reached through dir, for tests that need model files on disk.
class MultiModelTrackerModels : public KRV::Testing::ScratchFolderTest {
 protected:
  MultiModelTrackerModels() : ScratchFolderTest("kw_multi_model_") {}
};

TEST_F(MultiModelTrackerModels, AnchorsShareTheNodesModelCache) {
  KRV::Testing::TexturedBox::ModelFileOptions options;
  // The model is written with 1000 units per metre, which matches the metric "mm" of the node
  // below.
  options.unitsPerMetre = 1000;
  options.textureCell = 16;
  // The same URI is used by both anchors, the direct cache lookup and the load command, so all of
  // them ask for the same cache entry.
  const std::string uri = KRV::Testing::TexturedBox::writeModelFiles(dir, options);
  auto node = loadNode(R"({"parameters": {"metric": "mm", "anchors": [
      {"name": "a", "parameters": {"models": [{"name": "box", "uri": ")" + uri + R"("}]}},
      {"name": "b", "parameters": {"models": [{"name": "box", "uri": ")" + uri + R"("}]}}]}})");
  InitIssueList cacheIssues;
  // Taken before the load command, so that its first child can be compared with what the cache
  // returns afterwards. The list must not be empty, as child 0 is read there.
  const ARE::Model cached = node->getModelCache()->get(uri, cacheIssues);
  ASSERT_FALSE(cached.children.empty());

  JsonAndBinaryDataCommandDescription load;
  load.name = "loadAndCacheModels";
  load.param = json(R"({"uris": [")" + uri + R"("]})");
  JsonAndBinaryData answer = node->processJsonAndBinaryCommand(load);
  // The binary block is a raw array that the caller has to free. The JSON part and dataSize are
  // separate members and can still be read afterwards.
  delete[] answer.data;
  ASSERT_EQ(answer.json["models"].size(), 1u);
  EXPECT_TRUE(answer.json["models"][0].isMember("shape"));
  EXPECT_GT(answer.dataSize, 0u);
  // The cache loaded the file once for both anchors and the command.
  EXPECT_EQ(node->getModelCache()->get(uri, cacheIssues).children[0], cached.children[0]);
}
