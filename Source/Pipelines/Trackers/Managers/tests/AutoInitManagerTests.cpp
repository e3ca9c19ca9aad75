// The auto-init manager's states, progress, cache file and background
// learning, on workspaces whose poses are not valid: every view renders empty
// without a graphics device, so a run is quick per pose and learns no
// template, and a long run is as long as its pose list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "FileIO/KRVBinarySerializerUtils.h"
#include "Managers/KRVAutoInitManager.h"
#include "TestSupport/KRVTestScratchFolder.h"

namespace KRV {
namespace {

std::vector<WorkSpace::Definition> invalidPoses(std::size_t count) {
  std::vector<WorkSpace::Definition> definitions(1);
  definitions[0].fieldOfView = 1.0;
  EuclideanTransform pose(OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.5), OXM::Math::QuaternionT<double>(), false);
  for (std::size_t i = 0; i < count; ++i) {
    pose.setTranslation(OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.5 + 1e-4 * double(i)));
    definitions[0].poses.push_back(pose);
  }
  return definitions;
}

void waitWhilePreparing(const AutoInitManager& manager) {
  while (manager.getState() == AutoInitManager::PREPARING) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class AutoInitManagerTest : public Testing::ScratchFolderTest {
 protected:
  AutoInitManagerTest() : ScratchFolderTest("kw-autoinit-manager") {}
  AutoInitManager::Configuration configuration(bool synchronous, bool cache) const {
    AutoInitManager::Configuration c;
    c.learnSynchronously = synchronous;
    c.cacheResults = cache;
    c.cacheDir = "file:" + (dir / "cache").string() + "/";
    return c;
  }
  std::shared_ptr<const ModelMap> models = std::make_shared<const ModelMap>();
};

TEST_F(AutoInitManagerTest, NothingHappensWithoutDefinitionsOrPoses) {
  AutoInitManager manager(models, configuration(true, true));
  EXPECT_EQ(manager.getState(), AutoInitManager::INACTIVE);
  EXPECT_EQ(manager.getProgress(), 0.0);
  EXPECT_EQ(manager.getTemplateRatio(), -1.0);
  EXPECT_EQ(manager.getTrackerValue(), -1.0);
  ASSERT_TRUE(manager.getAutoInitTracker());

  manager.learn({});
  manager.learn(invalidPoses(0));
  EXPECT_EQ(manager.getState(), AutoInitManager::INACTIVE);
  const std::string log = logText();
  EXPECT_NE(log.find("Workspace Definitions empty\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Could not create any valid pose from WorkSpaceDefinition\n"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(dir / "cache"));
}

TEST_F(AutoInitManagerTest, SynchronousLearningWritesTheCacheThatASecondManagerLoads) {
  const auto definitions = invalidPoses(20);
  AutoInitManager first(models, configuration(true, true));
  const std::string name = first.getCacheFileName(definitions);
  ASSERT_EQ(name.rfind("file:" + (dir / "cache" / "initData_").string(), 0), 0u) << name;
  Log::the().setLogLevel(LOG_DEBUG);
  first.learn(definitions);
  Log::the().setLogLevel(LOG_WARNING);
  // Not through PREPARING: the call returns with the result.
  EXPECT_EQ(first.getState(), AutoInitManager::READY);
  EXPECT_EQ(first.getProgress(), 1.0);
  EXPECT_EQ(first.getTemplateRatio(), 0.0);
  ASSERT_TRUE(first.getAutoInitTracker()->getTemplateContainer());
  EXPECT_NE(logText().find("Did not find cache: " + name), std::string::npos);
  ASSERT_TRUE(std::filesystem::exists(name.substr(5)));

  // A background manager with the same inputs is ready at once from the file.
  AutoInitManager second(models, configuration(false, true));
  second.learn(definitions);
  EXPECT_EQ(second.getState(), AutoInitManager::READY);
  EXPECT_EQ(second.getProgress(), 1.0);
  EXPECT_EQ(second.getTemplateRatio(), 0.0);
  EXPECT_TRUE(second.getAutoInitTracker()->getTemplateContainer());

  // Without cacheResults the name is empty and nothing is read or written.
  std::filesystem::remove_all(dir / "cache");
  AutoInitManager uncached(models, configuration(true, false));
  EXPECT_EQ(uncached.getCacheFileName(definitions), "");
  uncached.learn(definitions);
  EXPECT_EQ(uncached.getState(), AutoInitManager::READY);
  EXPECT_FALSE(std::filesystem::exists(dir / "cache"));
}

TEST_F(AutoInitManagerTest, DamagedOrUnwritableCacheFilesLeadToLearning) {
  const auto definitions = invalidPoses(5);
  AutoInitManager manager(models, configuration(true, true));
  const std::string name = manager.getCacheFileName(definitions);
  std::filesystem::create_directories(dir / "cache");
  std::ofstream(name.substr(5)) << "not a container";
  manager.learn(definitions);
  EXPECT_EQ(manager.getState(), AutoInitManager::READY);
  EXPECT_NE(logText().find("ERROR: BinarySerializerUtils::read(" + name + ")"), std::string::npos) << logText();
  // The learned container replaced the damaged file.
  EXPECT_TRUE(BinarySerializerUtils::read<DOTTemplateContainer>(name));

  // A cache folder that is a file: the write fails, the result is used all the same.
  std::ofstream(dir / "blocked") << "x";
  AutoInitManager::Configuration blocked = configuration(true, true);
  blocked.cacheDir = "file:" + (dir / "blocked").string() + "/";
  AutoInitManager unwritable(models, blocked);
  unwritable.learn(definitions);
  EXPECT_EQ(unwritable.getState(), AutoInitManager::READY);
  EXPECT_TRUE(unwritable.getAutoInitTracker()->getTemplateContainer());
  EXPECT_NE(logText().find("ERROR: AutoInitManager:: Problem caching learned data into file: "), std::string::npos)
      << logText();
}

TEST_F(AutoInitManagerTest, BackgroundLearningPreparesThenIsReady) {
  AutoInitManager manager(models, configuration(false, false));
  manager.learn(invalidPoses(100));
  EXPECT_EQ(manager.getState(), AutoInitManager::PREPARING);
  double last = 0.0;
  while (manager.getState() == AutoInitManager::PREPARING) {
    const double progress = manager.getProgress();
    EXPECT_GE(progress, 0.0);
    EXPECT_LE(progress, 1.0);
    last = std::max(last, progress);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(last, 0.0);
  EXPECT_EQ(manager.getState(), AutoInitManager::READY);
  EXPECT_EQ(manager.getProgress(), 1.0);

  manager.reset();
  EXPECT_EQ(manager.getState(), AutoInitManager::INACTIVE);
  EXPECT_EQ(manager.getProgress(), 0.0);
  EXPECT_EQ(manager.getTemplateRatio(), -1.0);
  EXPECT_FALSE(manager.getAutoInitTracker()->getTemplateContainer());
}

// Runs of a million poses would take far longer than the test's time limit:
// they end early only when cancelled.
TEST_F(AutoInitManagerTest, NewLearnResetAndDestructionCancelARunningLearning) {
  const auto endless = invalidPoses(1000000);
  auto waitForProgress = [](const AutoInitManager& m) {
    while (m.getProgress() <= 0.0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  {
    AutoInitManager manager(models, configuration(false, false));
    manager.learn(endless);
    waitForProgress(manager);
    // The new call cancels and waits for the running one, then starts its own.
    manager.learn(invalidPoses(10));
    waitWhilePreparing(manager);
    EXPECT_EQ(manager.getState(), AutoInitManager::READY);
    EXPECT_DOUBLE_EQ(manager.getTemplateRatio(), 0.0);

    manager.learn(endless);
    waitForProgress(manager);
    manager.reset();
    EXPECT_EQ(manager.getState(), AutoInitManager::INACTIVE);
    EXPECT_FALSE(manager.getAutoInitTracker()->getTemplateContainer());

    manager.learn(endless);
    manager.stop();
    // A cancelled run learns nothing.
    EXPECT_EQ(manager.getState(), AutoInitManager::INACTIVE);
    EXPECT_EQ(manager.getTemplateRatio(), -1.0);

    manager.learn(endless);
    waitForProgress(manager);
  }  // the destructor cancels and waits

  // Two managers learn one after the other; the waiting one can be cancelled
  // before its run has begun.
  AutoInitManager a(models, configuration(false, false));
  AutoInitManager b(models, configuration(false, false));
  a.learn(endless);
  waitForProgress(a);
  b.learn(endless);
  EXPECT_EQ(b.getState(), AutoInitManager::PREPARING);
  EXPECT_EQ(b.getProgress(), 0.0);
  std::thread stopper([&] { b.stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  a.stop();
  stopper.join();
  EXPECT_EQ(b.getState(), AutoInitManager::INACTIVE);
}

}  // namespace
}  // namespace KRV
