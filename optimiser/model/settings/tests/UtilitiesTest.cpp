// Temporary folders, file helpers, platform paths, colours and camera fitting.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "SettingsTestSupport.h"
#include "settings/Colors.h"
#include "settings/FileHelpers.h"
#include "settings/PlatformPaths.h"
#include "settings/TempFolder.h"
#include "settings/ViewMatrix.h"

namespace fs = std::filesystem;

namespace {

using tsnx::testing::CapturedLog;

TEST(TempFolderTest, PrivateRootNamesAndCleanUp) {
  auto first = tsnio::utils::TempFolder::create();
  ASSERT_TRUE(first);
  const fs::path folder(first->path);
  EXPECT_EQ(folder.filename().string(), tsnio::utils::randomString(1, 10));
  const fs::path root = folder.parent_path();
  EXPECT_EQ(root.parent_path(), fs::temp_directory_path());
  // Searching backwards from position 0 can match only at the beginning, so a result of 0 means
  // the name starts with this prefix.
  EXPECT_EQ(root.filename().string().rfind("hvk-", 0), 0u);
  struct stat info {};
  ASSERT_EQ(stat(root.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also carries; 0700 leaves access to the owner
  // alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  auto second = tsnio::utils::TempFolder::create();
  ASSERT_TRUE(second);
  EXPECT_NE(second->path, first->path);
  const std::string name = fs::path(second->path).filename().string();
  EXPECT_EQ(name.size(), 10u);
  EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }));

  // Handed-out files and folders holding only folders go; a stray file keeps the folder.
  const std::string handedOut = first->filePath("sub/model.usd");
  EXPECT_EQ(handedOut, first->path + "/sub/model.usd");
  EXPECT_TRUE(fs::is_directory(first->path + "/sub"));
  // The unnamed stream is destroyed at the end of the statement, so the file is closed before
  // reset() starts the clean-up.
  std::ofstream(handedOut) << "x";
  fs::create_directories(first->path + "/empty/deeper");
  first.reset();
  EXPECT_FALSE(fs::exists(folder));

  // Written without filePath(), so the folder was never told of this file and must leave it in
  // place. The test then deletes the folder itself, using a copy of the path because the
  // TempFolder is gone after reset().
  std::ofstream(second->path + "/stray.txt") << "x";
  const std::string kept = second->path;
  second.reset();
  EXPECT_TRUE(fs::exists(kept + "/stray.txt"));
  fs::remove_all(kept);
}

TEST(TempFolderTest, LinksAreRemovedAsLinks) {
  // The process id in the name keeps test runs that go on at the same time apart.
  const fs::path outside = fs::temp_directory_path() / ("tsn_link_target_" + std::to_string(getpid()));
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  auto folder = tsnio::utils::TempFolder::create();
  ASSERT_TRUE(folder);
  const std::string path = folder->path;
  fs::create_directory_symlink(outside, path + "/link");
  folder.reset();
  // symlink_status looks at the entry itself and does not follow links. A clean-up that descended
  // through the link would have deleted keep.txt outside the folder.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  fs::remove_all(outside);
}

