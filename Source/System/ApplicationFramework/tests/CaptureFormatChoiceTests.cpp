// The capture size of camera modes, and the Linux camera source opening the
// synthetic camera by a mode keyword.
#include <gtest/gtest.h>

#include <string>

#include "ApplicationFramework/KRVCaptureDevices.h"
#include "ApplicationFramework/KRVCaptureFormatChoice.h"
#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "ApplicationFramework/KRVVideoManager.h"
#include "ApplicationFramework/KRVVideoV4L2.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// The first character sits in the lowest byte. The tests use this code as a format that the size
// choice does not accept.
constexpr uint32_t kMJPG = 'M' | ('J' << 8) | ('P' << 16) | (uint32_t('G') << 24);

std::vector<CaptureFormatDescription> yuyv(std::initializer_list<std::pair<uint32_t, uint32_t>> sizes) {
  std::vector<CaptureFormatDescription> list;
  for (const auto& [w, h] : sizes) list.push_back({kCaptureFourccYUYV, w, h});
  return list;
}

}  // namespace

// Each row gives a mode, a machine score and the formats on offer. An explicit size is taken as it
// is. "auto" and "high" depend on the score: "auto" moves from 640x480 to 1024x768 between 5.9 and
// 6.0. Keywords are case-sensitive, so "HIGH" ends at 640x480. If no listed size suits, "high"
// falls back to 1280x720 and "medium" to 640x480. A list holding only MJPG counts as having no
// usable format.
TEST(CaptureFormatChoice, ModeTable) {
  const auto full = yuyv({{640, 480}, {1024, 768}, {1280, 720}, {1920, 1440}});
  struct Case {
    const char* mode;
    double score;
    std::vector<CaptureFormatDescription> formats;
    uint32_t width, height;
  };
  const Case cases[] = {
      {"1280x720", 1.0, full, 1280, 720},
      {"auto", 5.9, full, 640, 480},
      {"auto", 6.0, full, 1024, 768},
      {"medium", 100.0, full, 1024, 768},
      {"low", 100.0, full, 640, 480},
      {"default", 100.0, full, 640, 480},
      {"high", 6.0, full, 1024, 768},
      {"high", 12.0, full, 1920, 1440},
      {"HIGH", 12.0, full, 640, 480},
      {"high", 12.0, yuyv({{800, 600}}), 1280, 720},
      {"medium", 12.0, yuyv({{800, 600}}), 640, 480},
      {"high", 12.0, yuyv({{800, 600}, {640, 480}}), 640, 480},
      {"auto", 12.0, {}, 640, 480},
      {"high", 12.0, {{kMJPG, 1920, 1440}}, 1280, 720},
  };
  for (const Case& c : cases) {
    const CaptureSize size = chooseCaptureSize(c.mode, c.formats, c.score);
    EXPECT_EQ(size.width, c.width) << c.mode << " " << c.score;
    EXPECT_EQ(size.height, c.height) << c.mode << " " << c.score;
  }
}

TEST(CaptureFormatChoice, OtherPixelFormatsAndTheFallbackAreLogged) {
  Testing::CapturedLog log;
  const int level = Log::the().getLogLevel();
  // The level is raised so that the messages are not filtered out, and put back before the checks.
  Log::the().setLogLevel(LOG_DEBUG);
  chooseCaptureSize("high", {{kMJPG, 1920, 1080}}, 12.0);
  Log::the().setLogLevel(level);
  // The code is printed from its highest byte down, so MJPG reads GPJM.
  EXPECT_NE(log.lines.find("VideoSourceAppleAction: Unsupported video format GPJM"), std::string::npos) << log.lines;
  EXPECT_NE(log.lines.find("1920x1080"), std::string::npos) << log.lines;
  EXPECT_NE(log.lines.find("getBestFormatForDevice: Could not determine best format for device, falling back to "
                           "1280x720"),
            std::string::npos)
      << log.lines;
}

TEST(CaptureFormatChoice, MachineScoreCanBeReplaced) {
  EXPECT_GE(machineScore(), 0.0);
  setMachineScoreOverride(7.5);
  EXPECT_EQ(machineScore(), 7.5);
  // An empty optional removes the override, so later tests see the measured score again.
  setMachineScoreOverride(std::nullopt);
}

TEST(CaptureFormatChoice, TheLinuxSourceOpensTheSyntheticCameraByKeyword) {
  CaptureDeviceQuery query;
  query.devices = [] { return syntheticCaptureDevices(); };
  setCaptureDeviceQuery(query);
  struct Case {
    const char* mode;
    double score;
    const char* size;
  };
  for (const Case& c : {Case{"default", 100.0, "640x480"}, Case{"high", 100.0, "1920x1440"},
                        Case{"auto", 8.0, "1024x768"}}) {
    // The score has to be in place before the source opens, because the keyword is turned into a
    // size with it.
    setMachineScoreOverride(c.score);
    // Declared before the manager and so destroyed after it, which keeps the capture active while
    // the source shuts down.
    Testing::CapturedLog log;
    VideoManager manager(std::string("ds://mode=") + c.mode + ";unit=0;");
    VideoBase* source = manager.getSource();
    // Fatal, because the next checks dereference the source.
    ASSERT_NE(dynamic_cast<VideoV4L2*>(source), nullptr);
    EXPECT_TRUE(source->isOpened()) << log.lines;
    // The source reports the size it settled on, not the keyword it was given.
    EXPECT_EQ(source->getDeviceMode(), c.size) << c.mode;
    EXPECT_EQ(log.lines.find("ERROR"), std::string::npos) << log.lines;
  }
  setMachineScoreOverride(std::nullopt);
  // The synthetic devices are taken out again, since this test has no fixture to do it.
  setCaptureDeviceQuery({});
}
