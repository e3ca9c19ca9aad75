/*
 * Exercises the file access that model loading uses on top of the virtual file system: stream
 * positions, deferred writing, error reports, and which names a model may read. Until setOrigin is
 * called, names are not held to a folder; afterwards each name is checked against the model's
 * scheme, host and folder before it is read. Real files live in the scratch folder, while memory
 * and counting schemes are registered in the context that the tested object also uses. Tests that
 * register such schemes remove them at their end, so that later tests do not meet them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ARE/KRVModelIOSystem.h"
#include "ARE/KRVModelOriginFolder.h"
#include "ARE/KRVModelStreams.h"
#include "Base/KRVException.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSMemScheme.h"
#include "VFS/VFSResource.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "TestSupport/KRVTestExceptionText.h"

namespace {

using KRV::Testing::messageOf;

// Binary mode keeps zero bytes and line ends as they are. A file that cannot be opened reads as an
// empty string.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Googletest builds a new fixture for each test, so an origin or directory stack set in one test
// does not reach the next.
class ModelIOSystem : public KRV::Testing::ScratchFolderTest {
 public:
  ModelIOSystem() : ScratchFolderTest("kw-model-io") {}
  std::shared_ptr<KRV::UnprotecedIOSystem> io = std::make_shared<KRV::UnprotecedIOSystem>(KRV::getVFSContext());
};

TEST_F(ModelIOSystem, InputStreamSeekAndRead) {
  write("ten.bin", "0123456789");
  std::unique_ptr<ARE::IOStream> stream = io->open((dir / "ten.bin").string(), "rb");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->fileSize(), 10u);
  // The position may equal the size, 10, which is the end of the file, but may not pass it.
  EXPECT_TRUE(stream->seek(10, ARE::IOStream::FromStart));
  EXPECT_FALSE(stream->seek(11, ARE::IOStream::FromStart));
  // An offset from the end counts backwards, unlike fseek: 10 - 3 = 7.
  EXPECT_TRUE(stream->seek(3, ARE::IOStream::FromEnd));
  EXPECT_EQ(stream->tell(), 7u);
  // From 7, a step of 4 would give 11, past the end.
  EXPECT_FALSE(stream->seek(4, ARE::IOStream::FromCurrent));
  // Added without an overflow check, 7 + SIZE_MAX wraps round to 6 and would look like a valid
  // position.
  EXPECT_FALSE(stream->seek(SIZE_MAX, ARE::IOStream::FromCurrent));
  EXPECT_FALSE(stream->seek(0, 3));
  // Refused seeks leave the position where it was.
  EXPECT_EQ(stream->tell(), 7u);
  char buffer[100];
  // Asking for more than is left gives a short read of the 3 remaining bytes.
  EXPECT_EQ(stream->read(buffer, 100), 3u);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_TRUE(stream->seek(0, ARE::IOStream::FromStart));
  EXPECT_TRUE(stream->seek(3, ARE::IOStream::FromCurrent));
  EXPECT_EQ(stream->tell(), 3u);
  // A stream opened for reading takes no bytes and reports 0 instead of throwing.
  EXPECT_EQ(stream->write("x", 1), 0u);
}

TEST_F(ModelIOSystem, OutputStreamGrowsOnSeekAndWritesOnFlush) {
  const std::filesystem::path target = dir / "sub" / "out.bin";
  {
    std::unique_ptr<ARE::IOStream> stream = io->open(target.string(), "wb");
    ASSERT_TRUE(stream);
    // Opening already creates the missing parent folder, though the file itself does not appear
    // before the flush.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
    EXPECT_EQ(stream->write("abc", 3), 3u);
    // Unlike an input stream, an output stream grows when sought past its end: 3 bytes become 5,
    // the gap filled with zeros.
    EXPECT_TRUE(stream->seek(5, ARE::IOStream::FromStart));
    EXPECT_EQ(stream->fileSize(), 5u);
    EXPECT_EQ(stream->write("d", 1), 1u);
    EXPECT_EQ(stream->fileSize(), 6u);
    EXPECT_FALSE(std::filesystem::exists(target));
    stream->flush();
    // The explicit length 6 is needed because the text contains zero bytes, which would otherwise
    // end it after "abc".
    EXPECT_EQ(readAll(target), std::string("abc\0\0d", 6));
    // One back from the end of 6 bytes is position 5, so the next write replaces "d" and does not
    // append.
    EXPECT_TRUE(stream->seek(1, ARE::IOStream::FromEnd));
    EXPECT_EQ(stream->tell(), 5u);
    EXPECT_EQ(stream->write("e", 1), 1u);
    // Seven back from the end of 6 bytes would lie before the start, where growing cannot help.
    EXPECT_FALSE(stream->seek(7, ARE::IOStream::FromEnd));
  }
  // Nothing flushed the "e" explicitly: destroying the stream at the end of the block wrote it.
  EXPECT_EQ(readAll(target), std::string("abc\0\0e", 6));
}

TEST_F(ModelIOSystem, ModesDirectoriesAndPaths) {
  // Even "r" and "rt" are refused: callers must ask for binary mode by its exact name.
  for (const char* mode : {"r", "rb+", "wt", "rt", ""}) {
    EXPECT_EQ(messageOf([&] { io->open("/x", mode); }), std::string("Invalid mode: ") + mode);
  }
  // With nothing pushed, the current directory is "./"; after that it is the top of the stack.
  EXPECT_EQ(io->getCurrentDirectory(), "./");
  io->pushDirectory("a");
  io->pushDirectory("b");
  EXPECT_EQ(io->getCurrentDirectory(), "b");
  EXPECT_EQ(io->getStackSize(), 2u);
  EXPECT_TRUE(io->popDirectory());
  EXPECT_TRUE(io->popDirectory());
  EXPECT_FALSE(io->popDirectory());
  EXPECT_TRUE(io->comparePaths("/m/a.obj", "/m/a.obj"));
  EXPECT_FALSE(io->comparePaths("/m/a.obj", "/m/b.obj"));
  // The extension comes from the last dot of the file name, not from the dot in the folder "a.b",
  // and keeps its case.
  EXPECT_EQ(io->getExtension("/m/a.b/model.Obj"), "Obj");
  EXPECT_EQ(io->getDirectory("/m/sub/model.obj"), "/m/sub");
  EXPECT_EQ(io->joinPath("/m/sub", "tex/t.png"), "/m/sub/tex/t.png");
  EXPECT_EQ(io->getOsSeparator(), '/');
}

TEST_F(ModelIOSystem, MissingUnregisteredAndInvalidNames) {
  for (const std::string& name : {(dir / "missing.obj").string(), std::string("nosuchscheme:/a.obj")}) {
    // The same bad name gives a plain false here but an exception from openForReading, whether the
    // file is missing or the scheme is unknown.
    EXPECT_FALSE(io->exists(name)) << name;
    try {
      io->openForReading(name);
      FAIL() << name;
    } catch (const KRV::IssueException& e) {
      EXPECT_EQ(e.code, 300);
      EXPECT_EQ(e.info, name);
      EXPECT_EQ(std::string(e.what()), "300(" + name + "): No valid URI or relative path: " + name);
    }
  }
  write("there.obj", "v 0 0 0\n");
  EXPECT_TRUE(io->exists((dir / "there.obj").string()));
}

/// Counts how often its content is read.
class CountingScheme : public VFS::Scheme {
 public:
  int reads = 0;
  VFS::URI resolve(const VFS::URI& uri) override { return uri; }
  std::shared_ptr<std::istream> open(const VFS::URI& uri) override { return VFS::streamFromContent(*this, uri); }
  std::string getData(const VFS::URI&, bool* ok) override {
    ++reads;
    *ok = true;
    return "content";
  }
  // Accepts the data and drops it, so the content stays the same and only the counter can show a
  // second read.
  bool setData(const VFS::URI&, const std::string&) override { return true; }
};

TEST_F(ModelIOSystem, AFileAskedForAndOpenedIsReadOnce) {
  auto scheme = std::make_shared<CountingScheme>();
  KRV::getVFSContext()->registerScheme("kwtestcount", scheme,
                                       {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  // Asking whether the file exists already reads and keeps its content, so the two opens that
  // follow add no read.
  EXPECT_TRUE(io->exists("kwtestcount:a"));
  EXPECT_EQ(io->open("kwtestcount:a", "rb")->fileSize(), 7u);
  EXPECT_EQ(io->open("kwtestcount:a", "rb")->fileSize(), 7u);
  EXPECT_EQ(scheme->reads, 1);
  // Writing forgets it: the next read sees the new content.
  io->open("kwtestcount:a", "wb");
  EXPECT_TRUE(io->exists("kwtestcount:a"));
  EXPECT_EQ(scheme->reads, 2);
  KRV::getVFSContext()->removeTemporarySchemes();
}

TEST_F(ModelIOSystem, WritingToANameWithoutTargetFailsAtOnce) {
  // The open itself throws, without waiting for a write or flush, so a caller learns of a bad
  // target before producing any data.
  EXPECT_THROW(io->open("nosuchscheme:/out.obj", "wb"), KRV::IssueException);
}

TEST_F(ModelIOSystem, OriginRuleRefusesOtherSchemesAndHosts) {
  auto context = KRV::getVFSContext();
  auto mem = std::make_shared<VFS::MemScheme>();
  mem->addString("t.png", "data");
  context->registerScheme("kwtestmem", mem, {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  write("t.png", "data");
  io->setOrigin((dir / "model.obj").string());
  EXPECT_TRUE(io->exists((dir / "t.png").string()));
  EXPECT_FALSE(io->exists("kwtestmem:t.png"));
  // A name of another scheme is refused with a null stream and a log entry, not with the exception
  // that names outside the folder get.
  EXPECT_EQ(io->openForReading("kwtestmem:t.png"), nullptr);
  // Never fetched: the refusal comes before any read.
  EXPECT_EQ(io->openForReading("http://127.0.0.1:9/t.png"), nullptr);
  EXPECT_NE(logText().find("Refused to read http://127.0.0.1:9/t.png"), std::string::npos) << logText();

  auto remote = std::make_shared<KRV::UnprotecedIOSystem>(context);
  remote->setOrigin("http://127.0.0.1:9/m/model.obj");
  // The path lies in the model's folder, but the host differs, and that alone is enough for a
  // refusal.
  EXPECT_EQ(remote->openForReading("http://127.0.0.2:9/m/t.png"), nullptr);
  EXPECT_EQ(remote->openForReading((dir / "t.png").string()), nullptr);
  context->removeTemporarySchemes();
}

/// The IssueException text a name gets, or "" when it is read.
std::string refusalOf(KRV::BaseIOSystem& io, const std::string& name) {
  try {
    // Both ways of asking are tried, so a refusal thrown by either one becomes the returned text.
    io.exists(name);
    io.openForReading(name);
    return "";
  } catch (const KRV::IssueException& e) {
    EXPECT_EQ(e.code, 300) << name;
    EXPECT_EQ(e.info, name);
    return e.what();
  }
}

TEST_F(ModelIOSystem, ModelsReadOnlyFilesInsideTheirFolder) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "m" / "sub");
  fs::create_directories(dir / "elsewhere");
  write("secret.txt", "secret");
  write("elsewhere/secret.txt", "secret");
  write("m/t.png", "data");
  write("m/sub/t.png", "data");
  fs::create_symlink(dir / "secret.txt", dir / "m" / "link.txt");
  fs::create_symlink(dir / "elsewhere", dir / "m" / "linkedFolder");
  // A link is judged by where it leads: this one ends inside the model's folder and stays
  // readable.
  fs::create_symlink(dir / "m" / "sub" / "t.png", dir / "m" / "inside.png");
  const std::string m = (dir / "m").string();
  io->setOrigin(m + "/model.obj");

  for (const std::string& name : {m + "/t.png", m + "/sub/t.png", m + "/inside.png", m + "/sub/../t.png",
                                  m + "//t.png", "file:" + m + "/t.png"}) {
    EXPECT_EQ(refusalOf(*io, name), "") << name;
  }
  EXPECT_TRUE(io->exists(m + "/t.png"));

  const std::string refused[] = {
      m + "/../secret.txt",                     // dot segments
      m + "/sub/../../secret.txt",              //
      "/etc/passwd",                            // absolute
      "file:///etc/passwd",                     //
      m + "/link.txt",                          // symbolic link to a file outside
      m + "/linkedFolder/secret.txt",           // through a linked folder
      m + "/..%2Fsecret.txt",                   // encoded separators
      m + "/%2e%2e/secret.txt",                 //
      m + "/..%5Csecret.txt",                   //
      m + "/%252e%252e%252fsecret.txt",         // encoded twice
      m + "/..\\secret.txt",                    // backslash
  };
  for (const std::string& name : refused) {
    const std::string text = refusalOf(*io, name);
    // Checking for the refusal text matters because some of these names match no file when taken
    // literally, and a mere "No valid URI" error must not pass as a refusal.
    EXPECT_NE(text.find("): Refused to read "), std::string::npos) << name << ": " << text;
    EXPECT_NE(text.find(" may only refer to files inside its folder " + m + "/"), std::string::npos) << text;
  }

  // Other schemes keep their own folders.
  auto mem = std::make_shared<VFS::MemScheme>();
  mem->addString("m/t.png", "data");
  mem->addString("x.png", "data");
  KRV::getVFSContext()->registerScheme("kwtestmem", mem,
                                       {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Temporary, ""});
  auto inMemory = std::make_shared<KRV::UnprotecedIOSystem>(KRV::getVFSContext());
  inMemory->setOrigin("kwtestmem:m/model.obj");
  EXPECT_EQ(refusalOf(*inMemory, "kwtestmem:m/t.png"), "");
  // The file x.png does exist in the scheme, so the error comes from the folder rule and not from
  // a missing file.
  EXPECT_NE(refusalOf(*inMemory, "kwtestmem:m/../x.png"), "");
  EXPECT_NE(refusalOf(*inMemory, "kwtestmem:m/..%2fx.png"), "");
  // A model at the top of its scheme reads itself and the names beside it.
  inMemory->setOrigin("kwtestmem:x.obj");
  mem->addString("x.obj", "v 0 0 0");
  EXPECT_EQ(refusalOf(*inMemory, "kwtestmem:x.obj"), "");
  EXPECT_EQ(refusalOf(*inMemory, "kwtestmem:x.png"), "");
  KRV::getVFSContext()->removeTemporarySchemes();
}

// A folder of links to a model and its side files elsewhere (as a host
// gathers the files of a project): the model reads the files beside its
// target through the links, and still nothing outside both folders.
TEST_F(ModelIOSystem, AModelLinkedIntoAFolderReadsTheFilesBesideItsTarget) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "models");
  fs::create_directories(dir / "project");
  write("secret.txt", "secret");
  write("models/box.obj", "v 0 0 0");
  write("models/box.mtl", "newmtl a");
  write("project/own.png", "data");
  for (const char* name : {"box.obj", "box.mtl"}) fs::create_symlink(dir / "models" / name, dir / "project" / name);
  fs::create_symlink(dir / "secret.txt", dir / "project" / "secret.txt");
  const std::string project = (dir / "project").string();
  // The origin is itself a link, so two folders count as the model's own: "project", which holds
  // the link, and "models", which holds its target.
  io->setOrigin(project + "/box.obj");
  for (const std::string& name : {project + "/box.obj", project + "/box.mtl", project + "/own.png"}) {
    EXPECT_EQ(refusalOf(*io, name), "") << name;
  }
  // The link sits in the project folder, but its target lies in neither of the two folders.
  EXPECT_NE(refusalOf(*io, project + "/secret.txt"), "");
  // The same file is readable as project/box.mtl; leaving the folder by dot segments is refused
  // even when the path ends beside the target.
  EXPECT_NE(refusalOf(*io, project + "/../models/box.mtl"), "");
}

TEST(ModelOriginFolder, DecodingForTheContainmentTest) {
  // Hex digits count in either case and backslashes become slashes, but dot segments and double
  // slashes stay, so resolving them is a separate step.
  EXPECT_EQ(KRV::decodePathForContainment("/a/%2e%2E%2f%2Fb%5cc"), "/a/..//b/c");
  // Incomplete or non-hex escapes pass through unchanged, including a lone percent sign at the
  // end.
  EXPECT_EQ(KRV::decodePathForContainment("/a%2/%zz%"), "/a%2/%zz%");
  EXPECT_EQ(KRV::decodePathForContainment("a\\b"), "a/b");
}

}  // namespace