TEST(FileHelpersTest, EnsureDirectoryExtensionAndReadFile) {
  CapturedLog log;
  const fs::path base = fs::temp_directory_path() / ("tsn_file_helpers_" + std::to_string(getpid()));
  // A folder left by an earlier run with the same process id would suppress the creation message
  // checked below.
  fs::remove_all(base);
  const std::string quotedName = (base / "a\"b&c").string();
  EXPECT_TRUE(tsnio::utils::ensureDirectory(quotedName));
  EXPECT_TRUE(fs::is_directory(quotedName));
  // The message puts an ampersand before a quote or an ampersand in the path, so a"b&c is logged
  // as a&"b&&c.
  std::string expected = "Directory \"";
  for (char c : quotedName) {
    if (c == '"' || c == '&') {
      expected += '&';
    }
    expected += c;
  }
  expected += "\" does not exist, will be created.\n";
  EXPECT_EQ(log.info.str(), expected);
  log.info.str("");
  EXPECT_TRUE(tsnio::utils::ensureDirectory(quotedName));
  EXPECT_TRUE(tsnio::utils::ensureDirectory(""));
  const std::string file = (base / "plain.bin").string();
  std::ofstream(file, std::ios::binary) << "abc";
  // An existing plain file counts as success too, without a message; asking for a folder below it
  // is what fails.
  EXPECT_TRUE(tsnio::utils::ensureDirectory(file));
  EXPECT_EQ(log.info.str(), "");
  EXPECT_FALSE(tsnio::utils::ensureDirectory(file + "/below"));
  EXPECT_EQ(log.error.str().rfind("ERROR: Could not create directory \"" + file + "/below\" : ", 0), 0u);

  EXPECT_EQ(tsnio::utils::getExtension("model.tar.gz"), "gz");
  EXPECT_EQ(tsnio::utils::getExtension("noext"), "");
  EXPECT_EQ(tsnio::utils::getExtension("dot."), "");

  tsnio::utils::FileBuffer buffer;
  EXPECT_TRUE(buffer.readFile(file));
  ASSERT_EQ(buffer.size, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data.get()), 3), "abc");
  // Two failures with different effects: a missing file leaves the earlier contents in place,
  // while a folder ends with size 0 and null data.
  EXPECT_FALSE(buffer.readFile(file + ".missing"));
  EXPECT_EQ(buffer.size, 3u); // unchanged
  EXPECT_FALSE(buffer.readFile(base.string())); // a folder cannot be read in full
  EXPECT_EQ(buffer.size, 0u);
  EXPECT_FALSE(buffer.data);
  fs::remove_all(base);
}

TEST(PlatformPathsTest, EnvironmentExecutableAndMemory) {
  setenv("TSN_TEST_EMPTY", "", 1);
  std::string value = "before";
  // A variable that is set but empty counts as found; an unset one returns false and leaves the
  // output alone.
  EXPECT_TRUE(tsnio::utils::getEnvironmentVariable("TSN_TEST_EMPTY", value));
  EXPECT_EQ(value, "");
  value = "before";
  EXPECT_FALSE(tsnio::utils::getEnvironmentVariable("TSN_TEST_SURELY_UNSET", value));
  EXPECT_EQ(value, "before");

  std::string folder;
  ASSERT_TRUE(tsnio::utils::getExecutableDirectory(folder));
  EXPECT_TRUE(fs::is_directory(folder));
  std::string install;
  EXPECT_TRUE(tsnio::utils::getInstallPath("InstallDir", install));
  EXPECT_EQ(install, folder + "/");
  std::string usd;
  // The path is written whether or not the folder exists; the return value reports its existence.
  EXPECT_EQ(tsnio::utils::getInstallPath("UsdPluginsDir", usd), fs::is_directory(folder + "/usd"));
  EXPECT_EQ(usd, folder + "/usd");
  std::string untouched = "same";
  EXPECT_FALSE(tsnio::utils::getInstallPath("Other", untouched));
  EXPECT_EQ(untouched, "same");

  setenv("XDG_DATA_HOME", "/data/home", 1);
  std::string data;
  EXPECT_TRUE(tsnio::utils::getAppDataFolder("tsnx", "cache", data));
  EXPECT_EQ(data, "/data/home/tsnx/cache");
  // The bound suits a count in bytes: a peak of 50 MB reported in kilobytes would read 51200 and
  // fail against 1048576.
  EXPECT_GT(tsnio::utils::getPeakMemoryUsage(), 1024u * 1024u);
}

