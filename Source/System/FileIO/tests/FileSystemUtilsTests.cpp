// File-system utilities over the process-wide VFS context: physical paths
// with and without "project-dir", folder creation, reading, listing,
// existence (local and http), scheme-relative paths and temporary names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "../../../Libs/VFS/tests/LoopbackHTTPServer.h"
#include "../../../Libs/VFS/tests/VFSTestSupport.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Base/KRVLog.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSMemScheme.h"
#include "VFS/VFSRelativeURLScheme.h"

using namespace KRV;
namespace FSU = KRV::FileSystemUtils;

namespace {

// The temporary lifetime is what lets TearDown remove these schemes again. The context outlives a
// single test, so a scheme left in it would change the results of later ones.
const VFS::SchemeInfo kTemporary{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""};

// Gives a test the process-wide context and a temporary folder of its own. No project is
// registered at the start, so tests can check the behaviour without one first and call
// registerProject when they need it.
class FileSystemUtilsTest : public testing::Test {
 protected:
  void SetUp() override { context = getVFSContext(); }
  // Runs before the members are destroyed, so the schemes that point into the folder are gone
  // before the folder object is.
  void TearDown() override { context->removeTemporarySchemes(); }
  // From this call on, bare relative paths have a base. Checks of the behaviour without a project
  // must therefore come earlier in a test.
  void registerProject(const std::string& folder) {
    context->registerScheme("project-dir", std::make_shared<VFS::RelativeURLScheme>(context, "file:" + folder),
                            kTemporary);
  }
  std::shared_ptr<VFS::Context> context;
  VFSTest::TempFolder folder;
};

TEST_F(FileSystemUtilsTest, PhysicalPathsWithAndWithoutProject) {
  // Without a project there is nothing to resolve against, and relative paths pass through both
  // functions unchanged instead of failing.
  EXPECT_EQ(FSU::toPhysicalPath("a/b.json"), "a/b.json");
  EXPECT_EQ(FSU::toURI("a/b.json"), "a/b.json");
  registerProject(folder.path());
  EXPECT_EQ(FSU::toPhysicalPath("a/b.json"), folder / "a/b.json");
  // The empty path stands for the project folder itself, without a trailing slash.
  EXPECT_EQ(FSU::toPhysicalPath(""), folder.path());
  EXPECT_EQ(FSU::toPhysicalPath("/abs/x"), "/abs/x");
  EXPECT_EQ(FSU::toPhysicalPath("data:;base64,QUJD"), "data:;base64,QUJD");
  // getPhysicalPath leaves a bare path alone even with a project registered, unlike toPhysicalPath
  // above; only the latter prepends the project folder.
  EXPECT_EQ(FSU::getPhysicalPath("a/b.json"), "a/b.json");
  EXPECT_EQ(FSU::getPhysicalPath("tracking-devices:/MainDevices.json"), "tracking-devices:/MainDevices.json");
  EXPECT_EQ(FSU::toURI("a/b.json"), "project-dir:/a/b.json");
  EXPECT_EQ(FSU::toURI("/abs/x"), "/abs/x");
  EXPECT_EQ(FSU::toURI("file:x"), "file:x");
  // A known scheme without a file behind it is returned as it stands, as with the data URI, but an
  // unknown one is an error and not taken for a file name.
  EXPECT_THROW(FSU::getPhysicalPath("nosuchscheme:x"), VFS::SchemeNotFound);
  EXPECT_THROW(FSU::toPhysicalPath("nosuchscheme:x"), VFS::SchemeNotFound);
}

TEST_F(FileSystemUtilsTest, CreateDirectories) {
  FSU::createParentDirectories(folder / "x/y/img.jpg");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "x/y"));
  // An empty path and http or https addresses are accepted and do nothing. The test would fail on
  // an exception here, so callers may pass an output location without looking at its kind.
  FSU::createDirectories("");
  FSU::createDirectories("http://127.0.0.1:1/never");
  FSU::createParentDirectories("https://127.0.0.1:1/never/x.png");
  FSU::createParentDirectories("bare-name");
  VFSTest::writeFile(folder / "plain", "file");
  // An existing plain file at the path is no error and is left as a file, so returning normally
  // does not prove that a folder is there.
  FSU::createDirectories(folder / "plain");
  EXPECT_FALSE(std::filesystem::is_directory(folder / "plain"));
  try {
    FSU::createDirectories(folder / "plain/sub");
    ADD_FAILURE();
  } catch (const FSU::filesystem_error& e) {
    // The slash binds tighter than the plus, so the full path is joined first and then appended to
    // the text.
    EXPECT_EQ(std::string(e.what()), "Could not create " + folder / "plain/sub");
  }
  context->registerScheme("rec", std::make_shared<VFS::FileScheme>(folder.path()), kTemporary);
  // The URI is resolved through its scheme first, so the folder appears under the scheme's root as
  // records/r_0, and img.jpg is not created as a folder.
  FSU::createParentDirectories("rec:/records/r_0/img.jpg");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "records/r_0"));
  // A scheme outside the file system keeps its files itself: no folder is
  // made for it, neither under its name in the working folder nor anywhere.
  context->registerScheme("fsumem", std::make_shared<VFS::MemScheme>(), kTemporary);
  FSU::createParentDirectories("fsumem:/db/calibration.json");
  FSU::createDirectories("fsumem:/db");
  EXPECT_FALSE(std::filesystem::exists("fsumem:"));
  // Repeated with a project because a name taken for a relative path would now end up below the
  // project folder, which the last check covers.
  registerProject(folder.path());
  FSU::createParentDirectories("fsumem:/db/calibration.json");
  EXPECT_FALSE(std::filesystem::exists("fsumem:"));
  EXPECT_FALSE(std::filesystem::exists(folder / "fsumem:"));
}

