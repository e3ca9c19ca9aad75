// Path and text helpers, base64 decoding and the library's log hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VFS/VFSPathUtils.h"

namespace {

using StringCase = std::pair<const char*, const char*>;

TEST(PathUtilsTest, DirectoryFileAndExtension) {
  const StringCase directories[] = {{"a/b/c.txt", "a/b"}, {"a\\b", "a"}, {"project-dir:file.txt", "project-dir:"},
                                    {"file:/x", "file:"},   {"/x", ""},    {"x", ""}};
  for (const auto& [in, out] : directories) EXPECT_EQ(VFS::getDirectoryPart(in), out) << in;
  const StringCase files[] = {{"a/b\\c", "b\\c"}, {"a\\b", "b"}, {"x", "x"}, {"a/", ""}};
  for (const auto& [in, out] : files) EXPECT_EQ(VFS::getFileNamePart(in), out) << in;
  const StringCase extensions[] = {{"a.b/c", "b/c"}, {".hidden", "hidden"}, {"x", ""}, {"a.tar.gz", "gz"}};
  for (const auto& [in, out] : extensions) EXPECT_EQ(VFS::getExtension(in), out) << in;

  EXPECT_EQ(VFS::splitExtension("a.txt.txt"), std::make_pair(std::string("a"), std::string(".txt")));
  EXPECT_EQ(VFS::splitExtension("model.obj"), std::make_pair(std::string("model"), std::string(".obj")));
  EXPECT_EQ(VFS::splitExtension("noext"), std::make_pair(std::string("noext"), std::string()));
  EXPECT_EQ(VFS::removeExtension("a/b.zbuf"), "a/b");
  EXPECT_EQ(VFS::removeExtension("a/b."), "a/b");
}

TEST(PathUtilsTest, JoinTrimAndPrefixes) {
  const std::tuple<const char*, const char*, const char*> joins[] = {
      {"a/", "/b", "a/b"}, {"", "b", "/b"}, {"a//", "///", "a"}, {"a", "b\\c", "a/b\\c"}, {"/", "x", "/x"}};
  for (const auto& [a, b, out] : joins) EXPECT_EQ(VFS::joinPaths(a, b), out) << a << " + " << b;
  EXPECT_EQ(VFS::removeTrailingSlashes("a///"), "a");
  EXPECT_EQ(VFS::removeLeadingSlashes("///a/"), "a/");
  EXPECT_EQ(VFS::removeAssetPrefix("./file://x"), "file://x");
  EXPECT_EQ(VFS::removeAssetPrefix("file:///android_asset/m.obj"), "m.obj");
  EXPECT_EQ(VFS::removeAssetPrefix("file:///asset/m.obj"), "m.obj");
  EXPECT_EQ(VFS::removeAssetPrefix("file://h/m"), "h/m");
  EXPECT_TRUE(VFS::startsWith("abc", "ab"));
  EXPECT_FALSE(VFS::startsWith("a", "ab"));
  EXPECT_TRUE(VFS::endsWith("abc", "bc"));
  EXPECT_FALSE(VFS::endsWith("c", "bc"));
  EXPECT_EQ(VFS::replaceAll("aaab", "aa", "a"), "ab");
  EXPECT_EQ(VFS::replaceAll("xyx", "x", "x"), "xyx");
  EXPECT_EQ(VFS::removeWhitespace(" a\tb\nc "), "abc");
  EXPECT_EQ(VFS::toLower("AbC"), "abc");
}

TEST(PathUtilsTest, Base64Decoding) {
  bool ok = false;
  EXPECT_EQ(VFS::decodeBase64String("QUJD", &ok), "ABC");
  EXPECT_TRUE(ok);
  EXPECT_EQ(VFS::decodeBase64String("QU\nJ D", &ok), "ABC");
  EXPECT_TRUE(ok);
  EXPECT_EQ(VFS::decodeBase64String("QQ==", &ok), "A");
  EXPECT_TRUE(ok);
  EXPECT_EQ(VFS::decodeBase64String("", &ok), "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(VFS::decodeBase64String("QUJ", &ok), "");
  EXPECT_FALSE(ok);

  char out[8];
  std::size_t capacity = 3;
  EXPECT_EQ(VFS::decodeBase64("QUJ", 3, out, capacity), -2);
  capacity = 2;
  EXPECT_EQ(VFS::decodeBase64("QUJD", 4, out, capacity), -1);
  capacity = 3;
  EXPECT_EQ(VFS::decodeBase64("QUJD", 4, out, capacity), 0);
  EXPECT_EQ(capacity, 3u);
  // Padding only: the counter falls below one, yet no byte is written past the buffer.
  capacity = 0;
  EXPECT_EQ(VFS::decodeBase64("========", 8, out, capacity), -1);

  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t n = 0; n < 6; ++n) {
    const std::string piece = all.substr(100, n);
    EXPECT_EQ(VFS::decodeBase64String(VFS::encodeBase64(piece), &ok), piece);
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(VFS::decodeBase64String(VFS::encodeBase64(all), &ok), all);
  EXPECT_EQ(VFS::encodeBase64("ab"), "YWI=");
}

struct Captured {
  std::vector<std::pair<int, std::string>> messages;
};

void capture(int32_t level, const VFS::SourceLocation* location, const char* message, void* user) {
  EXPECT_NE(location, nullptr);
  static_cast<Captured*>(user)->messages.emplace_back(level, message);
}

TEST(PathUtilsTest, LogHookGetsWholeMessages) {
  Captured captured;
  VFS::setLogFunction(&capture, &captured);
  const std::string longText(200, 'x');
  VFS_LOG(VFS::LogWarning, "%s", longText.c_str());
  VFS_LOG(VFS::LogDebug, "n=%d\n", 5);
  VFS::setLogFunction(nullptr, nullptr);
  VFS_LOG(VFS::LogError, "silenced");
  VFS::setLogFunction(&VFS::defaultLogFunction, nullptr);
  ASSERT_EQ(captured.messages.size(), 2u);
  EXPECT_EQ(captured.messages[0], std::make_pair(2, longText));
  EXPECT_EQ(captured.messages[1], std::make_pair(4, std::string("n=5\n")));
}

TEST(PathUtilsTest, DefaultLogFunctionPrintsToStdout) {
  testing::internal::CaptureStdout();
  VFS::defaultLogFunction(1, nullptr, "e\n", nullptr);
  VFS::defaultLogFunction(2, nullptr, "w", nullptr);
  VFS::defaultLogFunction(3, nullptr, "i", nullptr);
  VFS::defaultLogFunction(4, nullptr, "d", nullptr);
  VFS::defaultLogFunction(5, nullptr, "none", nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Error] e\n[Warning] w[Info] i[Debug] d");
}

}  // namespace
