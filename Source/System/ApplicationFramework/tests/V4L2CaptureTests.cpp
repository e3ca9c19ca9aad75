// The V4L2 capture session against a simulated device: format negotiation
// and its checks, mmap streaming on the capture thread (restart, interrupted
// calls, incomplete buffers, device errors) and the mapping of camera
// properties onto V4L2 controls.
#include <gtest/gtest.h>

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "ApplicationFramework/KRVCaptureV4L2.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using KRV::Testing::CapturedLog;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFd = 42;

// A V4L2 capture device in memory. Dequeued buffers hold frames of the
// synthetic pattern, counted from 1.
class SimulatedDevice {
 public:
  // What the device offers.
  uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  std::vector<uint32_t> formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12};
  uint32_t answerWidth = 0, answerHeight = 0;  // 0: the size asked for
  uint32_t padding = 0;                        // extra bytes per row
  int sizeImageDelta = 0;
  uint32_t bufferCount = 4;
  int bytesUsedDelta = 0;
  bool timePerFrame = true;
  int interruptions = 0;  // the next ioctl calls fail with EINTR
  bool failDequeue = false;
  int refusedQueueIndex = -1;  // VIDIOC_QBUF of this buffer fails
  std::map<uint32_t, v4l2_queryctrl> controls;
  std::set<std::pair<uint32_t, int>> refusedValues;

  // What happened.
  std::vector<std::pair<uint32_t, int>> writes;
  uint32_t timePerFrameDenominator = 30;
  int streamOns = 0, streamOffs = 0, mapped = 0;
  bool closed = false;

  V4L2DeviceCalls calls() {
    V4L2DeviceCalls c;
    c.open = [this](const char*, int) {
      closed = false;
      return kFd;
    };
    c.close = [this](int) {
      closed = true;
      return 0;
    };
    c.fstat = [](int, struct stat* info) {
      *info = {};
      info->st_mode = S_IFCHR;
      return 0;
    };
    c.ioctl = [this](int, unsigned long request, void* argument) { return ioctl(request, argument); };
    c.mmap = [this](std::size_t length, int, off_t offset) -> void* {
      std::lock_guard<std::mutex> lock(mutex_);
      const std::size_t index = static_cast<std::size_t>(offset) / kOffsetStep;
      if (index >= buffers_.size() || length != buffers_[index].size()) return MAP_FAILED;
      ++mapped;
      return buffers_[index].data();
    };
    c.munmap = [this](void*, std::size_t) {
      --mapped;
      return 0;
    };
    c.poll = [this](pollfd* fds, nfds_t, int timeoutMs) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!streaming_) {
          fds->revents = POLLERR;
          return 1;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      bool ready;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ready = !queue_.empty();
      }
      if (!ready) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return 0;
      }
      fds->revents = POLLIN;
      return 1;
    };
    return c;
  }

  CaptureFormat captureFormat() const {
    CaptureFormat f;
    f.pixelFormat = format_.pixelformat == V4L2_PIX_FMT_NV12 ? CapturePixelFormat::NV12 : CapturePixelFormat::YUYV;
    f.width = format_.width;
    f.height = format_.height;
    f.bytesPerLine = format_.bytesperline;
    return f;
  }

 private:
  static constexpr std::size_t kOffsetStep = 1 << 24;

  int fail(int error) {
    errno = error;
    return -1;
  }

  int ioctl(unsigned long request, void* argument) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (interruptions > 0) {
      --interruptions;
      return fail(EINTR);
    }
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(argument);
        cap->capabilities = caps | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = caps;
        return 0;
      }
      case VIDIOC_S_FMT: {
        v4l2_pix_format& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
        bool offered = false;
        for (uint32_t f : formats) offered = offered || f == pix.pixelformat;
        if (!offered) pix.pixelformat = formats.empty() ? V4L2_PIX_FMT_MJPEG : formats[0];
        if (answerWidth) pix.width = answerWidth;
        if (answerHeight) pix.height = answerHeight;
        const bool nv12 = pix.pixelformat == V4L2_PIX_FMT_NV12;
        pix.bytesperline = (nv12 ? pix.width : 2 * pix.width) + padding;
        pix.sizeimage = pix.bytesperline * (nv12 ? pix.height + pix.height / 2 : pix.height) + sizeImageDelta;
        format_ = pix;
        return 0;
      }
      case VIDIOC_G_PARM:
      case VIDIOC_S_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(argument);
        if (request == VIDIOC_S_PARM) timePerFrameDenominator = parm->parm.capture.timeperframe.denominator;
        parm->parm.capture.capability = timePerFrame ? V4L2_CAP_TIMEPERFRAME : 0;
        parm->parm.capture.timeperframe = {1, timePerFrameDenominator};
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* req = static_cast<v4l2_requestbuffers*>(argument);
        buffers_.clear();
        if (req->count == 0) return 0;
        req->count = bufferCount;
        buffers_.assign(bufferCount, std::vector<uint8_t>(format_.sizeimage));
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (buffer->index >= buffers_.size()) return fail(EINVAL);
        buffer->length = static_cast<uint32_t>(buffers_[buffer->index].size());
        buffer->m.offset = static_cast<uint32_t>(buffer->index * kOffsetStep);
        return 0;
      }
      case VIDIOC_QBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        if (buffer->index >= buffers_.size() || static_cast<int>(buffer->index) == refusedQueueIndex ||
            std::find(queue_.begin(), queue_.end(), buffer->index) != queue_.end())
          return fail(EINVAL);  // unknown, refused or already queued
        queue_.push_back(buffer->index);
        return 0;
      }
      case VIDIOC_DQBUF: {
        if (failDequeue) return fail(ENODEV);
        if (queue_.empty()) return fail(EAGAIN);
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        buffer->index = queue_.front();
        queue_.pop_front();
        std::vector<uint8_t> frame;
        fillSyntheticFrame(captureFormat(), ++frames_, frame);
        std::copy(frame.begin(), frame.end(), buffers_[buffer->index].begin());
        buffer->bytesused = static_cast<uint32_t>(static_cast<int>(frame.size()) + bytesUsedDelta);
        return 0;
      }
      case VIDIOC_STREAMON:
        ++streamOns;
        streaming_ = true;
        return 0;
      case VIDIOC_STREAMOFF:
        ++streamOffs;
        streaming_ = false;
        queue_.clear();
        return 0;
      case VIDIOC_QUERYCTRL: {
        auto* query = static_cast<v4l2_queryctrl*>(argument);
        auto it = controls.find(query->id);
        if (it == controls.end()) return fail(EINVAL);
        *query = it->second;
        return 0;
      }
      case VIDIOC_S_CTRL: {
        auto* control = static_cast<v4l2_control*>(argument);
        if (refusedValues.count({control->id, control->value})) return fail(EINVAL);
        writes.emplace_back(control->id, control->value);
        return 0;
      }
    }
    return fail(ENOTTY);
  }

  std::mutex mutex_;
  v4l2_pix_format format_{};
  std::vector<std::vector<uint8_t>> buffers_;
  std::deque<uint32_t> queue_;
  bool streaming_ = false;
  uint64_t frames_ = 0;
};