TEST_F(FileSystemUtilsTest, ReadFiles) {
  VFSTest::writeFile(folder / "a.txt", "content");
  VFSTest::writeFile(folder / "empty", "");
  EXPECT_EQ(FSU::readFile(folder / "a.txt"), "content");
  // An empty file is a valid result; only a file that cannot be read throws.
  EXPECT_EQ(FSU::readFile(folder / "empty"), "");
  try {
    FSU::readFile(folder / "missing");
    ADD_FAILURE();
  } catch (const FSU::filesystem_error& e) {
    EXPECT_EQ(std::string(e.what()), "Could not read '" + folder / "missing" + "'");
  }
  EXPECT_THROW(FSU::readProjectFile("a.txt"), VFS::SchemeNotFound);
  registerProject(folder.path());
  EXPECT_EQ(FSU::readProjectFile("a.txt"), "content");
  // A leading slash is still taken as relative to the project here, whereas toPhysicalPath treats
  // such a path as absolute.
  EXPECT_EQ(FSU::readProjectFile("/a.txt"), "content");
  try {
    FSU::readProjectFile("nope.txt");
    ADD_FAILURE();
  } catch (const FSU::filesystem_error& e) {
    // The message names the path as the caller gave it, not the resolved one.
    EXPECT_STREQ(e.what(), "Could not read 'nope.txt'");
  }
}

TEST_F(FileSystemUtilsTest, ListDirectory) {
  VFSTest::writeFile(folder / "a.png", "p");
  // A single file keeps the comparison independent of the order in which the file system lists
  // entries.
  EXPECT_EQ(FSU::listDirectory(folder.path()), (std::vector<std::string>{folder / "a.png"}));
  EXPECT_EQ(FSU::listDirectory(folder.path() + "/"), (std::vector<std::string>{folder / "a.png"}));
  // The two variants differ only in how they report a missing folder: an empty list, which looks
  // the same as an empty folder, or an exception.
  EXPECT_TRUE(FSU::listDirectory(folder / "missing").empty());
  EXPECT_THROW(FSU::listDirectoryOrThrow(folder / "missing"), FSU::filesystem_error);
  EXPECT_EQ(FSU::listDirectoryOrThrow(folder.path()), (std::vector<std::string>{folder / "a.png"}));
  // A file-backed URI is listed at its physical path, entries keep the URI.
  context->registerScheme("rec", std::make_shared<VFS::FileScheme>(folder.path()), kTemporary);
  EXPECT_EQ(FSU::listDirectory("rec:"), (std::vector<std::string>{"rec:/a.png"}));

  std::string logged;
  // The listener refers to a local string, so it has to be removed before that string goes out of
  // scope. It assigns and does not append, so the last message is what remains.
  Log::the().setListener([&](const char* text, int length) { logged.assign(text, length); });
  EXPECT_TRUE(FSU::listDirectory("").empty());
  Log::the().removeListener();
  EXPECT_EQ(logged, "ERROR: FileSystem:Could not resolve filepath correctly! It is empty! Please check your configuration!\n");
}

