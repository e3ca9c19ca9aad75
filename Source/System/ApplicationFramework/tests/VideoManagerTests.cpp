/*
 * Drives the video manager with fake sources that append every call they receive to one shared
 * list, then compares that list with the expected order. The manager picks the source type from
 * the URL, prepares, opens and, if needed, starts it, and stops and closes it when it is
 * destroyed. The fakes are registered with the type factory once per process, and tests that
 * compare calls clear the list first. Other tests cover the error codes, the alias names and the
 * base class defaults.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "Base/KRVTypeFactory.h"
#include "ApplicationFramework/KRVURLParser.h"
#include "ApplicationFramework/KRVVideoManager.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "ApplicationFramework/KRVVideoV4L2.h"

using namespace KRV;

namespace {

// One list for all fakes, because the manager creates the source itself and the recorded close has
// to outlive it.
std::vector<std::string>& calls() {
  static std::vector<std::string> list;
  return list;
}

// Fake sources: Opens (opens, starts on request), AlreadyRunning (runs after
// open), NeverOpens, NeverStarts. Every call is recorded.
template <bool kOpens, bool kRunsAfterOpen, bool kStarts>
class FakeVideo : public VideoBase {
 public:
  void prepare() override { calls().push_back("prepare"); }
  void open(const URLParser& url) override {
    calls().push_back("open " + url.getParameter("device"));
    // open returns nothing, so the flags set here are how the manager learns whether it worked and
    // whether a start is still needed.
    opened = kOpens;
    running = kRunsAfterOpen;
  }
  void close() override { calls().push_back("close"); }
  bool getImage(const std::shared_ptr<Image>&) override { return false; }
  void start() override {
    calls().push_back("start");
    // Without kStarts the request is recorded but the source stays stopped, which the manager has
    // to notice.
    if (kStarts) running = true;
  }
  void stop() override {
    calls().push_back("stop");
    running = false;
  }
};

using OpensVideo = FakeVideo<true, false, true>;
using RunningVideo = FakeVideo<true, true, true>;
using ClosedVideo = FakeVideo<false, false, true>;
using StuckVideo = FakeVideo<true, false, false>;
// A class of its own, so that a dynamic_cast can tell the source made for "VideoFile" from the
// other fakes.
class FileVideo : public OpensVideo {};

// Called at the start of each test that needs the fakes; the once flag keeps the types from being
// registered twice.
void registerFakes() {
  static std::once_flag once;
  std::call_once(once, [] {
    TypeFactory::registerType(makeTypeDescriptor<OpensVideo>("VideoFakeOpens", "VideoBase"));
    TypeFactory::registerType(makeTypeDescriptor<RunningVideo>("VideoFakeRunning", "VideoBase"));
    TypeFactory::registerType(makeTypeDescriptor<ClosedVideo>("VideoFakeClosed", "VideoBase"));
    TypeFactory::registerType(makeTypeDescriptor<StuckVideo>("VideoFakeStuck", "VideoBase"));
    TypeFactory::registerType(makeTypeDescriptor<FileVideo>("VideoFile", "VideoBase"));
  });
}

using KRV::Testing::CapturedLog;

TEST(VideoManager, OpensStartsAndStopsBeforeClose) {
  registerFakes();
  calls().clear();
  {
    VideoManager manager("VideoFakeOpens://device=\"3\"");
    ASSERT_NE(manager.getSource(), nullptr);
    EXPECT_TRUE(manager.getSource()->isRunning());
    // The source already runs, so this adds no "start" to the list.
    EXPECT_TRUE(manager.ensureRunning());
    manager.stop();
    EXPECT_FALSE(manager.getSource()->isRunning());
    EXPECT_TRUE(manager.ensureRunning());
  }
  // The first "stop" is the explicit one, the second "start" comes from ensureRunning, and the
  // last two entries come from the manager's destructor.
  const std::vector<std::string> expected = {"prepare", "open 3", "start", "stop", "start", "stop", "close"};
  EXPECT_EQ(calls(), expected);
}

TEST(VideoManager, RunningSourceIsNotStartedAgain) {
  registerFakes();
  calls().clear();
  { VideoManager manager("VideoFakeRunning://device=0"); }
  // There is no "start", because the source was already running after open.
  const std::vector<std::string> expected = {"prepare", "open 0", "stop", "close"};
  EXPECT_EQ(calls(), expected);
}

TEST(VideoManager, FailuresCarryTheirCodes) {
  registerFakes();
  struct Case {
    std::string url;
    int code;
    std::string message;
    std::string info;
  };
  // Code 1 stands for a source that could not be created, code 5 for one that would not open or
  // start. With code 5 the info text repeats the type and the full URL.
  const Case cases[] = {
      {"VideoNowhere://a=1", 1, "Could not create VideoBase type VideoNowhere", ""},
      {"VideoFakeClosed://device=1", 5, "Can not open camera",
       "Video type: VideoFakeClosed - Parameters: VideoFakeClosed://device=1"},
      {"VideoFakeStuck://device=1", 5, "Can not start camera",
       "Video type: VideoFakeStuck - Parameters: VideoFakeStuck://device=1"},
  };
  CapturedLog log;
  for (const auto& c : cases) {
    calls().clear();
    try {
      VideoManager manager(c.url);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << c.url;
    } catch (const IssueException& e) {
      EXPECT_EQ(e.code, c.code) << c.url;
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(e.info, c.info);
    }
    if (c.code == 1)
      EXPECT_NE(log.lines.find("ERROR: TypeFactory::create: Failed with message: "), std::string::npos) << log.lines;
    // A source that failed is destroyed without stop or close.
    for (const auto& call : calls()) {
      EXPECT_NE(call, "stop");
      EXPECT_NE(call, "close");
    }
  }
}

TEST(VideoManager, AliasesAndDefaultSource) {
  registerFakes();
  CapturedLog log;
  // The alias "file2" resolves to the type registered as "VideoFile", with a deprecation warning
  // that names the replacement.
  auto file = VideoBase::create("file2");
  ASSERT_NE(file, nullptr);
  EXPECT_NE(dynamic_cast<FileVideo*>(file.get()), nullptr);
  EXPECT_NE(log.lines.find("WARNING: VideoBase Aliases are deprecated. Use 'VideoFile://' instead of 'file2://'.\n"),
            std::string::npos);
  // On Linux "ds" and the alias "v4l2" give the V4L2 camera source.
  auto platform = VideoBase::create("ds");
  EXPECT_NE(dynamic_cast<VideoV4L2*>(platform.get()), nullptr);
  EXPECT_EQ(log.lines.find("Could not create default video base."), std::string::npos);
  EXPECT_NE(dynamic_cast<VideoV4L2*>(VideoBase::create("v4l2").get()), nullptr);
}

TEST(VideoBase, DefaultsOnlyLog) {
  CapturedLog log;
  // This fake overrides neither of the two methods called below, so the base class versions run.
  OpensVideo source;
  source.displayProperties();
  EXPECT_EQ(source.getImageInternal(), nullptr);
  EXPECT_NE(log.lines.find("ERROR: VideoBase::displayProperties not implemented! Reimplement me in subclass\n"),
            std::string::npos);
  EXPECT_NE(log.lines.find("WARNING: VideoBase::getImageInternal - not implemented\n"), std::string::npos);
  EXPECT_EQ(VideoBase::autoAttributeName("Exposure"), "AutoExposure");
  EXPECT_EQ(VideoBase::valueAttributeName("Exposure"), "ExposureValue");
  EXPECT_EQ(source.getAttributes().getName(), "ActionConfig");
}

}  // namespace