CaptureRequest request(uint32_t width, uint32_t height, uint32_t frameRate = 0) {
  CaptureRequest r;
  r.width = width;
  r.height = height;
  r.frameRate = frameRate;
  return r;
}

// How long a test waits for a frame to arrive.
constexpr std::chrono::seconds kFrameWait(2);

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
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(64, 48, 15)));
  EXPECT_EQ(device.mapped, 4);
  const CaptureFormat format = session->format();
  EXPECT_EQ(format.pixelFormat, CapturePixelFormat::YUYV);
  EXPECT_EQ(format.width, 64u);
  EXPECT_EQ(format.bytesPerLine, 128u);
  EXPECT_EQ(format.frameRate, 15u);
  EXPECT_EQ(device.timePerFrameDenominator, 15u);

  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(session->start());
    EXPECT_TRUE(session->isStreaming());
    CaptureFrame frame;
    for (int i = 0; i < 6; ++i) {  // more frames than buffers: each is queued again
      ASSERT_TRUE(session->takeNewestFrame(frame, kFrameWait));
      std::vector<uint8_t> expected;
      fillSyntheticFrame(format, frame.sequence, expected);
      EXPECT_EQ(frame.bytes, expected);
    }
    const auto before = Clock::now();
    session->stop();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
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
  device.answerWidth = 32;
  device.answerHeight = 24;
  device.timePerFrame = false;
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(640, 480, 60)));
  const CaptureFormat format = session->format();
  EXPECT_EQ(format.pixelFormat, CapturePixelFormat::NV12);
  EXPECT_EQ(format.width, 32u);
  EXPECT_EQ(format.height, 24u);
  EXPECT_EQ(format.bytesPerLine, 48u);
  EXPECT_EQ(format.frameRate, 30u);  // no frame-rate control: the device's rate stays
  ASSERT_TRUE(session->start());
  CaptureFrame frame;
  ASSERT_TRUE(session->takeNewestFrame(frame, kFrameWait));
  EXPECT_EQ(frame.bytes.size(), 48u * 36u);
  EXPECT_EQ(frame.format.bytesPerLine, 48u);
}

