/*
 * Tests AsyncFrameWriter, which queues frames and saves them on a background thread,
 * FrameSequenceWriter, which numbers frames and describes the recording in sequenceInfo.json, and
 * makeUniqueDirectoryName. A writer finishes its pending work in its destructor, so each one lives
 * in an inner block and the files are checked after that block ends. To fill the queue without
 * relying on timing, a special VFS scheme holds the background thread inside a write until the
 * test lets it go on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <json/json.h>
#include <unistd.h>

#include "ApplicationFramework/KRVAsyncFrameWriter.h"
#include "ApplicationFramework/KRVFrameSequenceWriter.h"
#include "Base/KRVLog.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "TestSupport/KRVTestScratchFolder.h"

using namespace KRV;

namespace {

// A terminal scheme over a folder whose writes wait at a gate until the test
// opens it: the writer's background thread then blocks on "storage".
class GatedScheme : public VFS::Scheme {
 public:
  explicit GatedScheme(std::filesystem::path root) : root_(std::move(root)) {}
  VFS::URI resolve(const VFS::URI& uri) override { return uri; }
  std::shared_ptr<std::istream> open(const VFS::URI& uri) override { return VFS::streamFromContent(*this, uri); }
  std::string getData(const VFS::URI& uri, bool* ok) override {
    // Leading slashes are removed because joining root_ with an absolute path would discard root_.
    // The path therefore needs at least one character other than a slash.
    std::ifstream in(root_ / uri.getPath().substr(uri.getPath().find_first_not_of('/')), std::ios::binary);
    if (ok) *ok = static_cast<bool>(in);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool setData(const VFS::URI& uri, const std::string& data) override {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Counted and announced under the mutex before waiting, so a test in waitForBlockedWriter
      // cannot miss the arrival.
      ++waiting_;
      changed_.notify_all();
      // Releases the mutex while waiting. Once the gate is open it stays open, and later writes
      // pass straight through.
      changed_.wait(lock, [this] { return open_; });
      --waiting_;
    }
    const auto path = root_ / uri.getPath().substr(uri.getPath().find_first_not_of('/'));
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << data;
    return static_cast<bool>(out);
  }
  void waitForBlockedWriter() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  void openGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    // Writers and the test wait on the same condition variable with different predicates, so all
    // of them are woken.
    changed_.notify_all();
  }

 private:
  std::filesystem::path root_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Number of writes now held at the gate, guarded by mutex_ like open_.
  int waiting_ = 0;
  bool open_ = false;
};

class FrameWriterTest : public Testing::ScratchFolderTest {
 protected:
  FrameWriterTest() : ScratchFolderTest("kw_frames_") {}
  // Setting the intrinsics, even to default values, is what makes the writer produce an
  // _intrDisp.xml next to the image.
  static ColorDepthImagePair smallFrame(bool withIntrinsics) {
    ColorDepthImagePair frame;
    frame.image.allocate(4, 2);
    if (withIntrinsics) frame.intrinsicDisplay = IntrinsicData();
    return frame;
  }
};

TEST_F(FrameWriterTest, FullQueueRefusesWhileStorageIsBlocked) {
  auto gate = std::make_shared<GatedScheme>(dir);
  getVFSContext()->registerScheme("gated-test", gate,
                                  VFS::SchemeInfo{VFS::SchemeOrigin::System, VFS::SchemeLifetime::Temporary, ""});
  {
    AsyncFrameWriter writer("png");
    EXPECT_EQ(writer.getImageExtension(), ".png");
    // The first frame is taken by the background thread, which then blocks.
    ASSERT_TRUE(writer.write({smallFrame(true), "gated-test:/f_first", {}}));
    // Needed for an exact count: the first frame has now left the queue, so the 30 that follow
    // fill it. Otherwise the first might still take up a slot and the last of the 30 be refused.
    gate->waitForBlockedWriter();
    for (int i = 0; i < 30; ++i)
      ASSERT_TRUE(writer.write({smallFrame(true), "gated-test:/f_" + std::to_string(i), {}})) << i;
    AsyncFrameWriter::QueuedFrame refused{smallFrame(true), "gated-test:/f_refused", {}};
    // std::move is only a cast, and a refused frame is not moved from. Its prefix is still intact,
    // so a caller could offer the same frame again.
    EXPECT_FALSE(writer.write(std::move(refused)));
    EXPECT_EQ(refused.pathPrefix, "gated-test:/f_refused");
    // A second refusal, there to show below that the warning is not repeated.
    EXPECT_FALSE(writer.write({smallFrame(true), "gated-test:/f_refused2", {}}));
    // Must come before the end of the block, where the writer's destructor waits for a thread that
    // is still held at the gate.
    gate->openGate();
  }  // drains all 31 frames
  const std::string text = logText();
  const std::string warning =
      "WARNING: AsyncFrameWriter::write: Cannot process images fast enough. Some images will be dropped\n";
  ASSERT_NE(text.find(warning), std::string::npos);
  // First and last occurrence coincide, so two refusals logged the warning just once.
  EXPECT_EQ(text.find(warning), text.rfind(warning));
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(std::filesystem::exists(dir / ("f_" + std::to_string(i) + "_intrDisp.xml")));
  EXPECT_FALSE(std::filesystem::exists(dir / "f_refused_intrDisp.xml"));
  // Takes the gated scheme out of the shared VFS context, so that later tests don't find it.
  getVFSContext()->removeTemporarySchemes();
}

TEST_F(FrameWriterTest, DestructionDrainsAndFilesPerFrame) {
  const std::string base = "file:" + dir.string();
  {
    // The extension may be given with or without its dot; the test above passes "png" and gets
    // ".png".
    AsyncFrameWriter writer(".png");
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(writer.write({smallFrame(false), base + "/plain_" + std::to_string(i), {}}));
    ColorDepthImagePair depthFrame = smallFrame(true);
    ColorDepthImagePair::DepthData depth;
    depth.depthImage.allocate(4, 2);
    depthFrame.depthData = depth;
    ASSERT_TRUE(writer.write({depthFrame, base + "/depth", {}}));
  }
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(std::filesystem::exists(dir / ("plain_" + std::to_string(i) + ".png")));
  EXPECT_FALSE(std::filesystem::exists(dir / "plain_0_intrDisp.xml"));
  // Depth data adds the .zbuf file and two XML files of its own. No SLAM pose is set, hence no
  // _slamPose.xml.
  for (const char* suffix : {".png", "_intrDisp.xml", ".zbuf", "_intrDepth.xml", "_extrDepth.xml"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("depth") + suffix))) << suffix;
  EXPECT_FALSE(std::filesystem::exists(dir / "depth_slamPose.xml"));
}

TEST_F(FrameWriterTest, UnknownExtensionIsLoggedAndSkipsTheFrame) {
  const std::string base = "file:" + dir.string();
  {
    AsyncFrameWriter writer("");
    EXPECT_EQ(writer.getImageExtension(), ".");
    // True means only that the frame was queued. The unusable extension comes to light later on
    // the background thread, which logs the error and writes none of the frame's other files.
    ASSERT_TRUE(writer.write({smallFrame(true), base + "/x", {}}));
  }
  EXPECT_NE(logText().find("ERROR: Error while writing data in background thread: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "x_intrDisp.xml"));
}

TEST_F(FrameWriterTest, SequenceNamesCountsAndDescription) {
  const std::string folder = "file:" + dir.string() + "/rec";
  {
    FrameSequenceWriter writer(folder, "image_", "png");
    // One number is used per call, not per image: these three calls take 0 to 2, the pair takes 3
    // in cam0 and cam1, the empty call takes none, and the last takes 4, leaving the index at 5.
    for (int i = 0; i < 3; ++i) writer.writeFrames({smallFrame(false)});
    EXPECT_EQ(writer.getFrameIndex(), 3u);
    writer.writeFrames({smallFrame(false), smallFrame(false)});
    writer.writeFrames({});
    writer.writeFrames({smallFrame(false)});
    EXPECT_EQ(writer.getFrameIndex(), 5u);
  }
  for (const char* name : {"image_00000.png", "image_00001.png", "image_00002.png", "cam0/image_00003.png",
                           "cam1/image_00003.png", "image_00004.png"})
    EXPECT_TRUE(std::filesystem::exists(dir / "rec" / name)) << name;
  std::ifstream in(dir / "rec" / "sequenceInfo.json");
  Json::Value description;
  ASSERT_TRUE(Json::Reader().parse(in, description));
  // Counts numbered frames, so the pair counts once although six images were saved.
  EXPECT_EQ(description["numberOfFrames"].asInt(), 5);
  EXPECT_EQ(description["version"].asInt(), 1);
  EXPECT_EQ(description["imageSequence"].asString(), "kwSDKImageRecording");
  EXPECT_TRUE(description["deviceInfo"]["availableCameras"].isArray());
  EXPECT_TRUE(description["timestamp"].isDouble());
}

TEST_F(FrameWriterTest, NoFramesNoDescriptionAndFailedFramesAreNotCounted) {
  { FrameSequenceWriter writer("file:" + dir.string() + "/empty", "image_", "png"); }
  EXPECT_FALSE(std::filesystem::exists(dir / "empty" / "sequenceInfo.json"));
  {
    // Frames whose image cannot be encoded are accepted but not saved.
    FrameSequenceWriter writer("file:" + dir.string() + "/bad", "image_", "nosuchformat");
    writer.writeFrames({smallFrame(false)});
    writer.writeFrames({smallFrame(false)});
  }
  std::ifstream in(dir / "bad" / "sequenceInfo.json");
  Json::Value description;
  ASSERT_TRUE(Json::Reader().parse(in, description));
  // The description is still written because frames were handed in, but its count covers only
  // those saved.
  EXPECT_EQ(description["numberOfFrames"].asInt(), 0);
}

// Starts numbering just below the wrap.
class LateSequenceWriter : public FrameSequenceWriter {
 public:
  using FrameSequenceWriter::FrameSequenceWriter;
  void seed(uint64_t index) { frameIndex = index; }
};

TEST_F(FrameWriterTest, NumbersWrapAfterFiveDigits) {
  {
    LateSequenceWriter writer("file:" + dir.string(), "image_", "png");
    // The name has five digits, so 99999 is the last number; the next index is 0, not 100000.
    writer.seed(99999);
    writer.writeFrames({smallFrame(false)});
    EXPECT_EQ(writer.getFrameIndex(), 0u);
    writer.writeFrames({smallFrame(false)});
    EXPECT_EQ(writer.getFrameIndex(), 1u);
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "image_99999.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "image_00000.png"));
}

TEST_F(FrameWriterTest, UniqueDirectoryNamesNeverLandOnFiles) {
  const std::string base = (dir / "record").string();
  std::filesystem::create_directories(dir / "record_0");
  std::filesystem::create_directories(dir / "record_1");
  // Suffixes are tried upwards from 0 and the first free one is taken, here 2.
  EXPECT_EQ(makeUniqueDirectoryName(base), base + "_2");
  // The temporary stream closes at the end of the statement, leaving a plain file that occupies
  // the name just as a folder would.
  std::ofstream(dir / "record_2") << "plain file";
  EXPECT_EQ(makeUniqueDirectoryName(base), base + "_3");
  // The scheme prefix is accepted but not part of the returned name.
  EXPECT_EQ(makeUniqueDirectoryName("file:" + base), base + "_3");
  // The file system sees a name only up to a NUL, where something exists:
  // refused, instead of searching for ever.
  EXPECT_THROW(makeUniqueDirectoryName(std::string("file:/\0", 7) + base), FileSystemUtils::filesystem_error);
  // The part before the NUL, "record", was never created here, and the name is refused all the
  // same.
  EXPECT_THROW(makeUniqueDirectoryName(base + std::string("\0x", 2)), FileSystemUtils::filesystem_error);
}

}  // namespace
