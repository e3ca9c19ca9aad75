/*
 * Contrasts two ways of handing out streams. The plain section source returns one cached stream
 * whose position its users share, while the ACIS source makes a new stream on each call, starting
 * at the marker, which lets two threads read it at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/INVBase_ACISSource.h"
#include "base/INVBase_SectionDataSource.h"

namespace ferrox::internal {
namespace {

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Reads from the current position through the stream buffer and leaves it at the end, so reading
// the same stream again gives an empty string until someone seeks back.
std::string ReadAll(std::istream& stream) { return {std::istreambuf_iterator<char>(stream), {}}; }

TEST(INVBase_SectionDataSourceTest, ViewAndStreamAreMadeOnceAndShared) {
  INVBase_SectionDataSource source(Bytes("abcdef"));
  Base_ByteView* view = source.GetByteView();
  ASSERT_EQ(view->Remaining(), 6u);
  // Two of the six bytes are consumed here, so the 4 seen through the second call proves that the
  // cursor is shared.
  view->cursor += 2;
  EXPECT_EQ(source.GetByteView(), view);
  EXPECT_EQ(source.GetByteView()->Remaining(), 4u);

  auto stream = source.GetStream();
  EXPECT_EQ(ReadAll(*stream), "abcdef");
  EXPECT_EQ(source.GetStream(), stream);  // the same stream, at its end
  stream->clear();
  // Offset 3 of "abcdef" leaves "def"; reading it through another GetStream call shows that the
  // seek acted on the shared stream.
  stream->seekg(3);
  EXPECT_EQ(ReadAll(*source.GetStream()), "def");
}

TEST(INVBase_SectionDataSourceTest, ACISStreamStartsAtTheMarkerOnEveryCall) {
  // The marker is "ASM BinaryFile4" with its digit, so the text without the 4 gives no stream. In
  // the last case the marker occurs twice and the first one, at offset 1, is taken; the second
  // remains ordinary data.
  struct Case {
    std::string bytes;
    const char* expected;  // null: no stream
  } cases[] = {
      {"head ASM BinaryFile4 data", "ASM BinaryFile4 data"},
      {"ASM BinaryFile4", "ASM BinaryFile4"},
      {"ASM BinaryFile", nullptr},
      {"", nullptr},
      {"xASM BinaryFile4aASM BinaryFile4b", "ASM BinaryFile4aASM BinaryFile4b"},
  };
  for (const Case& c : cases) {
    INVBase_ACISSource source(Bytes(c.bytes));
    for (int call = 0; call < 2; ++call) {
      auto stream = source.GetStream();
      if (!c.expected) {
        EXPECT_EQ(stream, nullptr) << c.bytes;
        continue;
      }
      ASSERT_NE(stream, nullptr) << c.bytes;
      // A second call gets a fresh stream at the marker, however far the
      // first was read.
      EXPECT_EQ(ReadAll(*stream), c.expected) << c.bytes << ", call " << call;
    }
  }
}

TEST(INVBase_SectionDataSourceTest, ACISStreamsOnTwoThreadsReadTheSameBytes) {
  std::string data = "prefix ASM BinaryFile4";
  // The long tail keeps both threads reading for a while, which gives their reads a chance to
  // overlap.
  data.append(100000, 'z');
  INVBase_ACISSource source(Bytes(data));
  std::string first, second;
  // The temporary pointer lives until the full expression ends, so the stream outlasts ReadAll.
  // Each thread writes its own string, and the strings are compared only after both joins.
  std::thread a([&] { first = ReadAll(*source.GetStream()); });
  std::thread b([&] { second = ReadAll(*source.GetStream()); });
  a.join();
  b.join();
  // "prefix " is 7 bytes long, so the marker starts at offset 7.
  EXPECT_EQ(first, data.substr(7));
  EXPECT_EQ(second, data.substr(7));
}

}  // namespace
}  // namespace ferrox::internal
