// The file, data, memory and relative-URL schemes.
#include <gtest/gtest.h>

#include <algorithm>

#include "VFS/VFSContext.h"
#include "VFS/VFSFileScheme.h"
#include "VFS/VFSMemScheme.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSRelativeURLScheme.h"
#include "VFSTestSupport.h"

using namespace VFS;

namespace {

const SchemeInfo kSchemeSystem{SchemeOrigin::System, SchemeLifetime::Persistent, ""};
const SchemeInfo kSchemeUser{SchemeOrigin::User, SchemeLifetime::Persistent, ""};

std::shared_ptr<Context> standardContext() {
  auto context = std::make_shared<Context>();
  context->registerScheme("file", std::make_shared<FileScheme>(), kSchemeSystem);
  context->registerScheme("data", std::make_shared<DataScheme>(), kSchemeSystem);
  return context;
}

std::string read(Context& context, const std::string& uri, bool* ok) {
  return context.getResource(URI(uri))->getData(ok);
}

struct SchemeLogCapture {
  SchemeLogCapture() {
    setLogFunction([](int32_t level, const SourceLocation*, const char* m, void* u) {
      static_cast<SchemeLogCapture*>(u)->text += std::to_string(level) + ":" + m;
    }, this);
  }
  ~SchemeLogCapture() { setLogFunction(&defaultLogFunction, nullptr); }
  std::string text;
};

TEST(FileSchemeTest, RootedSchemeReadsAndWritesBelowItsRoot) {
  VFSTest::TempFolder folder;
  auto context = standardContext();
  context->registerScheme("local-storage-dir", std::make_shared<FileScheme>(folder.path()), kSchemeSystem);
  VFSTest::writeFile(folder / "a/b.txt", "hello");

  auto resource = context->getResource(URI("local-storage-dir:a/b.txt"));
  EXPECT_EQ(resource->getResolvedURI().toString(), "file:" + folder.path() + "/a/b.txt");
  bool ok = false;
  EXPECT_EQ(resource->getData(&ok), "hello");
  EXPECT_TRUE(ok);
  // setData receives the resolved URI and does not join the root again.
  EXPECT_TRUE(resource->setData("changed"));
  EXPECT_EQ(VFSTest::readFile(folder / "a/b.txt"), "changed");
  auto stream = context->getResource(URI("local-storage-dir:/a/b.txt"))->open();
  ASSERT_NE(stream, nullptr);
  std::string word;
  *stream >> word;
  EXPECT_EQ(word, "changed");
}

TEST(FileSchemeTest, DotSegmentsCannotLeaveTheRoot) {
  VFSTest::TempFolder folder;
  auto context = standardContext();
  const std::string root = folder / "root";
  context->registerScheme("local-storage-dir", std::make_shared<FileScheme>(root), kSchemeSystem);
  VFSTest::writeFile(folder / "secret.txt", "secret");
  VFSTest::writeFile(root + "/x.txt", "inside");
  const std::pair<const char*, std::string> cases[] = {
      {"local-storage-dir:../secret.txt", root + "/secret.txt"},
      {"local-storage-dir:../../x.txt", root + "/x.txt"},
      {"local-storage-dir:a/../../x.txt", root + "/x.txt"},
      {"local-storage-dir:/./x.txt", root + "/x.txt"},
  };
  for (const auto& [uri, physical] : cases) EXPECT_EQ(context->getPhysicalPath(URI(uri)), physical) << uri;
  bool ok = true;
  EXPECT_EQ(read(*context, "local-storage-dir:../secret.txt", &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(read(*context, "local-storage-dir:../../x.txt", &ok), "inside");
}

TEST(FileSchemeTest, RootSlashIsNoRootAndPathsStayRelative) {
  FileScheme slash("/");
  EXPECT_EQ(slash.resolve(URI("xy:/tmp/a")).toString(), "file:/tmp/a");
  // A one-letter scheme is a drive letter, so the file scheme serves it.
  EXPECT_EQ(URI("x:/tmp/a").toString(), "file:x:/tmp/a");
  FileScheme none;
  EXPECT_EQ(none.resolve(URI("models/a.obj")).toString(), "file:models/a.obj");
  EXPECT_EQ(none.resolve(URI("file://host/p?q#f")).toString(), "file:/p");
}

TEST(FileSchemeTest, FoldersAndMissingFiles) {
  VFSTest::TempFolder folder;
  auto context = standardContext();
  bool ok = true;
  EXPECT_EQ(read(*context, folder.path(), &ok), "");
  EXPECT_FALSE(ok);
  try {
    context->getResource(URI(folder.path()))->setData("x");
    ADD_FAILURE();
  } catch (const File::UriIsFolder& e) {
    EXPECT_EQ(std::string(e.what()), "\"" + folder.path() + "\" is a folder and therefore cannot be opened.");
  }
  EXPECT_THROW(context->getResource(URI(folder.path()))->open(), File::UriIsFolder);
  EXPECT_EQ(context->getResource(URI(folder / "missing"))->open(), nullptr);

  SchemeLogCapture log;
  EXPECT_FALSE(context->getResource(URI(folder / "no/such/dir/f.txt"))->setData("x"));
  EXPECT_EQ(log.text, "1:Could not write to file: " + folder.path() + "/no/such/dir/f.txt\n");
  EXPECT_FALSE(File::exists(folder / "no"));

  VFSTest::writeFile(folder / "empty", "");
  EXPECT_EQ(read(*context, folder / "empty", &ok), "");
  EXPECT_TRUE(ok);
}

TEST(FileHelpersTest, ListCreateMoveCopyRemove) {
  VFSTest::TempFolder folder;
  VFSTest::writeFile(folder / "a.png", "p");
  VFSTest::writeFile(folder / "b.jpg", "j");
  auto names = File::listDirectory(folder.path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.jpg"}));
  EXPECT_EQ(File::listDirectoryWithExtension(folder.path(), "png"), (std::vector<std::string>{"a.png"}));
  EXPECT_TRUE(File::listDirectory(folder / "missing").empty());
  EXPECT_FALSE(File::createDirectory(folder / "x/y"));
  EXPECT_TRUE(File::createDirectories(folder / "x/y"));
  EXPECT_TRUE(File::isDirectory(folder / "x/y"));
  EXPECT_TRUE(File::copy(folder / "x", folder / "copy"));
  EXPECT_TRUE(File::isDirectory(folder / "copy/y"));
  EXPECT_TRUE(File::move(folder / "a.png", folder / "x/a.png"));
  EXPECT_TRUE(File::exists(folder / "x/a.png"));
  EXPECT_FALSE(File::exists(folder / "a.png"));
  EXPECT_TRUE(File::remove(folder / "x"));
  EXPECT_FALSE(File::exists(folder / "x"));
  EXPECT_EQ(File::toNativePath("/a/b"), "/a/b");
}

TEST(DataSchemeTest, Base64PayloadsOnly) {
  auto context = standardContext();
  bool ok = false;
  EXPECT_EQ(read(*context, "data:text/plain;base64,QUJD", &ok), "ABC");
  EXPECT_TRUE(ok);
  EXPECT_EQ(read(*context, "data:;base64,", &ok), "");
  EXPECT_TRUE(ok);
  for (const char* failing : {"data:,hello", "data:x", "data:;base64,QUJ"}) {
    EXPECT_EQ(read(*context, failing, &ok), "") << failing;
    EXPECT_FALSE(ok) << failing;
  }
  EXPECT_FALSE(context->getResource(URI("data:;base64,QUJD"))->setData("x"));
  auto stream = context->getResource(URI("data:;base64,QUJD"))->open();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->get(), 'A');
}

TEST(MemSchemeTest, EncodingsAndNames) {
  const std::string payload = "compressed payload, compressed payload, compressed payload";
  const std::string zlib = compressZlib(payload, 6);
  auto mem = std::make_shared<MemScheme>();
  mem->addString("plain", encodeBase64(zlib));
  mem->addBase64("dir/b64", encodeBase64(zlib));
  mem->addBase64Zlib("zipped", encodeBase64(zlib));
  mem->addBase64Zlib("broken", "!!!");
  auto context = std::make_shared<Context>();
  context->registerScheme("tracking-devices", mem, kSchemeSystem);

  bool ok = false;
  EXPECT_EQ(read(*context, "tracking-devices:zipped", &ok), payload);
  EXPECT_TRUE(ok);
  EXPECT_EQ(read(*context, "tracking-devices:zipped", &ok), payload);
  EXPECT_EQ(read(*context, "tracking-devices:/dir/b64", &ok), zlib);
  EXPECT_EQ(read(*context, "tracking-devices:///dir/b64", &ok), zlib);
  EXPECT_EQ(read(*context, "tracking-devices:plain", &ok), encodeBase64(zlib));
  EXPECT_EQ(read(*context, "TRACKING-DEVICES://host/plain", &ok), encodeBase64(zlib));
  EXPECT_EQ(read(*context, "tracking-devices:Plain", &ok), "");
  EXPECT_FALSE(ok);
  {
    SchemeLogCapture log;
    EXPECT_EQ(read(*context, "tracking-devices:broken", &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.text.rfind("1:Exception during zlib decompression: (", 0), 0u) << log.text;
  }
  EXPECT_FALSE(context->getResource(URI("tracking-devices:plain"))->setData("x"));
  EXPECT_THROW(context->registerScheme("tracking-devices", std::make_shared<MemScheme>(), kSchemeUser), Exception);
}

TEST(MemSchemeTest, ZlibErrorsAndLimits) {
  const std::string data(100000, 'z');
  const std::string zlib = compressZlib(data, 1);
  EXPECT_EQ(static_cast<unsigned char>(zlib[0]), 0x78);
  bool ok = true;
  EXPECT_EQ(uncompressZlib(zlib, &ok), data);
  EXPECT_TRUE(ok);
  SchemeLogCapture log;
  EXPECT_EQ(uncompressZlib(zlib.substr(0, zlib.size() / 2), &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(log.text, "1:Exception during zlib decompression: (-5) ");
  ok = true;
  EXPECT_EQ(uncompressZlib(zlib, &ok, 1000), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(compressZlib("", 6).size(), 8u);
  EXPECT_THROW(compressZlib("x", 42), std::runtime_error);
}

TEST(RelativeSchemeTest, ResolvesAgainstItsBaseAndChains) {
  VFSTest::TempFolder folder;
  auto context = standardContext();
  context->registerScheme("rel", std::make_shared<RelativeURLScheme>(context, "file:" + folder.path()), kSchemeUser);
  context->registerScheme("rel2", std::make_shared<RelativeURLScheme>(context, "rel:sub"), kSchemeUser);
  VFSTest::writeFile(folder / "b.txt", "b");
  VFSTest::writeFile(folder / "sub/f", "f");

  auto resource = context->getResource(URI("rel:a/../b.txt?x=1"));
  EXPECT_EQ(resource->getResolvedURI().toString(), "file:" + folder.path() + "/b.txt");
  bool ok = false;
  EXPECT_EQ(resource->getData(&ok), "b");
  EXPECT_EQ(read(*context, "rel:/b.txt", &ok), "b");
  EXPECT_EQ(read(*context, "rel2:f", &ok), "f");
  EXPECT_TRUE(ok);
  EXPECT_EQ(context->getResource(URI("rel2:f"))->getResolvedURI().toString(), "file:" + folder.path() + "/sub/f");
  auto stream = context->getResource(URI("rel2:f"))->open();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->get(), 'f');
  EXPECT_TRUE(context->getResource(URI("rel2:new.txt"))->setData("written"));
  EXPECT_EQ(VFSTest::readFile(folder / "sub/new.txt"), "written");
}

TEST(RelativeSchemeTest, SelfReferenceAndCyclesFail) {
  auto context = standardContext();
  try {
    context->registerScheme("Loop", std::make_shared<RelativeURLScheme>(context, "loop:/x"), kSchemeUser);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot register scheme 'Loop' pointing to itself 'loop:/x'");
  }
  context->registerScheme("aa", std::make_shared<RelativeURLScheme>(context, "bb:x"), kSchemeUser);
  context->registerScheme("bb", std::make_shared<RelativeURLScheme>(context, "aa:y"), kSchemeUser);
  EXPECT_THROW(context->getResource(URI("aa:f")), Exception);
  // A chain up to the limit still works.
  VFSTest::TempFolder folder;
  VFSTest::writeFile(folder / "f", "deep");
  context->registerScheme("r0", std::make_shared<RelativeURLScheme>(context, "file:" + folder.path()), kSchemeUser);
  for (int i = 1; i < RelativeURLScheme::kMaxDepth; ++i)
    context->registerScheme("r" + std::to_string(i),
                            std::make_shared<RelativeURLScheme>(context, "r" + std::to_string(i - 1) + ":"), kSchemeUser);
  bool ok = false;
  EXPECT_EQ(read(*context, "r" + std::to_string(RelativeURLScheme::kMaxDepth - 1) + ":f", &ok), "deep");
  EXPECT_TRUE(ok);
}

TEST(RelativeSchemeTest, FailsQuietlyWithoutContext) {
  std::shared_ptr<RelativeURLScheme> scheme;
  {
    auto context = standardContext();
    scheme = std::make_shared<RelativeURLScheme>(context, "file:/p");
  }
  try {
    scheme->resolve(URI("rel:x"));
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "File System Context could not been locked.");
  }
  bool ok = true;
  EXPECT_EQ(scheme->getData(URI("rel:x"), &ok), "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(scheme->open(URI("rel:x")), nullptr);
  EXPECT_FALSE(scheme->setData(URI("rel:x"), "d"));
}

}  // namespace