TEST(V4L2Session, RefusesUnusableDevicesAndReleasesWhatItTook) {
  struct Case {
    const char* what;
    void (*setUp)(SimulatedDevice&);
    const char* message;
  };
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
    c.setUp(device);
    CapturedLog log;
    std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
    EXPECT_FALSE(session->open("/dev/video0", request(64, 48)));
    EXPECT_FALSE(session->isOpen());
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
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(session->takeNewestFrame(frame));
    EXPECT_TRUE(session->isStreaming());
  }
  SimulatedDevice device;
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(16, 8)));
  device.failDequeue = true;
  CapturedLog log;
  ASSERT_TRUE(session->start());
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (session->isStreaming() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(session->isStreaming());
  session->stop();
  EXPECT_NE(log.lines.find("ERROR: V4L2: VIDIOC_DQBUF on '/dev/video0' failed: 19"), std::string::npos)
      << log.lines;
}

TEST(V4L2Session, AFailedStartLeavesTheSessionStartable) {
  SimulatedDevice device;
  device.refusedQueueIndex = 2;
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(16, 8)));
  {
    CapturedLog log;
    EXPECT_FALSE(session->start());
    EXPECT_FALSE(session->isStreaming());
    EXPECT_NE(log.lines.find("ERROR: V4L2: VIDIOC_QBUF 2 on '/dev/video0' failed: 22"), std::string::npos)
        << log.lines;
  }
  device.refusedQueueIndex = -1;
  ASSERT_TRUE(session->start());
  CaptureFrame frame;
  EXPECT_TRUE(session->takeNewestFrame(frame, kFrameWait));
}

TEST(V4L2Session, PropertiesMapOntoV4L2Controls) {
  SimulatedDevice device;
  device.controls[V4L2_CID_BRIGHTNESS] = control(V4L2_CID_BRIGHTNESS, 0, 255, 128);
  device.controls[V4L2_CID_EXPOSURE_AUTO] = control(V4L2_CID_EXPOSURE_AUTO, 0, 3, 3);
  device.controls[V4L2_CID_EXPOSURE_ABSOLUTE] = control(V4L2_CID_EXPOSURE_ABSOLUTE, 1, 5000, 156);
  device.controls[V4L2_CID_AUTO_WHITE_BALANCE] = control(V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1);
  device.refusedValues = {{V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO}};
  std::unique_ptr<CaptureSession> session = makeV4L2CaptureSession(device.calls());
  ASSERT_TRUE(session->open("/dev/video0", request(16, 8)));

  struct Case {
    CaptureControl control;
    CaptureControlSetting setting;
    bool applied;
    std::vector<std::pair<uint32_t, int>> writes;
  };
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
  struct DebugLevel {
    int previous = Log::the().getLogLevel();
    DebugLevel() { Log::the().setLogLevel(LOG_DEBUG); }
    ~DebugLevel() { Log::the().setLogLevel(previous); }
  } debugLevel;
  for (const Case& c : cases) {
    SCOPED_TRACE(captureControlName(c.control));
    CapturedLog log;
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
