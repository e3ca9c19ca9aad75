/*
 * Checks how PluginManager finds, accepts and refuses plug-in libraries, using the library files
 * in the folder compiled in as KW_TEST_PLUGIN_DIR. Each test makes its own manager, but registered
 * types, camera providers and the log listener are reached through static calls and so are shared
 * by the whole process. A load is therefore judged from two sides: by isLoaded on the manager, and
 * by whether the plug-in's camera or video type can be reached through those shared registries.
 * Refusals are recognised by their exception text, or by the log when a whole folder is loaded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "ApplicationFramework/KRVCameraInfoProvider.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Base/KRVLog.h"
#include "ApplicationFramework/KRVPluginManager.h"
#include "Base/KRVTypeFactory.h"
#include "ApplicationFramework/KRVVideoBase.h"

using namespace KRV;

namespace {

const std::string kDir = KW_TEST_PLUGIN_DIR;

// Asks the shared provider registry instead of the manager, so the answer shows whether the
// plug-in's own registration took effect.
bool hasCamera(const std::string& id) {
  for (const auto& c : CameraInfoProvider::gatherAll("probe"))
    if (c.deviceID == id) return true;
  return false;
}

// Catches PluginManager::Exception and nothing else, so an unrelated exception escapes and fails
// the calling test. The fallback text makes a missing exception show up as a readable mismatch in
// EXPECT_EQ.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const PluginManager::Exception& e) {
    return e.what();
  }
  return "<no exception>";
}

TEST(PluginManager, LoadsMatchingPluginAndItsTypes) {
  // Another thread creates objects while the plug-in registers its types.
  std::atomic<bool> stop{false};
  std::thread creator([&] {
    while (!stop.load()) {
      try {
        // While VideoKQTest is not registered yet, this call may throw RuntimeException, which is
        // swallowed. Another exception type would leave the thread function and terminate the
        // process.
        TypeFactory::create("VideoBase", "VideoKQTest");
      } catch (const RuntimeException&) {
      }
    }
  });
  PluginManager manager;
  manager.loadPluginByName("Test", kDir + "/");
  stop = true;
  // The join comes before the assertions because ASSERT_NE returns from the test on failure, and
  // destroying a joinable std::thread calls std::terminate.
  creator.join();
  EXPECT_TRUE(manager.isLoaded("Test"));
  EXPECT_TRUE(hasCamera("Test_Camera"));
  auto source = VideoBase::create("VideoKQTest");
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->getCategory(), "VideoBase");
  // A second load of the same name does nothing.
  manager.loadPlugin(kDir + "/libKQTest.so");
  EXPECT_TRUE(manager.isLoaded("Test"));
}

TEST(PluginManager, DebugVariantNameDropsTheD) {
  PluginManager manager;
  // The name comes from the file name without libKQ, the extension and a final D: libKQSecondD.so
  // gives Second. Both variants thus share one entry.
  manager.loadPlugin(kDir + "/libKQSecondD.so");
  EXPECT_TRUE(manager.isLoaded("Second"));
  EXPECT_FALSE(manager.isLoaded("SecondD"));
  // The release variant is then skipped, even though no such file exists.
  manager.loadPlugin(kDir + "/libKQSecond.so");
}

TEST(PluginManager, RejectsOtherBuildsAndBadNames) {
  PluginManager manager;
  EXPECT_EQ(messageOf([&] { manager.loadPlugin(kDir + "/libKQTestBadHash.so"); }),
            "Version of kwSDK and TestBadHash are not compatible.");
  EXPECT_FALSE(manager.isLoaded("TestBadHash"));
  // The rejected library was unloaded again: its provider is gone.
  EXPECT_FALSE(hasCamera("BadHash_Camera"));
  // For a type that is not registered the result converts to false; no exception is expected.
  EXPECT_FALSE(VideoBase::create("VideoKQBadHash"));

  EXPECT_EQ(messageOf([&] { manager.loadPlugin(kDir + "/libKQNoRegister.so"); }),
            "Plugin NoRegister does not export registerAllTypes.");
  EXPECT_FALSE(manager.isLoaded("NoRegister"));

  struct Case {
    std::string path, message;
  };
  // A missing lib prefix, a wrong extension and a bare prefix. None of these paths needs to exist,
  // because the name is checked before the library is opened. The message holds the last path
  // component alone: /x/KQFoo.so is reported as KQFoo.so.
  const Case cases[] = {
      {"/x/KQFoo.so", "KQFoo.so is no valid plugin filename of structure 'libKQ***.so'"},
      {"/x/libKQFoo.dylib", "libKQFoo.dylib is no valid plugin filename of structure 'libKQ***.so'"},
      {"libKQ", "libKQ is no valid plugin filename of structure 'libKQ***.so'"},
  };
  for (const auto& c : cases) EXPECT_EQ(messageOf([&] { manager.loadPlugin(c.path); }), c.message);

  std::string missing = messageOf([&] { manager.loadPlugin(kDir + "/libKQMissing.so"); });
  // Searching backwards from position 0 can match at the very start or not at all, so a result of
  // 0 means "starts with". The text after the colon is left open.
  EXPECT_EQ(missing.rfind("Cannot open " + kDir + "/libKQMissing.so: ", 0), 0u) << missing;

  for (const std::string name : {"../Test", "sub/Test", "sub\\Test", "..", ""})
    EXPECT_EQ(messageOf([&] { manager.loadPluginByName(name, kDir); }), name + " is no valid plugin name");
}

TEST(PluginManager, LoadAllLogsBadFilesAndLoadsGoodOnes) {
  std::string log;
  std::mutex mutex;
  // The listener refers to the local string and mutex, so it has to be removed before they go out
  // of scope.
  Log::the().setListener([&](const char* text, int length) {
    std::lock_guard<std::mutex> lock(mutex);
    log.append(text, static_cast<size_t>(length));
  });
  PluginManager manager;
  manager.loadAllPluginsInFolder(kDir);
  Log::the().removeListener();
  EXPECT_TRUE(manager.isLoaded("Test"));
  EXPECT_TRUE(manager.isLoaded("Second"));
  EXPECT_FALSE(manager.isLoaded("TestBadHash"));
  EXPECT_NE(log.find("ERROR: PluginManager::loadAllPluginsInFolder: Version of kwSDK and TestBadHash are not "
                     "compatible."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("ERROR: PluginManager::loadAllPluginsInFolder: Plugin NoRegister does not export"),
            std::string::npos);
}

TEST(PluginManager, LoadAllReportsFoldersItCannotList) {
  // A folder that cannot be listed is a file-system error that ends the call,
  // not one of the per-plug-in failures that are logged and skipped.
  PluginManager manager;
  EXPECT_THROW(manager.loadAllPluginsInFolder(kDir + "/no-such-folder"), FileSystemUtils::filesystem_error);
  EXPECT_THROW(manager.loadAllPluginsInFolder(kDir + "/libKQTest.so"), FileSystemUtils::filesystem_error);
  std::string log;
  Log::the().setListener([&](const char* text, int length) { log.append(text, static_cast<size_t>(length)); });
  // An empty folder name is handled differently from a folder that cannot be listed: one error is
  // logged and the call returns normally. Comparing the whole log also shows that nothing else was
  // written.
  manager.loadAllPluginsInFolder("");
  Log::the().removeListener();
  EXPECT_EQ(log, "ERROR: FileSystem:Could not resolve filepath correctly! It is empty! Please check your "
                 "configuration!\n");
  EXPECT_FALSE(manager.isLoaded("Test"));
}

TEST(PluginManager, BuildHashAndLibraryFolder) {
  const std::string& hash = PluginManager::buildHash();
  ASSERT_EQ(hash.size(), 40u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::string dir = getDLLPath();
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
}

}  // namespace
