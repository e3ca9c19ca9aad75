// The V4L2 capture session against a simulated device: format negotiation
// and its checks, mmap streaming on the capture thread (restart, interrupted
// calls, incomplete buffers, device errors) and the mapping of camera
// properties onto V4L2 controls.
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <chrono>
#include <thread>

#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "ApplicationFramework/KRVCaptureV4L2.h"
#include "ApplicationFramework/tests/KRVSimulatedV4L2Device.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using KRV::Testing::CapturedLog;
using SimulatedDevice = KRV::Testing::SimulatedV4L2Device;

namespace {

using Clock = std::chrono::steady_clock;

// The frame rate stays 0 in tests that do not check the negotiated rate.
CaptureRequest request(uint32_t width, uint32_t height, uint32_t frameRate = 0) {
  CaptureRequest r;
  r.width = width;
  r.height = height;
  r.frameRate = frameRate;
  return r;
}

// How long a test waits for a frame to arrive.
constexpr std::chrono::seconds kFrameWait(2);

// The remaining fields, such as type, step and flags, stay zero through the empty initializer.
v4l2_queryctrl control(uint32_t id, int minimum, int maximum, int defaultValue) {
  v4l2_queryctrl query{};
  query.id = id;
  query.minimum = minimum;
  query.maximum = maximum;
  query.default_value = defaultValue;
  return query;
}

TEST(V4L2Session, StreamsThroughMmapBuffersAndRestarts) {
  SimulatedDevice device;
  device.interruptions = 3;  // every call is retried after EINTR
  // Declared after the device, so the session is destroyed first, while the device behind its
  // calls still exists. The other tests keep the same order.
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(64, 48, 15)));
  // The buffers are mapped by open already, before any streaming.
  EXPECT_EQ(device.mapped, 4);
  const CaptureFormat format = session->format();
  EXPECT_EQ(format.pixelFormat, CapturePixelFormat::YUYV);
  EXPECT_EQ(format.width, 64u);
  // YUYV takes two bytes per pixel: 64 * 2 = 128, with no padding here.
  EXPECT_EQ(format.bytesPerLine, 128u);
  EXPECT_EQ(format.frameRate, 15u);
  EXPECT_EQ(device.timePerFrameDenominator, 15u);

  // Both rounds use the same open session, so stop has to leave it in a state from which start
  // works again.
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(session->start());
    EXPECT_TRUE(session->isStreaming());
    CaptureFrame frame;
    for (int i = 0; i < 6; ++i) {  // more frames than buffers: each is queued again
      ASSERT_TRUE(session->takeNewestFrame(frame, kFrameWait));
      std::vector<uint8_t> expected;
      // The expected picture is rebuilt from the frame's own sequence number, so the check still
      // holds when the newest frame is not the direct successor of the last one.
      fillSyntheticFrame(format, frame.sequence, expected);
      EXPECT_EQ(frame.bytes, expected);
    }
    const auto before = Clock::now();
    session->stop();
    // Bounds how long stop may wait for the capture thread to end.
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
    // One stream-on and one stream-off per round; a missing or doubled call would shift the
    // totals.
    EXPECT_EQ(device.streamOns, round);
    EXPECT_EQ(device.streamOffs, round);
  }
  session->close();
  EXPECT_EQ(device.mapped, 0);
  EXPECT_TRUE(device.closed);
}

TEST(V4L2Session, TakesNV12AndPaddedRowsAndTheAnsweredSize) {
  SimulatedDevice device;
  device.formats = {V4L2_PIX_FMT_NV12};
  device.padding = 16;
  // A V4L2 driver may change the requested size. The session has to report the answered 32x24 and
  // not the requested 640x480.
  device.answerWidth = 32;
  device.answerHeight = 24;
  device.timePerFrame = false;
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(640, 480, 60)));
  const CaptureFormat format = session->format();
  EXPECT_EQ(format.pixelFormat, CapturePixelFormat::NV12);
  EXPECT_EQ(format.width, 32u);
  EXPECT_EQ(format.height, 24u);
  // 32 luma bytes plus 16 bytes of padding.
  EXPECT_EQ(format.bytesPerLine, 48u);
  EXPECT_EQ(format.frameRate, 30u);  // no frame-rate control: the device's rate stays
  ASSERT_TRUE(session->start());
  CaptureFrame frame;
  ASSERT_TRUE(session->takeNewestFrame(frame, kFrameWait));
  // NV12 has 24 luma rows followed by 12 rows of interleaved chroma, so 36 rows of 48 bytes, 1728
  // in all. The padding stays in the delivered bytes, and the frame's format carries the row
  // length needed to skip it.
  EXPECT_EQ(frame.bytes.size(), 48u * 36u);
  EXPECT_EQ(frame.format.bytesPerLine, 48u);
}

