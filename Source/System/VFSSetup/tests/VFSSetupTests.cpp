// The process-wide VFS context with its standard schemes, the folders behind
// them, and the bridge that forwards VFS messages to the SDK logger.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>

#include "Base/KRVInitIssueList.h"
#include "Base/KRVLog.h"
#include "VFSSetup/KRVVFSLogFunction.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "PlatformUtils/KRVPlatformUtils.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSRelativeURLScheme.h"

using namespace KRV;

namespace {

// Pins down that repeated calls hand out one shared context, with or without an issue list, and
// that this context holds exactly the standard schemes.
TEST(VFSSetupTest, OneContextWithEveryStandardScheme) {
  InitIssueList issues;
  issues.add(InitIssue(7, "info", "message"));
  auto first = getVFSContext(&issues);
  auto second = getVFSContext();
  EXPECT_EQ(first, second);
  // The entry added above must still be there and be the only one: fetching the context neither
  // clears the caller's list nor reports an issue of its own.
  EXPECT_EQ(issues.issues().size(), 1u);
  // Compared as a whole vector, so the names must come back in this alphabetical order, and an
  // extra, missing or repeated scheme fails the test.
  const std::vector<std::string> expected{"cache-dir",        "capture-dir",        "data", "file", "http", "https",
                                          "local-storage-dir", "tracking-devices", "tracking-pipelines"};
  EXPECT_EQ(first->getSchemeNames(), expected);
  for (const std::string& name : expected) {
    const VFS::SchemeInfo info = first->getSchemeInfo(name);
    EXPECT_EQ(info.origin, VFS::SchemeOrigin::System) << name;
    EXPECT_EQ(info.lifetime, VFS::SchemeLifetime::Persistent) << name;
    EXPECT_TRUE(info.replacement.empty()) << name;
  }
}

TEST(VFSSetupTest, FolderSchemes) {
  auto context = getVFSContext();
  // The two schemes share a folder: with the documents mapping checked next, capture-dir:x ends up
  // at <documents>/records/x.
  EXPECT_EQ(context->getPhysicalPath(VFS::URI("capture-dir:x")),
            context->getPhysicalPath(VFS::URI("local-storage-dir:records/x")));
  EXPECT_EQ(context->getPhysicalPath(VFS::URI("local-storage-dir:a/b.txt")), PlatformUtils::getDocumentsDirectory() + "/a/b.txt");
  EXPECT_EQ(context->getPhysicalPath(VFS::URI("cache-dir:a")), PlatformUtils::getTempDirectory() + "/a");
  EXPECT_EQ(context->getPhysicalPath(VFS::URI("file:/tmp/x")), "/tmp/x");
}

TEST(VFSSetupTest, UserSchemesCannotReplaceStandardOnesAndAreTemporary) {
  // The issue list is a temporary destroyed at the end of this statement, so nothing after it may
  // rely on the list.
  auto context = createVFSContext(*std::make_unique<InitIssueList>());
  const VFS::SchemeInfo user{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""};
  // A user registration under a standard name must throw instead of replacing the scheme; the
  // checks at the end rely on the standard schemes still being present.
  EXPECT_THROW(context->registerScheme("cache-dir", std::make_shared<VFS::FileScheme>("/x"), user), VFS::Exception);
  EXPECT_THROW(context->registerScheme("tracking-pipelines", std::make_shared<VFS::FileScheme>("/x"), user),
               VFS::Exception);
  context->registerScheme("models", std::make_shared<VFS::RelativeURLScheme>(context, "file:/data"), user);
  // System origin combined with a temporary lifetime: its removal below shows that
  // removeTemporarySchemes goes by lifetime, not by origin.
  context->registerScheme("project-dir", std::make_shared<VFS::RelativeURLScheme>(context, "file:/p"),
                          {VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""});
  context->removeTemporarySchemes();
  EXPECT_FALSE(context->hasScheme("models"));
  EXPECT_FALSE(context->hasScheme("project-dir"));
  EXPECT_TRUE(context->hasScheme("file"));
  EXPECT_TRUE(context->hasScheme("tracking-devices"));
}

TEST(VFSLogBridgeTest, MapsLevelsAndPrefixes) {
  std::vector<std::string> lines;
  // The listener captures the local `lines` by reference, so it has to be removed before this test
  // returns.
  Log::the().setListener([&](const char* text, int length) { lines.emplace_back(text, length); });
  const int oldLevel = Log::the().getLogLevel();
  // The log level is global state; it is lowered to debug so that the debug messages reach the
  // listener, and put back afterwards.
  Log::the().setLogLevel(LOG_DEBUG);
  vfsLogFunction(1, nullptr, "broken\n", nullptr);
  vfsLogFunction(2, nullptr, "careful\n", nullptr);
  vfsLogFunction(3, nullptr, "info\n", nullptr);
  vfsLogFunction(4, nullptr, "debug\n", nullptr);
  // Levels 0 and 5 lie outside the mapped range 1 to 4 and must produce no line, which is why
  // "none" is absent from the expected list.
  vfsLogFunction(0, nullptr, "none\n", nullptr);
  vfsLogFunction(5, nullptr, "none\n", nullptr);
  // Installed as the VFS hook, library messages arrive the same way.
  VFS::setLogFunction(&vfsLogFunction, nullptr);
  VFS_LOG(VFS::LogWarning, "Could not write to file: %s\n", "/x");
  // Puts the library's default hook back, since the hook would otherwise outlive this test.
  VFS::setLogFunction(&VFS::defaultLogFunction, nullptr);
  Log::the().setLogLevel(oldLevel);
  Log::the().removeListener();
  // Levels 3 and 4 both come out as DEBUG, so six direct calls give four lines, and the formatted
  // library warning makes the fifth.
  const std::vector<std::string> expected{"ERROR: VFS: broken\n", "WARNING: VFS: careful\n", "DEBUG: VFS: info\n",
                                          "DEBUG: VFS: debug\n", "WARNING: VFS: Could not write to file: /x\n"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