TEST(ColorsTest, DefaultBaseColorHsvAndRamps) {
  CapturedLog log;
  tsnx::Color4 color{};
  tsnx::setStringSetting(tsnx::StringSettingId::MaterialDefaultBaseColor, "0.5 0.5 0.5");
  tsnx::getDefaultBaseColor(color, tsnx::StringSettingId::MaterialDefaultBaseColor);
  EXPECT_EQ(color, (tsnx::Color4{0.5, 0.5, 0.5, 1.0}));
  // Commas are not separators: reading stops after the first 0.5, hence "parsed 1" in the message,
  // and the colour becomes white with alpha 1.
  tsnx::setStringSetting(tsnx::StringSettingId::MaterialDefaultBaseColor, "0.5, 0.5, 0.5");
  tsnx::getDefaultBaseColor(color, tsnx::StringSettingId::MaterialDefaultBaseColor);
  EXPECT_EQ(color, (tsnx::Color4{1, 1, 1, 1}));
  EXPECT_EQ(log.error.str(), "ERROR: Given setting for default base color must be a whitespace-separated string "
                             "with three values (parsed 1). Falling back to white.\n");
  tsnx::setStringSetting(tsnx::StringSettingId::MaterialDefaultBaseColor, "1 1 1");

  struct Case {
    tsnx::Color3 input;
    tsnx::Color3 expected;
  };
  // Hue runs over 0..1, so 0.5 is cyan. With zero saturation the hue has no influence: (0.3, 0,
  // 0.4) gives 0.4 in all three channels.
  const Case hsv[] = {
      {{0, 1, 1}, {1, 0, 0}}, {{0.5, 1, 1}, {0, 1, 1}}, {{0.3, 0, 0.4}, {0.4, 0.4, 0.4}}, {{1.0, 1, 1}, {1, 0, 0.9976}}};
  for (const Case& c : hsv) {
    tsnx::Color3 rgb{};
    tsnx::hsvToRgb(rgb, c.input);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(rgb[k], c.expected[k], 0.01) << c.input[0] << " " << k;
    }
  }
  struct RampCase {
    int kind;
    double t;
    tsnx::Color3 expected;
  };
  // Kind 0 is gray and kind 1 goes from blue to red, so t = 0.25 gives 0.25 red and 0.75 blue.
  // Kind 2 passes through green at 0.5, and kind 3 climbs from dark red over orange to pale
  // yellow.
  const RampCase ramps[] = {{0, 0.3, {0.3, 0.3, 0.3}}, {1, 0.25, {0.25, 0, 0.75}}, {2, 0.5, {0, 1, 0}},
                            {2, 0.0, {0, 0, 1}},       {2, 1.0, {1, 0, 0}},          {3, 0.0, {0.1, 0, 0}},
                            {3, 0.625, {0.95, 0.5, 0}}, {3, 1.0, {1, 1, 0.7}}};
  for (const RampCase& c : ramps) {
    tsnx::Color3 rgb{};
    tsnx::colorRamp(rgb, c.kind, c.t);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(rgb[k], c.expected[k], 0.01) << c.kind << " " << c.t << " " << k;
    }
  }
}

TEST(ViewMatrixTest, FitsAndProjection) {
  // Holds as long as nothing in the process has fitted the view before, because the matrix is
  // shared state that outlives a test.
  EXPECT_TRUE(tsnx::isViewMatrixUnset());
  const tsnx::Box cube{-0.5, -0.5, -0.5, 0.5, 0.5, 0.5};
  tsnx::fitViewMatrixToBox(cube, 1.0, 1.0);
  EXPECT_FALSE(tsnx::isViewMatrixUnset());
  const auto& matrix = tsnx::getViewMatrix();
  EXPECT_EQ(matrix[12], 0.0);
  EXPECT_EQ(matrix[13], 0.0);
  EXPECT_EQ(matrix[14], -1.0);
  EXPECT_EQ(matrix[0], 1.0);

  tsnx::fitViewMatrixToSphere(cube, 1.0, 1.0);
  // The sphere around the unit cube has radius 0.5 * sqrt(3) = 0.866, and the long factor is 1.05
  // held as a float. With the added 0.5 the offset is about -1.409.
  EXPECT_DOUBLE_EQ(tsnx::getViewMatrix()[14], -(1.0499999523162842 * 0.5 * std::sqrt(3.0) + 0.5));

  tsnx::Matrix4 identity{};
  identity[0] = identity[5] = identity[10] = identity[15] = 1.0;
  // Six different numbers, so that a swapped axis or bound shows up.
  const tsnx::Box box{-1, 2, -3, 4, 5, 6};
  EXPECT_EQ(tsnx::projectBoxBounds(box, identity), box);

  // A box flat along the backward axis: 4 wide, 2 high, seen with 90 degrees.
  const tsnx::Box flat{-2, -1, 0, 2, 1, 0};
  // The width decides the distance: half of 4 over tan(45 degrees) = 1 gives 2, more than the 1
  // the height needs. The factor 1.01 adds a margin, so the eye sits at z = 2.02.
  const auto eye = tsnx::fitCameraPosition({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, flat, 1.0, M_PI / 2);
  EXPECT_NEAR(eye[0], 0.0, 1e-12);
  EXPECT_NEAR(eye[1], 0.0, 1e-12);
  EXPECT_NEAR(eye[2], 1.01 * 2.0, 1e-12);
}

} // namespace