TEST(V4L2Session, RefusesUnusableDevicesAndReleasesWhatItTook) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*setUp)(SimulatedDevice&);
    const char* message;
  };
  // Each entry spoils one answer of an otherwise usable device. The messages are matched as
  // substrings, so an entry may give only the beginning. In "odd width" the device answers 33
  // while the height stays at the requested 48, hence "33x48"; in "huge rows" a line grows to 64 *
  // 2 + 5000 = 5128 bytes.
  const Case cases[] = {
      {"no streaming", [](SimulatedDevice& d) { d.caps = V4L2_CAP_VIDEO_CAPTURE; }, "offers no streaming video capture"},
      {"output only", [](SimulatedDevice& d) { d.caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING; },
       "offers no streaming video capture"},
      {"other formats", [](SimulatedDevice& d) { d.formats = {V4L2_PIX_FMT_MJPEG}; }, "offers neither YUYV nor NV12"},
      {"odd width", [](SimulatedDevice& d) { d.answerWidth = 33; }, "answered an unusable YUYV format: 33x48"},
      {"odd NV12 height", [](SimulatedDevice& d) { d.formats = {V4L2_PIX_FMT_NV12}; d.answerHeight = 47; },
       "answered an unusable NV12 format"},
      {"short image", [](SimulatedDevice& d) { d.sizeImageDelta = -1; }, "answered an unusable YUYV format"},
      {"huge rows", [](SimulatedDevice& d) { d.padding = 5000; }, "answered an unusable YUYV format"},
      {"one buffer", [](SimulatedDevice& d) { d.bufferCount = 1; }, "gave 1 buffers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimulatedDevice device;
    // The device has to be changed before open, which is where capabilities, format and buffers
    // are checked.
    c.setUp(device);
    CapturedLog log;
    std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
    EXPECT_FALSE(session->open("/dev/video0", request(64, 48)));
    EXPECT_FALSE(session->isOpen());
    // A refused open must undo its own steps: the device is closed and no buffer stays mapped,
    // even when the refusal comes as late as the buffer request.
    EXPECT_TRUE(device.closed);
    EXPECT_EQ(device.mapped, 0);
    EXPECT_NE(log.lines.find(std::string("ERROR: V4L2: '/dev/video0' ") + c.message), std::string::npos)
        << log.lines;
  }
}

TEST(V4L2Session, DropsIncompleteBuffersAndEndsOnADeviceError) {
  for (int delta : {-1, 1}) {  // fewer bytes than a frame; more than the buffer holds
    SCOPED_TRACE(delta);
    SimulatedDevice device;
    device.bytesUsedDelta = delta;
    std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
    ASSERT_TRUE(session->open("/dev/video0", request(16, 8)));
    ASSERT_TRUE(session->start());
    CaptureFrame frame;
    // Gives the capture thread time to meet some of the wrongly sized buffers before the check
    // that none was delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(session->takeNewestFrame(frame));
    // A wrongly sized buffer is dropped without ending the stream, unlike the dequeue error tested
    // below.
    EXPECT_TRUE(session->isStreaming());
  }
  SimulatedDevice device;
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(16, 8)));
  // Set after open, so that the error first shows on the capture thread and start itself still
  // succeeds.
  device.failDequeue = true;
  CapturedLog log;
  ASSERT_TRUE(session->start());
  // The thread ends streaming on its own, at a moment the test cannot know, so the state is polled
  // for up to two seconds.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (session->isStreaming() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(session->isStreaming());
  // Calling stop must also work after the stream has already ended by itself.
  session->stop();
  // 19 is ENODEV on Linux, the error for a device that is gone.
  EXPECT_NE(log.lines.find("ERROR: V4L2: VIDIOC_DQBUF on '/dev/video0' failed: 19"), std::string::npos)
      << log.lines;
}

