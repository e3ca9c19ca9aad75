/*
 * Tests the helpers that turn objects into bytes and files, with zlib compression chosen by the
 * file name. A small serialisable class and a pose serve as payloads, first in memory and then
 * through real files in a temporary folder. The calls that fill an existing object throw on
 * failure, whereas the call that creates an object returns null and logs the reason, so the file
 * tests check both exceptions and captured log lines.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <zlib.h>

#include "DataBases/Camera/KRVBinaryRecords.h"
#include "FileIO/KRVBinarySerializerUtils.h"
#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVLog.h"

using namespace KRV;
namespace BSU = KRV::BinarySerializerUtils;

namespace {

// Minimal payload: a version followed by one string, which makes its size easy to predict. The
// switch lets a test declare the object not serialisable without needing a second class.
class Record : public Base {
 public:
  bool canSerialize() const override { return serializable; }
  void writeBinary(BinarySerializerOutputStream& out) const override {
    out.writeInt16(int16_t(1));
    out.writeString(text);
  }
  void readBinary(BinarySerializerInputStream& in) override {
    in.readInt16();
    text = in.readString();
  }
  bool serializable = true;
  std::string text;
};

}  // namespace

TEST(BinarySerializerUtils, CompressionFollowsTheName) {
  struct Case {
    const char* name;
    bool uncompressed;
  };
  // Only a name that ends in exactly ".binz" means compression. The match is case-sensitive, needs
  // the dot, ignores any scheme in front and fails as soon as something such as "?q" follows.
  for (const Case& c : std::vector<Case>{{"a.binz", false},
                                         {"mem:/x/a.binz", false},
                                         {"a.BINZ", true},
                                         {"a.bin", true},
                                         {"a.binz?q", true},
                                         {"binz", true},
                                         {".binz", false}})
    EXPECT_EQ(BSU::isUncompressedFileName(c.name), c.uncompressed) << c.name;
}

TEST(BinarySerializerUtils, SerializeAndDeserializeObjectsAndValues) {
  Record record;
  record.text = std::string(10000, 'x');
  for (bool uncompressed : {true, false}) {
    const std::string bytes = BSU::serialize(record, uncompressed);
    if (!uncompressed) {
      // 0x78 0x01 is a zlib header: deflate with a 32 KB window at the lowest compression level
      // setting.
      EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x78);
      EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x01);
      EXPECT_LT(bytes.size(), 200u);
    } else {
      // The version takes 4 bytes, the string's tag and length 6, and its characters 10000.
      EXPECT_EQ(bytes.size(), 4u + 6u + 10000u);
    }
    Record back;
    BSU::deserialize(back, bytes, uncompressed);
    EXPECT_EQ(back.text, record.text);
  }
  const EuclideanTransform pose = EuclideanTransform::identity();
  EuclideanTransform back;
  BSU::deserialize(back, BSU::serialize(pose, false), false);
  EXPECT_EQ(back, pose);

  Record wrong;
  // The pose record starts with a 16-bit integer, just as Record expects, but goes on with a flag
  // where Record reads its string. The mismatch is therefore found at the second element.
  EXPECT_THROW(BSU::deserialize(wrong, BSU::serialize(pose, true), true), BinarySerializerError);
  // Here plain bytes are passed off as compressed. They do not begin with a zlib header, and the
  // failure surfaces as the same exception type.
  EXPECT_THROW(BSU::deserialize(wrong, BSU::serialize(pose, true), false), BinarySerializerError);
}

TEST(BinarySerializerUtils, ObjectsThatCannotBeSerialisedAreRefusedBeforeWriting) {
  Record record;
  record.serializable = false;
  BinarySerializerOutputStream out;
  try {
    BSU::writeObject(out, record);
    FAIL();
  } catch (const BSU::ObjectNotSerializableException& e) {
    EXPECT_STREQ(e.what(), "Base object is not serializable\n");
  }
  // An empty stream proves that canSerialize is asked before the first element is written, so a
  // refusal leaves no partial record behind.
  EXPECT_EQ(out.getSize(), 0);
}

namespace {

// Creates a folder on construction and deletes it with its contents on destruction. The name
// depends on the process id alone, so within one process only one instance may be alive at a time.
struct TempFolder {
  TempFolder() : path(std::filesystem::temp_directory_path() / ("kwbsu" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name, const std::string& content) const {
    const std::string full = (path / name).string();
    // The stream is a temporary that is closed at the end of this statement, so the content is on
    // disk before the path is returned.
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  std::filesystem::path path;
};

// Collects log lines for as long as it lives. The listener holds a pointer to this object, so the
// destructor has to remove it, and it leaves the level at LOG_WARNING.
class BinzLogCapture {
 public:
  BinzLogCapture() {
    // A missing file is reported only at debug level, which would not show up at LOG_WARNING.
    Log::the().setLogLevel(LOG_DEBUG);
    Log::the().setListener([this](const char* text, int length) { lines.emplace_back(text, length); });
  }
  ~BinzLogCapture() {
    Log::the().removeListener();
    Log::the().setLogLevel(LOG_WARNING);
  }
  std::vector<std::string> lines;
};

}  // namespace

TEST(BinarySerializerUtils, ReadingFilesThroughTheFileSystem) {
  TempFolder folder;
  Record record;
  record.text = "stored";
  const std::string plain = folder.file("r.bin", BSU::serialize(record, true));
  const std::string packed = folder.file("r.binz", BSU::serialize(record, false));
  EXPECT_EQ(BSU::readFile(plain), BSU::serialize(record, true));
  // The same record is read plain, compressed and through a file URI. No flag is passed, so the
  // name alone decides whether the bytes are inflated.
  for (const std::string& uri : {plain, packed, "file://" + packed}) {
    Record back;
    BSU::readFromFile(back, uri);
    EXPECT_EQ(back.text, "stored") << uri;
    EXPECT_EQ(BSU::read<Record>(uri)->text, "stored");
  }
  const std::string missing = (folder.path / "missing.bin").string();
  try {
    BSU::readFile(missing);
    FAIL();
  } catch (const BSU::FileNotFoundException& e) {
    EXPECT_EQ(std::string(e.what()), "Could not read file " + missing);
  }
  // For reading, an unknown scheme counts as a file that was not found.
  EXPECT_THROW(BSU::readFile("no-such-scheme:/x"), BSU::FileNotFoundException);

  BinzLogCapture log;
  EXPECT_EQ(BSU::read<Record>(missing), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(log.lines[0].rfind("DEBUG: BinarySerializerUtils::read(" + missing + "): Could not read file ", 0), 0u);
  log.lines.clear();
  const std::string wrong = folder.file("wrong.bin", BSU::serialize(EuclideanTransform::identity(), true));
  EXPECT_EQ(BSU::read<Record>(wrong), nullptr);
  ASSERT_FALSE(log.lines.empty());
  // Unlike a missing file, a file with the wrong content is logged as an error. Only the last line
  // is compared, because others may come before it.
  EXPECT_EQ(log.lines.back(), "ERROR: BinarySerializerUtils::read(" + wrong +
                                  "): Expected to read 'STRING_ELEMENT', but got 'BOOL_ELEMENT'\n");
}

TEST(BinarySerializerUtils, WritingFilesCreatesFoldersAndBinzInflatesWithZlib) {
  TempFolder folder;
  Record record;
  record.text = std::string(5000, 'q');
  // Neither "deep" nor "er" exists yet, so writeToFile has to create both levels.
  const std::string packed = (folder.path / "deep" / "er" / "r.binz").string();
  BSU::writeToFile(packed, record);
  std::ifstream in(packed, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x78);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x01);
  std::vector<uint8_t> plain(6000);
  uLongf size = plain.size();
  // zlib's own uncompress accepts the bytes as they are, so a .binz file is a bare zlib stream
  // without any header added. The buffer of 6000 exceeds the 5010 bytes expected, and size is
  // overwritten with the real length.
  ASSERT_EQ(uncompress(plain.data(), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()), Z_OK);
  EXPECT_EQ(size, 4u + 6u + 5000u);
  Record back;
  BSU::readFromFile(back, packed);
  EXPECT_EQ(back.text, record.text);

  const std::string plainName = (folder.path / "r.BINZ").string();
  BSU::writeToFile(plainName, record);
  // The upper-case suffix does not select compression, so the file holds the plain record.
  EXPECT_EQ(BSU::readFile(plainName), BSU::serialize(record, true));
  EXPECT_THROW(BSU::writeFile("x", "unknown-scheme:/a"), std::exception);
}
