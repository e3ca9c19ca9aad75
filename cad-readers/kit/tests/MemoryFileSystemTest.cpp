// Exchange_MemoryFileSystem as OpenCASCADE's writers reach it: through the
// default file system, for the paths held and for no other.
#include <gtest/gtest.h>

#include <OSD_FileSystem.hxx>

#include <boost/filesystem.hpp>

#include <array>
#include <istream>
#include <ostream>
#include <string>

#include "ScratchFolderTest.h"
#include "kit/Exchange/Exchange_MemoryFileSystem.h"

namespace ferrox_memory_file_system_test {

using namespace ferrox;

// Writes and reads files through OpenCASCADE's default file system while Exchange_MemoryFileSystem
// holds some of their paths, then compares bytes, stream positions and what exists on the disk. A
// path is served from memory while the object returned by Hold lives and its file stays within the
// memory limit; otherwise it goes to the disk. The tests therefore keep that object in a named
// variable and close each writing stream by ending its scope before they read the path back.
class FerroxMemoryFileSystem : public ferrox_kit_test::ScratchFolderTest {
protected:
  FerroxMemoryFileSystem() : ScratchFolderTest("ferroxMemoryFileSystem") {}
};

// Written a few bytes at a time with the positions asked between, as the glTF
// writer does, and read back whole and from an offset; nothing reaches the
// disk.
TEST_F(FerroxMemoryFileSystem, HeldPathIsWrittenAndReadBackInMemory) {
  const std::string path = Path("data.bin.tmp");
  const Handle(OSD_FileSystem)& files = OSD_FileSystem::DefaultFileSystem();
  // The result must stay in a variable for the whole test: the path is released when it is
  // destroyed.
  const auto held = Exchange_MemoryFileSystem::Instance().Hold(path);
  {
    const std::shared_ptr<std::ostream> out =
        files->OpenOStream(path.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out != nullptr);
    EXPECT_TRUE(files->IsOpenOStream(out));
    EXPECT_EQ(static_cast<std::streamoff>(out->tellp()), 0);
    out->write("abc", 3);
    EXPECT_EQ(static_cast<std::streamoff>(out->tellp()), 3);
    out->put('\0');
    out->write("defgh", 5);
    // The zero byte counts like the others: 3 + 1 + 5 = 9.
    EXPECT_EQ(static_cast<std::streamoff>(out->tellp()), 9);
    out->flush();
    EXPECT_TRUE(out->good());
  }
  EXPECT_FALSE(boost::filesystem::exists(path));

  const std::shared_ptr<std::istream> in = files->OpenIStream(path.c_str(), std::ios::in | std::ios::binary);
  ASSERT_TRUE(in != nullptr);
  EXPECT_TRUE(files->IsOpenIStream(in));
  std::array<char, 16> buffer{};
  in->read(buffer.data(), buffer.size());
  // The read asks for 16 bytes and gets 9, which also sets the end-of-file state checked next. The
  // expected string is given its length, as it would otherwise end at the zero byte.
  EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(in->gcount())), std::string("abc\0defgh", 9));
  EXPECT_TRUE(in->eof());

  // Offset 4 skips "abc" and the zero byte, so the first byte read is 'd'.
  const std::shared_ptr<std::istream> tail = files->OpenIStream(path.c_str(), std::ios::in | std::ios::binary, 4);
  ASSERT_TRUE(tail != nullptr);
  tail->read(buffer.data(), buffer.size());
  // The buffer still holds bytes of the earlier read after the first five, so only gcount tells
  // where this one ends.
  EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(tail->gcount())), "defgh");

  // Opening it for writing again starts it empty; writes larger than the
  // stream's buffer come between small ones in order.
  {
    const std::shared_ptr<std::ostream> again = files->OpenOStream(path.c_str(), std::ios::out | std::ios::binary);
    ASSERT_TRUE(again != nullptr);
    EXPECT_EQ(static_cast<std::streamoff>(again->tellp()), 0);
    const std::string large(200'000, 'L');  // beyond the stream's buffer, within the memory limit
    again->write("xy", 2);
    again->write(large.data(), static_cast<std::streamsize>(large.size()));
    // 2 + 200,000 bytes; the loop then adds 400,000 and the last put one more, giving 600,003.
    EXPECT_EQ(static_cast<std::streamoff>(again->tellp()), 200'002);
    for (int i = 0; i < 40'000; ++i) again->write("0123456789", 10);
    again->put('z');
    EXPECT_EQ(static_cast<std::streamoff>(again->tellp()), 600'003);
  }
  std::string expected = "xy" + std::string(200'000, 'L');
  for (int i = 0; i < 40'000; ++i) expected += "0123456789";
  expected += 'z';
  const std::shared_ptr<std::istream> whole = files->OpenIStream(path.c_str(), std::ios::in | std::ios::binary);
  ASSERT_TRUE(whole != nullptr);
  // One byte longer than expected, so that a surplus byte in the file shows up in gcount instead
  // of going unread.
  std::string read(expected.size() + 1, '\0');
  whole->read(read.data(), static_cast<std::streamsize>(read.size()));
  read.resize(static_cast<std::size_t>(whole->gcount()));
  // Comparing inside EXPECT_TRUE keeps hundreds of thousands of bytes out of a failure message;
  // the size is printed instead.
  EXPECT_TRUE(read == expected) << read.size();
}

// A held file that outgrows the memory limit goes on, whole, on the disk
// under its path, and is read from there.
TEST_F(FerroxMemoryFileSystem, FileOutgrowingTheLimitMovesToTheDisk) {
  const std::string path = Path("large.bin.tmp");
  const Handle(OSD_FileSystem)& files = OSD_FileSystem::DefaultFileSystem();
  const auto held = Exchange_MemoryFileSystem::Instance().Hold(path);
  std::string expected;
  {
    const std::shared_ptr<std::ostream> out = files->OpenOStream(path.c_str(), std::ios::out | std::ios::binary);
    ASSERT_TRUE(out != nullptr);
    // Runs until the content is more than 100,000 bytes past the limit, so many small writes
    // follow the one that crosses it. The chunks are "0,", "1,", "2," and so on, so a lost,
    // repeated or misplaced one changes the content.
    for (std::size_t i = 0; expected.size() <= Exchange_MemoryFileSystem::kMemoryLimit + 100'000; ++i) {
      const std::string chunk = std::to_string(i) + ",";
      out->write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      expected += chunk;
      // The position must count from the start of the file, whether the bytes are in memory or on
      // the disk.
      if (i % 50'000 == 0) EXPECT_EQ(static_cast<std::streamoff>(out->tellp()), static_cast<std::streamoff>(expected.size()));
    }
    out->flush();
    EXPECT_TRUE(out->good());
    // The path is given up although `held` is still alive and the stream is still open.
    EXPECT_FALSE(Exchange_MemoryFileSystem::Instance().IsSupportedPath(path.c_str()));
  }
  // An ASSERT, because file_size throws when the file is missing.
  ASSERT_TRUE(boost::filesystem::exists(path));
  EXPECT_EQ(boost::filesystem::file_size(path), expected.size());
  const std::shared_ptr<std::istream> in = files->OpenIStream(path.c_str(), std::ios::in | std::ios::binary);
  ASSERT_TRUE(in != nullptr);
  // The stream opened through the default file system is not one of the memory file system's, so
  // the bytes come from the disk.
  EXPECT_FALSE(Exchange_MemoryFileSystem::Instance().IsOpenIStream(in));
  std::string read(expected.size() + 1, '\0');
  in->read(read.data(), static_cast<std::streamsize>(read.size()));
  read.resize(static_cast<std::size_t>(in->gcount()));
  EXPECT_TRUE(read == expected) << read.size();
}

// Other paths, and a held path once released, are the disk's.
TEST_F(FerroxMemoryFileSystem, OtherAndReleasedPathsGoToTheDisk) {
  const std::string heldPath = Path("held.bin.tmp");
  const std::string otherPath = Path("other.bin");
  const Handle(OSD_FileSystem)& files = OSD_FileSystem::DefaultFileSystem();
  {
    const auto held = Exchange_MemoryFileSystem::Instance().Hold(heldPath);
    EXPECT_TRUE(Exchange_MemoryFileSystem::Instance().IsSupportedPath(heldPath.c_str()));
    EXPECT_FALSE(Exchange_MemoryFileSystem::Instance().IsSupportedPath(otherPath.c_str()));
    const std::shared_ptr<std::ostream> out = files->OpenOStream(otherPath.c_str(), std::ios::out | std::ios::binary);
    ASSERT_TRUE(out != nullptr);
    out->write("xyz", 3);
    out->flush();
    // The flush makes the file visible on the disk while the stream is still open.
    EXPECT_TRUE(boost::filesystem::exists(otherPath));
    EXPECT_FALSE(Exchange_MemoryFileSystem::Instance().IsOpenOStream(out));
  }
  // `held` went out of scope at the brace above, and that alone releases the path.
  EXPECT_FALSE(Exchange_MemoryFileSystem::Instance().IsSupportedPath(heldPath.c_str()));
  {
    const std::shared_ptr<std::ostream> out = files->OpenOStream(heldPath.c_str(), std::ios::out | std::ios::binary);
    ASSERT_TRUE(out != nullptr);
    out->write("on disk", 7);
  }
  // Nothing flushed this stream explicitly; its destruction at the end of the scope writes the 7
  // bytes, so the size is only checked after it.
  EXPECT_EQ(boost::filesystem::file_size(heldPath), 7u);
}

}  // namespace ferrox_memory_file_system_test