TEST(V4L2Session, AFailedStartLeavesTheSessionStartable) {
  SimulatedDevice device;
  // The device refuses the buffer with index 2, so start fails partway through queueing.
  device.refusedQueueIndex = 2;
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(16, 8)));
  {
    CapturedLog log;
    EXPECT_FALSE(session->start());
    EXPECT_FALSE(session->isStreaming());
    // 22 is EINVAL.
    EXPECT_NE(log.lines.find("ERROR: V4L2: VIDIOC_QBUF 2 on '/dev/video0' failed: 22"), std::string::npos)
        << log.lines;
  }
  // No buffer has the index -1, so nothing is refused any more. The second start runs without a
  // new open, which shows that the failed one left nothing behind that blocks it.
  device.refusedQueueIndex = -1;
  ASSERT_TRUE(session->start());
  CaptureFrame frame;
  EXPECT_TRUE(session->takeNewestFrame(frame, kFrameWait));
}

TEST(V4L2Session, PropertiesMapOntoV4L2Controls) {
  SimulatedDevice device;
  // The numbers are minimum, maximum and default value. Brightness has no automatic switch on this
  // device, and white balance has a switch but no control for its value.
  device.controls[V4L2_CID_BRIGHTNESS] = control(V4L2_CID_BRIGHTNESS, 0, 255, 128);
  device.controls[V4L2_CID_EXPOSURE_AUTO] = control(V4L2_CID_EXPOSURE_AUTO, 0, 3, 3);
  device.controls[V4L2_CID_EXPOSURE_ABSOLUTE] = control(V4L2_CID_EXPOSURE_ABSOLUTE, 1, 5000, 156);
  device.controls[V4L2_CID_AUTO_WHITE_BALANCE] = control(V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1);
  // The device turns down full automatic exposure, so the session has to fall back to aperture
  // priority; only that write is expected below.
  device.refusedValues = {{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO}};
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(16, 8)));

  struct Case {
    CaptureControl control;
    CaptureControlSetting setting;
    bool applied;
    // The control writes expected at the device, in order; empty when the setting cannot be
    // applied.
    std::vector<std::pair<uint32_t, int>> writes;
  };
  // A setting is a pair of optional automatic flag and optional value, and an unset part causes no
  // write. Exposure {unset, 0} therefore writes only the absolute value, raised to the minimum 1.
  // For {false, 100} the manual mode is written before the value, and the comparison is sensitive
  // to that order.
  const Case cases[] = {
      // No automatic mode: "automatic" is the device's default value.
      {CaptureControl::Brightness, {true, std::nullopt}, true, {{V4L2_CID_BRIGHTNESS, 128}}},
      {CaptureControl::Brightness, {false, 300}, true, {{V4L2_CID_BRIGHTNESS, 255}}},  // clamped
      {CaptureControl::Brightness, {true, 10}, true, {{V4L2_CID_BRIGHTNESS, 128}}},    // value unused
      // A menu whose automatic mode is aperture priority only.
      {CaptureControl::Exposure, {true, std::nullopt}, true, {{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY}}},
      {CaptureControl::Exposure,
       {false, 100},
       true,
       {{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL}, {V4L2_CID_EXPOSURE_ABSOLUTE, 100}}},
      {CaptureControl::Exposure, {std::nullopt, 0}, true, {{V4L2_CID_EXPOSURE_ABSOLUTE, 1}}},
      {CaptureControl::WhiteBalance, {false, std::nullopt}, true, {{V4L2_CID_AUTO_WHITE_BALANCE, 0}}},
      // Absent on this device.
      {CaptureControl::Focus, {true, std::nullopt}, false, {}},
      {CaptureControl::Gain, {false, 3}, false, {}},
      {CaptureControl::WhiteBalance, {std::nullopt, 4000}, false, {}},
  };
  // Raises the log level to debug while the cases run and restores the previous level when the
  // test ends, so that later tests are not affected.
  struct DebugLevel {
    int previous = Log::the().getLogLevel();
    DebugLevel() { Log::the().setLogLevel(LOG_DEBUG); }
    ~DebugLevel() { Log::the().setLogLevel(previous); }
  } debugLevel;
  for (const Case& c : cases) {
    SCOPED_TRACE(captureControlName(c.control));
    CapturedLog log;
    // Drops what open and the earlier cases wrote, so the comparison sees this case alone.
    device.writes.clear();
    EXPECT_EQ(session->setControl(c.control, c.setting), c.applied);
    EXPECT_EQ(device.writes, c.writes);
    if (!c.applied) {
      EXPECT_NE(log.lines.find(std::string("has no ") + captureControlName(c.control) + " control; ignored"),
                std::string::npos)
          << log.lines;
    }
  }
}

}  // namespace