TEST_F(FileSystemUtilsTest, ExistsLocallyAndOverHttp) {
  VFSTest::writeFile(folder / "f.txt", "x");
  // Starts with the opposite of the expected answer, so a flag that is not written would show.
  bool isFolder = true;
  EXPECT_TRUE(FSU::exists(folder / "f.txt", &isFolder));
  EXPECT_FALSE(isFolder);
  EXPECT_TRUE(FSU::exists(folder.path(), &isFolder));
  EXPECT_TRUE(isFolder);
  EXPECT_FALSE(FSU::exists(folder / "none", nullptr));

  VFSTest::LoopbackHTTPServer server;
  // Existence over http is read from the listing of the parent folder. model.obj is found there
  // and other.obj is not; the entry "folder" is in the page but counts neither as existing nor as
  // a listed file.
  server.route("/dir/", {200, "<li><a href=\"model.obj\">model.obj</a></li>\n<li><a href=\"folder\">folder</a></li>\n", 0, -1});
  isFolder = true;
  EXPECT_TRUE(FSU::exists(server.url("/dir/model.obj"), &isFolder));
  EXPECT_TRUE(isFolder);  // untouched for http
  EXPECT_FALSE(FSU::exists(server.url("/dir/other.obj")));
  EXPECT_FALSE(FSU::exists(server.url("/dir/folder")));
  // The address has no final slash, and the entry still comes back as a full address with exactly
  // one slash before the name.
  EXPECT_EQ(FSU::listDirectory(server.url("/dir")), (std::vector<std::string>{server.url("/dir/model.obj")}));
}

TEST_F(FileSystemUtilsTest, SchemeRelativePaths) {
  EXPECT_THROW(FSU::makeProjectRelative("/x"), VFS::SchemeNotFound);
  registerProject(folder.path());
  EXPECT_EQ(FSU::makeProjectRelative(folder / "models/a.obj"), "project-dir:/models/a.obj");
  // A path outside the project folder is returned unchanged, so the result is not always a project
  // URI.
  EXPECT_EQ(FSU::makeProjectRelative("/elsewhere/a.obj"), "/elsewhere/a.obj");
  EXPECT_EQ(FSU::getFileName("a/b.txt"), "b.txt");
  EXPECT_EQ(FSU::getDirectory("a/b.txt"), "a");
}

TEST_F(FileSystemUtilsTest, TemporaryImageNames) {
  EXPECT_THROW(FSU::makeTempImageName(), VFS::SchemeNotFound);
  // The work folder does not exist yet; making a name is what creates it, as checked below.
  context->registerScheme("working-dir", std::make_shared<VFS::FileScheme>(folder / "work"), kTemporary);
  const std::regex form("working-dir:image[0-9]+\\.000000\\.png");
  const std::string first = FSU::makeTempImageName();
  EXPECT_TRUE(std::regex_match(first, form)) << first;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "work"));
  // Only asking for a name does not create the file, so the test puts one there. Later calls must
  // then avoid the taken name.
  VFSTest::writeFile(FSU::getPhysicalPath(first), "taken");
  for (int i = 0; i < 20; ++i) EXPECT_NE(FSU::makeTempImageName(), first);
}

}  // namespace
