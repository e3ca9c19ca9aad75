/*
 * Drives the process-wide application object through tracker creation, stepping, clearing, project
 * folders, calibration database URIs, plug-in loading and the device list. Two stub pipeline
 * nodes, registered with the type factory, let a minimal configuration give a pipeline that runs
 * without a camera. The tests share the application, the file system context, the log and the
 * capture device query, so each must undo what it installs there. A test that needs a known
 * starting point clears or resets the application first.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "ApplicationFramework/KRVAbstractMobileARApplication.h"
#include "ApplicationFramework/KRVCaptureDevices.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "Pipelines/KRVPipelineSetup.h"
#include "Base/KRVTypeFactory.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSRelativeURLScheme.h"

using namespace KRV;

namespace {

// A tracker stub whose second frame fails; everything it does not need returns empty or false.
class CountingTracker : public TrackerPipelineInterface {
 public:
  InitIssueList load(const Json::Value&) override { return {}; }
  bool apply() override {
    // The count rises before the test: the first call returns true, the second throws, and a third
    // would succeed again. The counter belongs to the instance, so a newly created tracker starts
    // over.
    if (++applied == 2) throw RuntimeException("frame failed");
    return true;
  }
  bool getAttribute(const std::string&, std::string*) const override { return false; }
  bool setAttribute(const std::string&, const std::string&, InitIssueList&) override { return false; }
  std::shared_ptr<Image> getImage() override { return nullptr; }
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override { return nullptr; }
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override { return nullptr; }
  int applied = 0;

 protected:
  Json::Value getTrackingStateJsonInternal() override { return Json::Value(); }
};

// Stands in for the camera node. The configuration below names no device, yet the pipeline
// contains this type, because it is registered under the name DeviceCamera_v1.
class AppCamera : public DevicePipelineInterface {
 public:
  InitIssueList load(const Json::Value&) override { return {}; }
  bool apply() override { return true; }
  bool getAttribute(const std::string&, std::string*) const override { return false; }
  bool setAttribute(const std::string&, const std::string&, InitIssueList&) override { return false; }
  std::shared_ptr<Image> getImage() override { return nullptr; }
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override { return nullptr; }
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override { return nullptr; }

 protected:
  Json::Value getTrackingStateJsonInternal() override { return Json::Value(); }
};

// Tests can run alone or in any order, so each one that creates a tracker calls this; the flag
// keeps the registration to once per process.
void registerNodes() {
  static std::once_flag once;
  std::call_once(once, [] {
    TypeFactory::registerType(makeTypeDescriptor<CountingTracker>("CountingTracker_v1", "PipelineInterface"));
    TypeFactory::registerType(makeTypeDescriptor<AppCamera>("DeviceCamera_v1", "PipelineInterface"));
  });
}

// The type and version together select the node: "countingTracker" with version 1 finds the
// registered CountingTracker_v1.
const std::string kConfig =
    R"({"type":"KorvelleTrackerConfig","version":1,"tracker":{"type":"countingTracker","version":1}})";

std::string projectBase() {
  auto scheme = std::dynamic_pointer_cast<VFS::RelativeURLScheme>(getVFSContext()->getScheme("project-dir"));
  return scheme ? scheme->getBaseURI().toString() : "<none>";
}

TEST(Application, StepClearAndFrameCounter) {
  registerNodes();
  AbstractApplication* app = AbstractApplication::the();
  app->clear();
  // Without a tracker a step returns false but still counts as a frame, so two steps give 2.
  EXPECT_FALSE(app->step());
  EXPECT_FALSE(app->step());
  EXPECT_EQ(app->getFrameCount(), 2);
  app->clear();
  EXPECT_EQ(app->getFrameCount(), 0);

  InitIssueList issues = app->createTracker("config.json", kConfig);
  EXPECT_TRUE(issues.empty());  // a clean configuration with the built-in database adds no warnings
  EXPECT_TRUE(issues.toJson().isNull());
  EXPECT_EQ(app->getTrackerType(), "CountingTracker");
  EXPECT_EQ(app->getDeviceType(), "DeviceCamera");
  EXPECT_TRUE(app->step());
  std::string log;
  // The listener holds a reference to the local string, so it has to be removed before this test
  // returns.
  Log::the().setListener([&](const char* text, int length) { log.append(text, static_cast<size_t>(length)); });
  EXPECT_FALSE(app->step());  // the tracker throws: logged, reported as false
  EXPECT_EQ(log, "ERROR: frame failed\n");
  log.clear();
  EXPECT_EQ(app->getPipelineInterface("nothing"), nullptr);
  // Position 0 makes this a prefix check; the reason that follows the last colon is left open.
  EXPECT_EQ(log.find("ERROR: AbstractApplication::getPipelineInterface: Could not get PipelineInterface nothing: "), 0u)
      << log;
  Log::the().removeListener();
  EXPECT_NE(app->getPipelineInterface("countingTracker_v1"), nullptr);
  EXPECT_EQ(app->getPipelineInterfaces().size(), 2u);
  // The failed step counts too: one good frame and one that threw make 2.
  EXPECT_EQ(app->getFrameCount(), 2);
  app->clear();
  EXPECT_EQ(app->getPipelineSetup(), nullptr);
  EXPECT_EQ(app->getPipelineInterface("countingTracker_v1"), nullptr);
  EXPECT_EQ(app->getTrackerType(), "");
}

TEST(Application, ProjectFolderOfTheConfiguration) {
  registerNodes();
  AbstractApplication* app = AbstractApplication::the();
  struct Case {
    std::string uri, base;
  };
  // The base is the folder of the configuration's URI, with the query cut off:
  // "file:/data/y/config.json?tracker.a=1" gives "file:/data/y". A bare file name gives "./".
  const Case cases[] = {{"config.json", "./"},
                        {"file:/data/x/config.json", "file:/data/x"},
                        {"tracking-devices:config.json", "tracking-devices:/"},  // the base in canonical URI form
                        {"file:/data/y/config.json?tracker.a=1", "file:/data/y"}};
  for (const auto& c : cases) {
    app->createTracker(c.uri, kConfig);
    EXPECT_EQ(projectBase(), c.base) << c.uri;
  }
  // A second load removes the first one's user schemes.
  app->createTracker("file:/a/c.json",
                     R"({"type":"KorvelleTrackerConfig","version":1,"schemes":{"models":"file:/m"}})");
  EXPECT_TRUE(getVFSContext()->hasScheme("models"));
  app->createTracker("file:/b/c.json", kConfig);
  EXPECT_FALSE(getVFSContext()->hasScheme("models"));
  app->clear();
  EXPECT_FALSE(getVFSContext()->hasScheme("project-dir"));
}

TEST(Application, CalibrationDatabasesAndPlugins) {
  AbstractApplication* app = AbstractApplication::the();
  EXPECT_TRUE(app->resetCameraCalibrationDB());
  EXPECT_TRUE(app->addCameraCalibrationDB("file:/x/db.json"));
  // Adding a URI that is already listed returns false. The reset that follows removes it, so that
  // later tests do not load it.
  EXPECT_FALSE(app->addCameraCalibrationDB("file:/x/db.json"));
  EXPECT_TRUE(app->resetCameraCalibrationDB());
  EXPECT_THROW(app->loadPlugin("../Evil"), PluginManager::Exception);
  EXPECT_THROW(app->loadPlugin("NotThere"), PluginManager::Exception);
}

TEST(Application, DeviceInfoCacheIsFilledOnceAndCopied) {
  AbstractApplication::the();  // made (and its cache first filled) before the fake list is installed
  int queries = 0;
  CaptureDeviceQuery query;
  // The camera name carries the query count, which shows whether an answer came from the cache
  // ("Cam 1" again) or from a new query ("Cam 2"). The lambda refers to the local counter, so the
  // query must be replaced before the test ends.
  query.devices = [&] {
    ++queries;
    return std::vector<CaptureDeviceDescription>{{"Cam " + std::to_string(queries), "/dev/video0", {}, true}};
  };
  setCaptureDeviceQuery(query);
  auto* app = dynamic_cast<AbstractMobileARApplication*>(AbstractApplication::the());
  ASSERT_NE(app, nullptr);
  app->resetDeviceInfo();
  DeviceInfo first = app->getDeviceInfo();
  DeviceInfo again = app->getDeviceInfo();
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(again.availableCameras.at(0).cameraName, "Cam 1");
  app->resetDeviceInfo();
  EXPECT_EQ(app->getDeviceInfo().availableCameras.at(0).cameraName, "Cam 2");
  // The fake goes first, then the cache; the cache would otherwise keep listing "Cam 2".
  setCaptureDeviceQuery({});
  app->resetDeviceInfo();
}

}  // namespace
