/*
 * Drives a pipeline setup with small test nodes: devices and trackers are added, connected by a
 * graph object or by autoConnect, and then run through init and apply. The nodes write what
 * happens to them into a shared journal, and the tests compare it with the expected order. Nodes
 * have to be added before the graph is loaded, because edges refer to them by name. The last tests
 * leave the setup aside and check single nodes: template URI, type factory, JSON commands, device
 * info and attributes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <json/reader.h>

#include "DataBases/KRVDataBase.h"
#include "Base/KRVException.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "DataBases/KRVJsonUtils.h"
#include "Base/KRVLog.h"
#include "Pipelines/KRVPipelineSetup.h"
#include "Base/KRVTypeDescriptor.h"
#include "Base/KRVTypeFactory.h"

using namespace KRV;

namespace {

class Payload : public DataBase {};

// apply can run nodes on worker threads, so writes to the journal are locked. The tests read it
// without the lock, once init or apply is over.
std::mutex journalMutex;
std::vector<std::string> journal;
void record(const std::string& text) {
  std::lock_guard<std::mutex> lock(journalMutex);
  journal.push_back(text);
}

// A node with configurable ports; records init/apply and what its inputs receive.
template <typename BaseInterface>
class SetupTestNode : public BaseInterface {
 public:
  // The port lambdas capture this, so a node must not be copied or moved once built: the ports of
  // the copy would still work on the old node.
  SetupTestNode(const std::string& name, std::vector<std::string> outputs, std::vector<std::string> inputs) {
    this->setName(name);
    for (const std::string& port : outputs)
      this->addGetter(port, [this] { return std::shared_ptr<DataBase>(value); });
    for (const std::string& port : inputs)
      this->addSetter(port, [this, port](std::shared_ptr<DataBase> v) {
        record("set " + this->getName() + "." + port);
        received = v;
        return true;
      });
  }
  InitIssueList load(const Json::Value&) override { return {}; }
  bool init() override {
    record("init " + this->getName());
    return initResult;
  }
  bool apply() override {
    record("apply " + this->getName());
    return applyResult;
  }
  bool getAttribute(const std::string& name, std::string* value) const override {
    return BaseInterface::getAttribute(name, value);
  }
  // Forwards to the base given as template argument, so devices keep their own attributes while
  // TrackerBase answers false.
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override {
    return BaseInterface::setAttribute(name, value, issues);
  }
  std::shared_ptr<Image> getImage() override { return nullptr; }
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override { return nullptr; }
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override { return nullptr; }
  Json::Value getTrackingStateJsonInternal() override { return Json::Value("state"); }

  std::shared_ptr<Payload> value = std::make_shared<Payload>();
  std::shared_ptr<DataBase> received;
  bool initResult = true;
  bool applyResult = true;
};

// Trackers have pure attribute operations; these answer false.
class TrackerBase : public TrackerPipelineInterface {
 public:
  bool getAttribute(const std::string&, std::string*) const override { return false; }
  bool setAttribute(const std::string&, const std::string&, InitIssueList&) override { return false; }
};
using Tracker = SetupTestNode<TrackerBase>;
using Device = SetupTestNode<DevicePipelineInterface>;

class MultiMarkerSLAM_v1 : public Tracker {
 public:
  MultiMarkerSLAM_v1() : Tracker("slam", {}, {}) {}
};
class X : public Tracker {
 public:
  X() : Tracker("x", {}, {}) {}
};

// A parse error fails the test through EXPECT_TRUE but does not stop it; the value is returned
// even then.
Json::Value parseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors;
  return value;
}

struct SetupFixture : ::testing::Test {
  // The journal is global and would otherwise carry entries over from the previous test.
  void SetUp() override { journal.clear(); }
  std::shared_ptr<Device> camera = std::make_shared<Device>("camera", std::vector<std::string>{"image"},
                                                            std::vector<std::string>{});
  std::shared_ptr<Tracker> tracker = std::make_shared<Tracker>("tracker", std::vector<std::string>{"pose"},
                                                               std::vector<std::string>{"image"});
  // Turns the graph order into names: the outer list holds the levels in running order, the inner
  // one the nodes of a level.
  static std::vector<std::vector<std::string>> levels(const PipelineSetup& setup) {
    std::vector<std::vector<std::string>> result;
    for (const auto& level : setup.getGraph().getOrder()) {
      result.emplace_back();
      for (const auto& node : level) result.back().push_back(node->getName());
    }
    return result;
  }
};

TEST_F(SetupFixture, GraphObjectConnectsAndOrders) {
  PipelineSetup setup;
  setup.addDevice(camera);
  setup.addTracker(tracker);
  EXPECT_TRUE(setup.isValid());
  // The key names the receiving input, the value the output that feeds it. A single trailing dot
  // is tolerated, while the empty middle part in "camera..image" is an error in the next test.
  setup.loadGraph(parseJson(R"({"tracker.image": "camera.image."})"));
  EXPECT_EQ(levels(setup), (std::vector<std::vector<std::string>>{{"camera"}, {"tracker"}}));
  setup.init();
  setup.apply();
  EXPECT_EQ(tracker->received, camera->value);
  // Outputs are passed on during init as well as apply, after the source has run and just before
  // the receiver does, so tracker.image is set twice.
  EXPECT_EQ(journal, (std::vector<std::string>{"init camera", "set tracker.image", "init tracker", "apply camera",
                                               "set tracker.image", "apply tracker"}));
}

TEST_F(SetupFixture, GraphObjectErrors) {
  PipelineSetup setup;
  setup.addDevice(camera);
  setup.addTracker(tracker);
  // Codes: 402 for a malformed key or value, 401 for an unknown node, 404 for an unknown output,
  // 403 for an unknown input. The source side is checked first: with both nodes unknown the error
  // names ghost, and with both ports unknown it is 404. deviceInfo is listed although the test
  // gives the camera just image, because the device adds that port itself.
  struct Case {
    const char* graph;
    int code;
    const char* info;
  } cases[] = {
      {R"({"tracker": "camera.image"})", 402, "tracker"},
      {R"({"a.b.c": "camera.image"})", 402, "a.b.c"},
      {R"({"tracker.image": true})", 402, "true"},
      {R"({"tracker.image": "camera..image"})", 402, "camera..image"},
      {R"({"tracker.image": "nobody.image"})", 401, "nobody"},
      {R"({"nobody.image": "ghost.image"})", 401, "ghost"},
      {R"({"tracker.image": "camera.nope"})", 404, "camera :: nope :: deviceInfo,image"},
      {R"({"tracker.nope": "camera.nope"})", 404, "camera :: nope :: deviceInfo,image"},
      {R"({"tracker.nope": "camera.image"})", 403, "tracker :: nope :: image"},
      {R"({"tracker.image": "tracker.pose", "camera.x": "camera.image"})", 403, "camera :: x :: "},
  };
  for (const Case& c : cases) {
    try {
      // One setup serves all cases, so a failed load must not spoil the next one.
      setup.loadGraph(parseJson(c.graph));
      ADD_FAILURE() << c.graph;
    } catch (const IssueException& e) {
      EXPECT_EQ(e.code, c.code) << c.graph;
      EXPECT_EQ(e.info, c.info) << c.graph;
    }
  }
}

TEST_F(SetupFixture, EmptyGraphObjectLeavesEveryNodeAlone) {
  PipelineSetup setup;
  setup.addDevice(camera);
  setup.addTracker(tracker);
  setup.loadGraph(parseJson("{}"));
  EXPECT_EQ(levels(setup), (std::vector<std::vector<std::string>>{{"camera", "tracker"}}));
}

TEST_F(SetupFixture, AutoConnectAndLookups) {
  PipelineSetup setup;
  // t2 is added before t1 so that the sorting by name checked below cannot come from the order of
  // insertion.
  auto t2 = std::make_shared<Tracker>("t2", std::vector<std::string>{}, std::vector<std::string>{"image", "deviceInfo"});
  auto t1 = std::make_shared<Tracker>("t1", std::vector<std::string>{}, std::vector<std::string>{"image"});
  setup.addDevice(camera);
  setup.addTracker(t2);
  setup.addTracker(t1);
  setup.autoConnect();
  // Edges are grouped by source node; the camera is the one source.
  ASSERT_EQ(setup.getGraph().getEdges().size(), 1u);
  const auto& edges = setup.getGraph().getEdges().begin()->second;
  ASSERT_EQ(edges.size(), 3u);  // image to t1 and t2, then deviceInfo to t2
  EXPECT_EQ(edges.front().outputName, "image");
  EXPECT_EQ(edges.back().outputName, "deviceInfo");

  const auto nodes = setup.getPipelineInterfaces();
  ASSERT_EQ(nodes.size(), 3u);
  // Trackers come first, sorted by name, then the devices: plain sorting would have put camera in
  // front.
  EXPECT_EQ(nodes[0]->getName(), "t1");
  EXPECT_EQ(nodes[1]->getName(), "t2");
  EXPECT_EQ(nodes[2]->getName(), "camera");

  // A tracker named like a device is accepted; lookups return the device.
  auto twin = std::make_shared<Tracker>("camera", std::vector<std::string>{}, std::vector<std::string>{});
  setup.addTracker(twin);
  EXPECT_EQ(setup.getPipelineInterface("camera"), camera);
  try {
    setup.addTracker(std::make_shared<Tracker>("t1", std::vector<std::string>{}, std::vector<std::string>{}));
    FAIL();
  } catch (const GraphExceptions::DuplicateTrackerNameException& e) {
    EXPECT_EQ(e.code, 408);
  }
  // The refused namesake has not replaced the first t1.
  EXPECT_EQ(setup.getPipelineInterface("t1"), t1);
  EXPECT_THROW(setup.addDevice(camera), GraphExceptions::DuplicateDeviceNameException);

  PipelineSetup noTrackers;
  noTrackers.addDevice(camera);
  noTrackers.autoConnect();
  EXPECT_TRUE(noTrackers.getGraph().getEdges().empty());

  setup.clear();
  EXPECT_THROW(setup.getPipelineInterface("t1"), GraphExceptions::NodeNotFoundException);
  PipelineSetup().clear();
}

TEST_F(SetupFixture, DisabledNodesAndFailingNodes) {
  for (auto type : {Threading::SingleThreaded, Threading::MultiThreaded}) {
    // SetUp runs once per test, not per loop pass, hence the clearing by hand; the nodes are
    // rebuilt too because the pass changes their flags.
    journal.clear();
    auto cam = std::make_shared<Device>("camera", std::vector<std::string>{"image"}, std::vector<std::string>{});
    auto other = std::make_shared<Device>("other", std::vector<std::string>{}, std::vector<std::string>{});
    auto trk = std::make_shared<Tracker>("tracker", std::vector<std::string>{}, std::vector<std::string>{"image"});
    PipelineSetup setup;
    setup.setThreadPoolType(type);
    setup.addDevice(cam);
    setup.addDevice(other);
    setup.addTracker(trk);
    setup.autoConnect();
    cam->setEnabled(false);
    setup.init();  // disabled nodes are initialised too
    journal.clear();
    setup.apply();
    // The disabled camera does not run, but its output is still propagated.
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (std::vector<std::string>{"apply other", "apply tracker", "set tracker.image"}));

    cam->setEnabled(true);
    cam->applyResult = false;
    journal.clear();
    try {
      setup.apply();
      FAIL();
    } catch (const GraphExceptions::UnsuccessfulApply& e) {
      EXPECT_STREQ(e.what(), "GraphExceptions::UnsuccessfulApply: camera");
    }
    // The failure in the first level stops the run before the tracker's level.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "apply tracker"), 0);
    // init has its own flag and exception; applyResult, still false for the camera, plays no part
    // in it.
    trk->initResult = false;
    EXPECT_THROW(setup.init(), GraphExceptions::UnsuccessfulInit);
  }
}

TEST(PipelineInterface, TemplateUriAndState) {
  TypeFactory::registerType(makeTypeDescriptor<MultiMarkerSLAM_v1>("MultiMarkerSLAM_v1", "PipelineInterface"));
  TypeFactory::registerType(makeTypeDescriptor<X>("X", "PipelineInterface"));
  MultiMarkerSLAM_v1 slam;
  // The folder keeps the full type name, the file name drops the _v1 suffix; X has no suffix and
  // so uses the same text twice.
  EXPECT_EQ(slam.getTemplateURI(), "tracking-pipelines:MultiMarkerSLAM_v1/MultiMarkerSLAM.kwt");
  EXPECT_EQ(slam.getBaseTypeName(), "MultiMarkerSLAM");
  X x;
  EXPECT_EQ(x.getTemplateURI(), "tracking-pipelines:X/X.kwt");
  EXPECT_EQ(slam.getCategory(), "PipelineInterface");
  EXPECT_STREQ(CategoryTraits::getCategory<PipelineInterface>(), "PipelineInterface");

  EXPECT_EQ(slam.getTrackingStateJson(), Json::Value("state"));
  slam.setEnabled(false);
  // A disabled node reports null, although the internal function would still return "state".
  EXPECT_TRUE(slam.getTrackingStateJson().isNull());
  EXPECT_EQ(trackingStateToString(0), "tracked");
  EXPECT_EQ(trackingStateToString(1), "critical");
  EXPECT_EQ(trackingStateToString(2), "lost");
  EXPECT_EQ(trackingStateToString(-1), "lost");
  EXPECT_FALSE(slam.readInitData("x"));
  EXPECT_FALSE(slam.writeInitData("x"));
  EXPECT_FALSE(slam.resetInitData());

  const auto& keys = Pipeline::AutoConnect::allKeys();
  ASSERT_EQ(keys.size(), 8u);
  EXPECT_EQ(keys.front(), "image");
  EXPECT_EQ(keys.back(), "deviceInfo");
  EXPECT_EQ(Pipeline::OutputKeys::debugImage, "DebugImage");

  // Finds MultiMarkerSLAM_v1: the first letter is made upper case and _v with the version is
  // appended.
  auto created = TypeFactory::createTracker("multiMarkerSLAM", 1);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->getName(), "slam");
  try {
    // An empty name has no first letter to change; just the suffix _v2 is left to look up.
    TypeFactory::createTracker("", 2);
    FAIL();
  } catch (const RuntimeException& e) {
    EXPECT_STREQ(e.what(), "Unknown typename '_v2' of category 'PipelineInterface'");
  }
}

TEST(PipelineInterface, Commands) {
  Tracker node("n", {}, {});
  JsonCommandDescription off;
  off.name = "setEnabled";
  off.param = Json::Value(false);
  EXPECT_TRUE(node.processJsonCommand(off).isNull());
  EXPECT_FALSE(node.isEnabled());
  JsonCommandDescription number;
  number.name = "setEnabled";
  // The number 1 is not accepted as a boolean; the attribute text "1" in the device test below is.
  number.param = Json::Value(1);
  node.setEnabled(true);
  EXPECT_THROW(node.processJsonCommand(number), JsonUtils::JsonParsingWrongType);
  EXPECT_TRUE(node.isEnabled());
  JsonCommandDescription other;
  other.name = "doSomething";
  try {
    node.processJsonCommand(other);
    FAIL();
  } catch (const CommandNotSupported& e) {
    EXPECT_EQ(e.code, 701);
    EXPECT_EQ(e.info, "n");
  }
  EXPECT_THROW(node.processJsonAndBinaryCommand(JsonAndBinaryDataCommandDescription()), CommandNotSupported);
}

class InfoDevice : public Device {
 public:
  InfoDevice() : Device("cam", {}, {}) {}
  // Hands over a local object, while the test later finds the texts in the object getDeviceInfo
  // gave out before: the contents are replaced, not the pointer.
  void learn(const std::string& id, const std::string& name) {
    Pipeline::DeviceInfo info;
    info.deviceID = id;
    info.cameraName = name;
    setDeviceInfo(info);
  }
};

TEST(PipelineInterface, DeviceAttributesAndInfo) {
  InfoDevice device;
  auto info = device.getDeviceInfo();
  EXPECT_EQ(info->deviceID, "Unknown");
  EXPECT_EQ(info->cameraName, "unknown camera name");
  EXPECT_EQ(device.callGetter("deviceInfo"), info);
  device.learn("cam1", "Front");  // the same object shows the new texts
  EXPECT_EQ(info->deviceID, "cam1");
  EXPECT_EQ(info->cameraName, "Front");
  EXPECT_EQ(device.getDeviceInfo(), info);

  std::string value;
  EXPECT_TRUE(device.getAttribute("fieldOfView", &value));
  EXPECT_EQ(value, "wide");
  InitIssueList issues;
  // The true result means that the name is known; that "narrow" is not supported shows up in the
  // issue list alone.
  EXPECT_TRUE(device.setAttribute("fieldOfView", "narrow", issues));
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 705);
  EXPECT_EQ(issues.issues()[0].getInfo(), "fieldOfView :: wide :: DeviceCamera");
  EXPECT_EQ(issues.issues()[0].getMessage(),
            "Other values for fieldOfView are only supported on HoloLens with device type `camera`");

  EXPECT_TRUE(device.setAttribute("imageSource.enabled", "false", issues));
  EXPECT_TRUE(device.getAttribute("imageSource.enabled", &value));
  EXPECT_EQ(value, "false");
  EXPECT_TRUE(device.setAttribute("imageSource.enabled", "1", issues));
  EXPECT_TRUE(device.isEnabled());
  // A text that cannot be parsed throws and leaves the flag as it was, so the device is still
  // enabled afterwards.
  EXPECT_ANY_THROW(device.setAttribute("imageSource.enabled", "", issues));
  EXPECT_ANY_THROW(device.setAttribute("imageSource.enabled", "{not json", issues));
  EXPECT_TRUE(device.isEnabled());
  EXPECT_FALSE(device.setAttribute("unknown", "x", issues));
  EXPECT_FALSE(device.getAttribute("unknown", &value));
}

}  // namespace
