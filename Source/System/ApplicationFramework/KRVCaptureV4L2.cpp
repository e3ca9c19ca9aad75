// The V4L2 backend of the capture layer: negotiates YUYV (preferred) or NV12
// with VIDIOC_S_FMT, streams through four mmap buffers and runs one capture
// thread that polls with a timeout, dequeues a buffer, copies it into the
// frame slot and queues it again. Device calls go through V4L2DeviceCalls.

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "ApplicationFramework/KRVCaptureV4L2.h"
#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"

namespace KRV {

namespace {

// Passed with each log call below as the source of the message.
const char* kSource = "Source/System/ApplicationFramework/KRVCaptureV4L2";

constexpr unsigned kWantedBuffers = 4;
constexpr unsigned kMaxBuffers = 32;   // a driver may hand out more than asked for
constexpr int kPollTimeoutMs = 100;    // bounds how long stop waits for the thread

// Joins number and text, so EBUSY on Linux reads "16 (Device or resource busy)". The callers pass
// errno directly after the failed call, before anything else can overwrite it.
std::string errnoText(int error) { return std::to_string(error) + " (" + std::strerror(error) + ")"; }

// A memory-mapped capture buffer description for the buffer ioctls.
v4l2_buffer mmapBuffer(unsigned index) {
  // The braces zero all fields, since the kernel expects reserved fields to be 0. The same
  // description serves QUERYBUF, QBUF and DQBUF; for DQBUF the index is an output, so the value
  // passed there does not matter.
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  buffer.index = index;
  return buffer;
}

// Pairs the control that switches a property to automatic with the one that holds its manual
// value.
struct ControlIds {
  uint32_t automatic;  // 0: the device property has no automatic mode in V4L2
  uint32_t value;
};

// Brightness, contrast, saturation and sharpness carry 0 as their automatic ID, which sends
// setControl to the driver's default value when automatic is asked for.
ControlIds v4l2Controls(CaptureControl control) {
  switch (control) {
    case CaptureControl::Brightness: return {0, V4L2_CID_BRIGHTNESS};
    case CaptureControl::Contrast: return {0, V4L2_CID_CONTRAST};
    case CaptureControl::Exposure: return {V4L2_CID_EXPOSURE_AUTO, V4L2_CID_EXPOSURE_ABSOLUTE};
    case CaptureControl::Focus: return {V4L2_CID_FOCUS_AUTO, V4L2_CID_FOCUS_ABSOLUTE};
    case CaptureControl::Gain: return {V4L2_CID_AUTOGAIN, V4L2_CID_GAIN};
    case CaptureControl::Saturation: return {0, V4L2_CID_SATURATION};
    case CaptureControl::Sharpness: return {0, V4L2_CID_SHARPNESS};
    case CaptureControl::WhiteBalance: return {V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_WHITE_BALANCE_TEMPERATURE};
  }
  return {0, 0};
}

// The calling thread opens, starts, stops and closes; the capture thread exists between start and
// stop and executes run. The methods here take no lock: format_ and buffers_ are filled in open,
// before the thread exists, and change again after stop has joined it. The two flags that both
// threads touch are atomic.
class V4L2CaptureSession : public CaptureSession {
 public:
  explicit V4L2CaptureSession(V4L2DeviceCalls calls) : calls_(std::move(calls)) {}
  // The thread uses the members of this object and a joinable std::thread ends the program when
  // destroyed, so it has to be joined before the members go away.
  ~V4L2CaptureSession() override { close(); }

  bool open(const std::string& device, const CaptureRequest& request) override {
    // Opening again replaces the current device. The old one is released even if the new request
    // is then refused.
    close();
    if (request.width == 0 || request.height == 0 || request.width > kMaxCaptureDimension ||
        request.height > kMaxCaptureDimension) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: size %ux%u is not possible\n", request.width, request.height);
      return false;
    }
    path_ = device;
    sequence_ = 0;
    // With O_NONBLOCK a dequeue that finds no buffer returns EAGAIN instead of blocking, so the
    // poll timeout remains the one wait in the capture loop. O_CLOEXEC keeps child programs from
    // inheriting the descriptor and holding the camera.
    fd_ = calls_.open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: cannot open '%s': %s\n", device.c_str(), errnoText(errno).c_str());
      return false;
    }
    if (!checkDevice() || !negotiateFormat(request)) {
      close();
      return false;
    }
    // The frame rate goes before the buffers: some drivers refuse S_PARM once buffers exist.
    setFrameRate(request.frameRate);
    // Buffer sizes depend on the negotiated format, so mapping follows negotiateFormat. If it
    // fails halfway, close unmaps the buffers already in buffers_.
    if (!mapBuffers()) {
      close();
      return false;
    }
    return true;
  }

  // VIDIOC_ENUM_FMT with the discrete sizes of VIDIOC_ENUM_FRAMESIZES. Both
  // lists are bounded, so a driver that never ends its list cannot hang us.
  std::vector<CaptureFormatDescription> availableFormats() const override {
    // Lists what the driver reports, which can include formats that negotiateFormat does not ask
    // for, such as MJPEG. An empty list means that no device is open or that no discrete size was
    // reported.
    std::vector<CaptureFormatDescription> list;
    if (fd_ < 0) return list;
    constexpr uint32_t kMaxEntries = 256;
    for (uint32_t index = 0; index < kMaxEntries; ++index) {
      v4l2_fmtdesc description{};
      description.index = index;
      description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (calls_.ioctl(fd_, VIDIOC_ENUM_FMT, &description) < 0) break;
      for (uint32_t sizeIndex = 0; sizeIndex < kMaxEntries; ++sizeIndex) {
        v4l2_frmsizeenum size{};
        size.index = sizeIndex;
        size.pixel_format = description.pixelformat;
        // The driver ends a list by failing the first index past it. A format with a stepwise or
        // continuous size range leaves the inner loop here and adds no entry.
        if (calls_.ioctl(fd_, VIDIOC_ENUM_FRAMESIZES, &size) < 0 || size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
        list.push_back({description.pixelformat, size.discrete.width, size.discrete.height});
      }
    }
    return list;
  }

  bool start() override {
    if (fd_ < 0) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: start without an open device\n");
      return false;
    }
    // The thread stays joinable until stop, so a second start neither queues buffers twice nor
    // replaces a running thread.
    if (thread_.joinable()) return true;
    // STREAMOFF took every buffer back, so each start queues all of them again.
    for (unsigned i = 0; i < buffers_.size(); ++i) {
      if (!queueBuffer(i)) {
        streamOff();  // takes back the buffers queued so far
        return false;
      }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: VIDIOC_STREAMON on '%s' failed: %s\n", path_.c_str(),
              errnoText(errno).c_str());
      streamOff();
      return false;
    }
    // Clears the request left by an earlier stop; otherwise the new thread would leave its loop at
    // once.
    stopRequested_ = false;
    // Set before the thread exists. If it came after, a thread that fails at once could write
    // false first and have it overwritten with true.
    streaming_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  // Joins first and turns the stream off second, so the loop is not dequeuing while the driver
  // takes its buffers back. A thread that ended by itself on a device error is still joinable, so
  // its stream is turned off here too. It must not be called on the capture thread, which cannot
  // join itself.
  void stop() override {
    if (thread_.joinable()) {
      stopRequested_ = true;
      thread_.join();
      streamOff();
    }
    streaming_ = false;
  }

  // The order matters: the thread reads the mappings, so it ends first; drivers may refuse to free
  // buffers that are still mapped, so unmapping precedes REQBUFS; the descriptor goes last because
  // both stop and REQBUFS need it. Calling it again is harmless, as fd_ is then -1 and buffers_ is
  // empty.
  void close() override {
    stop();
    for (Buffer& buffer : buffers_) calls_.munmap(buffer.start, buffer.length);
    if (!buffers_.empty() && fd_ >= 0) {
      v4l2_requestbuffers release{};
      release.count = 0;
      release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      release.memory = V4L2_MEMORY_MMAP;
      xioctl(fd_, VIDIOC_REQBUFS, &release);  // some drivers refuse count 0; closing frees them too
    }
    buffers_.clear();
    if (fd_ >= 0) calls_.close(fd_);
    fd_ = -1;
    slot_.clear();
  }

  bool isOpen() const override { return fd_ >= 0; }
  bool isStreaming() const override { return streaming_; }
  CaptureFormat format() const override { return format_; }

  // Applies the automatic mode first and the value second, since drivers commonly refuse or ignore
  // a manual value while the automatic mode is on. With automatic true the value is ignored; with
  // automatic absent the mode is left as it is. The result is false if the control is missing or a
  // write failed.
  bool setControl(CaptureControl control, const CaptureControlSetting& setting) override {
    if (fd_ < 0) return false;
    const ControlIds ids = v4l2Controls(control);
    const char* name = captureControlName(control);
    bool ok = true;
    if (setting.automatic) {
      // Switches the mode where the device has one. Turning automatic off on a control without
      // such a mode needs no write, so the last branch just checks that the control exists.
      if (ids.automatic != 0 && hasControl(ids.automatic)) {
        ok = setAutomatic(ids.automatic, *setting.automatic, name);
      } else if (*setting.automatic) {
        // No automatic mode: the device's own default stands for "automatic".
        v4l2_queryctrl query{};
        if (!queryControl(ids.value, query)) return unknownControl(name);
        ok = writeControl(ids.value, query.default_value, name);
      } else if (!hasControl(ids.value)) {
        return unknownControl(name);
      }
    }
    if (setting.value && !setting.automatic.value_or(false)) {
      v4l2_queryctrl query{};
      if (!queryControl(ids.value, query)) return unknownControl(name);
      int value = *setting.value;
      // Out-of-range values are moved to the nearer limit instead of being refused: with a range
      // of 0 to 255, 300 becomes 255 and -5 becomes 0.
      if (value < query.minimum || value > query.maximum) {
        const int clamped = value < query.minimum ? query.minimum : query.maximum;
        KRV_LOG(LOG_DEBUG, kSource, "V4L2: %s value %d outside [%d, %d], using %d\n", name, value, query.minimum,
                query.maximum, clamped);
        value = clamped;
      }
      // The write comes first in the expression, so the value is still attempted when switching
      // the mode failed, and that earlier failure stays in the result.
      ok = writeControl(ids.value, value, name) && ok;
    }
    return ok;
  }

 private:
  // One mapping, kept with the length that munmap needs.
  struct Buffer {
    void* start = nullptr;
    std::size_t length = 0;
  };

  bool checkDevice() {
    struct stat info {};
    // A regular file can be opened as well, so the node type is checked before any V4L2 request is
    // sent to it.
    if (calls_.fstat(fd_, &info) != 0 || !S_ISCHR(info.st_mode)) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: '%s' is no device node\n", path_.c_str());
      return false;
    }
    v4l2_capability cap{};
    if (xioctl(fd_, VIDIOC_QUERYCAP, &cap) < 0) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: '%s' is no V4L2 device (VIDIOC_QUERYCAP: %s)\n", path_.c_str(),
              errnoText(errno).c_str());
      return false;
    }
    // One camera can have several nodes. The capabilities field covers the whole device and
    // device_caps just the opened node, so a webcam's metadata node could pass as a capture node
    // if the first were used.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: '%s' offers no streaming video capture (capabilities 0x%x)\n",
              path_.c_str(), caps);
      return false;
    }
    return true;
  }

  // Asks for YUYV, then NV12, and checks what the driver answers.
  bool negotiateFormat(const CaptureRequest& request) {
    // VIDIOC_S_FMT may succeed and still change the request to something the driver supports. The
    // answer is therefore compared with what was asked: another pixel format moves on to the next
    // candidate, while another size is left to acceptFormat.
    for (uint32_t fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12}) {
      v4l2_format fmt{};
      fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      fmt.fmt.pix.width = request.width;
      fmt.fmt.pix.height = request.height;
      fmt.fmt.pix.pixelformat = fourcc;
      fmt.fmt.pix.field = V4L2_FIELD_NONE;
      if (xioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) {
        KRV_LOG(LOG_ERROR, kSource, "V4L2: VIDIOC_S_FMT on '%s' failed: %s\n", path_.c_str(),
                errnoText(errno).c_str());
        return false;
      }
      if (fmt.fmt.pix.pixelformat != fourcc) continue;
      return acceptFormat(fmt.fmt.pix, request);
    }
    KRV_LOG(LOG_ERROR, kSource, "V4L2: '%s' offers neither YUYV nor NV12\n", path_.c_str());
    return false;
  }

  bool acceptFormat(const v4l2_pix_format& pix, const CaptureRequest& request) {
    CaptureFormat format;
    format.pixelFormat = pix.pixelformat == V4L2_PIX_FMT_NV12 ? CapturePixelFormat::NV12 : CapturePixelFormat::YUYV;
    format.width = pix.width;
    format.height = pix.height;
    // Bytes in one unpadded row: YUYV packs two bytes per pixel, NV12 has one luma byte per pixel.
    // A width of 640 gives 1280 for YUYV and 640 for NV12.
    const uint32_t minLine = format.pixelFormat == CapturePixelFormat::NV12 ? pix.width : 2 * pix.width;
    // A driver may leave bytesperline 0 for tightly packed rows.
    format.bytesPerLine = pix.bytesperline == 0 ? minLine : pix.bytesperline;
    // Rows may be padded, but by no more than 4096 bytes. For YUYV at width 640 that accepts 1280
    // to 5376 bytes per line.
    const bool lineOk = format.bytesPerLine >= minLine && format.bytesPerLine <= minLine + 4096;
    if (!format.isConsistent() || !lineOk || pix.sizeimage < format.frameBytes()) {
      KRV_LOG(LOG_ERROR, kSource,
              "V4L2: '%s' answered an unusable %s format: %ux%u, %u bytes per line, image of %u bytes\n",
              path_.c_str(), capturePixelFormatName(format.pixelFormat), pix.width, pix.height, pix.bytesperline,
              pix.sizeimage);
      return false;
    }
    if (pix.width != request.width || pix.height != request.height)
      KRV_LOG(LOG_DEBUG, kSource, "V4L2: '%s' streams %ux%u instead of %ux%u\n", path_.c_str(), pix.width,
              pix.height, request.width, request.height);
    // Replaces the whole format, including the frame rate, so setFrameRate has to run after this.
    // Until all checks pass, format_ keeps its earlier value.
    format_ = format;
    return true;
  }

  // A device that cannot set its rate still streams, so failures are logged and open goes on. The
  // current parameters are read first, both to learn whether the interval can be set and to send
  // the other fields back unchanged.
  void setFrameRate(uint32_t frameRate) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_G_PARM, &parm) < 0) {
      KRV_LOG(LOG_DEBUG, kSource, "V4L2: '%s' has no frame-rate setting (VIDIOC_G_PARM: %s)\n", path_.c_str(),
              errnoText(errno).c_str());
      return;
    }
    if (frameRate > 0 && (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
      // V4L2 takes the time per frame, not the rate: 30 frames per second is the fraction 1/30.
      parm.parm.capture.timeperframe.numerator = 1;
      parm.parm.capture.timeperframe.denominator = frameRate;
      if (xioctl(fd_, VIDIOC_S_PARM, &parm) < 0)
        KRV_LOG(LOG_WARNING, kSource, "V4L2: '%s' keeps its frame rate (VIDIOC_S_PARM: %s)\n", path_.c_str(),
                errnoText(errno).c_str());
    }
    // VIDIOC_S_PARM writes the interval the driver chose back into parm, so this can differ from
    // the request. The division drops the fraction: 1001/30000 s is stored as 29. A numerator of 0
    // gives rate 0 and avoids dividing by zero.
    const v4l2_fract& t = parm.parm.capture.timeperframe;
    format_.frameRate = t.numerator > 0 ? t.denominator / t.numerator : 0;
  }

  bool mapBuffers() {
    v4l2_requestbuffers request{};
    request.count = kWantedBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &request) < 0) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: '%s' offers no mmap streaming (VIDIOC_REQBUFS: %s)\n", path_.c_str(),
              errnoText(errno).c_str());
      return false;
    }
    // The driver may change the count. With a single buffer it would have nothing to fill while
    // the thread copies the last frame.
    if (request.count < 2 || request.count > kMaxBuffers) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: '%s' gave %u buffers\n", path_.c_str(), request.count);
      return false;
    }
    for (unsigned i = 0; i < request.count; ++i) {
      v4l2_buffer buffer = mmapBuffer(i);
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0) {
        KRV_LOG(LOG_ERROR, kSource, "V4L2: VIDIOC_QUERYBUF %u on '%s' failed: %s\n", i, path_.c_str(),
                errnoText(errno).c_str());
        return false;
      }
      // The capture thread copies frameBytes() bytes out of a mapping, so a shorter buffer would
      // be read past its end.
      if (buffer.length < format_.frameBytes()) {
        KRV_LOG(LOG_ERROR, kSource, "V4L2: buffer %u of '%s' holds %u bytes, a frame needs %zu\n", i,
                path_.c_str(), buffer.length, format_.frameBytes());
        return false;
      }
      // The offset from QUERYBUF is a token by which the driver finds the buffer, not a position
      // in a file.
      void* start = calls_.mmap(buffer.length, fd_, static_cast<off_t>(buffer.m.offset));
      if (start == MAP_FAILED) {
        KRV_LOG(LOG_ERROR, kSource, "V4L2: mmap of buffer %u of '%s' failed: %s\n", i, path_.c_str(),
                errnoText(errno).c_str());
        return false;
      }
      buffers_.push_back({start, buffer.length});
    }
    return true;
  }

  // Hands the buffer to the driver, which may write to it until it is dequeued, so its memory must
  // not be read in between.
  bool queueBuffer(unsigned index) {
    v4l2_buffer buffer = mmapBuffer(index);
    if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: VIDIOC_QBUF %u on '%s' failed: %s\n", index, path_.c_str(),
              errnoText(errno).c_str());
      return false;
    }
    return true;
  }

  // Also used when start fails, because buffers can be queued before streaming is on. A failure is
  // just logged, as the callers are already stopping or giving up.
  void streamOff() {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMOFF, &type) < 0)
      KRV_LOG(LOG_ERROR, kSource, "V4L2: VIDIOC_STREAMOFF on '%s' failed: %s\n", path_.c_str(),
              errnoText(errno).c_str());
  }

  // The capture thread. It ends on stop or on a device error (then
  // isStreaming turns false).
  void run() {
    // Kept outside the loop so that its byte storage can be reused from frame to frame.
    CaptureFrame frame;
    const std::size_t needed = format_.frameBytes();
    while (!stopRequested_) {
      pollfd pfd{fd_, POLLIN, 0};
      const int ready = calls_.poll(&pfd, 1, kPollTimeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        KRV_LOG(LOG_ERROR, kSource, "V4L2: waiting for a frame of '%s' failed: %s\n", path_.c_str(),
                ready < 0 ? errnoText(errno).c_str() : "device error");
        break;
      }
      // Nothing arrived within the timeout; going round again checks stopRequested_.
      if (ready == 0) continue;
      v4l2_buffer buffer = mmapBuffer(0);
      if (xioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
        if (errno == EAGAIN) continue;
        KRV_LOG(LOG_ERROR, kSource, "V4L2: VIDIOC_DQBUF on '%s' failed: %s\n", path_.c_str(),
                errnoText(errno).c_str());
        break;
      }
      // The index comes from the driver and selects a mapping, so it is checked before use.
      if (buffer.index >= buffers_.size()) {
        KRV_LOG(LOG_ERROR, kSource, "V4L2: '%s' returned unknown buffer %u\n", path_.c_str(), buffer.index);
        break;
      }
      const Buffer& mapped = buffers_[buffer.index];
      // A buffer marked bad, filled too little or claiming more than its mapping is not delivered.
      // Bytes beyond the needed size are accepted but not copied.
      const bool complete = !(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.bytesused >= needed &&
                            buffer.bytesused <= mapped.length;
      if (complete) {
        frame.format = format_;
        frame.bytes.assign(static_cast<const uint8_t*>(mapped.start), static_cast<const uint8_t*>(mapped.start) + needed);
        // Numbering starts at 1 after open and continues across stop and start. Dropped frames
        // take no number, so they leave no gap.
        frame.sequence = ++sequence_;
        frame.timeStamp = currentTimeStamp();
        // Driver stamps on the monotonic clock are used as they are: 12 s and 500000 µs become
        // 12.5. Stamps of another kind are not comparable, so the time of dequeuing stands in for
        // them.
        frame.captureTime = (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
                                ? static_cast<double>(buffer.timestamp.tv_sec) +
                                      static_cast<double>(buffer.timestamp.tv_usec) * 1e-6
                                : monotonicSeconds();
        deliver(frame);
      } else {
        KRV_LOG(LOG_DEBUG, kSource, "V4L2: dropped a frame of '%s' (%u of %zu bytes, flags 0x%x)\n", path_.c_str(),
                buffer.bytesused, needed, buffer.flags);
      }
      // Runs for dropped frames too. Without it the driver would lose one buffer per frame and
      // soon have none left to fill.
      if (!queueBuffer(buffer.index)) break;
    }
    // All exits from the loop lead here, so isStreaming turns false on a device error without a
    // call to stop.
    streaming_ = false;
  }

  // Fills query with range and default for the caller. A control that the driver lists as disabled
  // counts as missing.
  bool queryControl(uint32_t id, v4l2_queryctrl& query) {
    query = {};
    query.id = id;
    return xioctl(fd_, VIDIOC_QUERYCTRL, &query) == 0 && !(query.flags & V4L2_CTRL_FLAG_DISABLED);
  }

  bool hasControl(uint32_t id) {
    v4l2_queryctrl query{};
    return queryControl(id, query);
  }

  bool unknownControl(const char* name) {
    KRV_LOG(LOG_DEBUG, kSource, "V4L2: '%s' has no %s control; ignored\n", path_.c_str(), name);
    return false;
  }

  bool writeControl(uint32_t id, int value, const char* name) {
    v4l2_control control{};
    control.id = id;
    control.value = value;
    if (xioctl(fd_, VIDIOC_S_CTRL, &control) < 0) {
      KRV_LOG(LOG_ERROR, kSource, "V4L2: setting %s of '%s' to %d failed: %s\n", name, path_.c_str(), value,
              errnoText(errno).c_str());
      return false;
    }
    return true;
  }

  bool setAutomatic(uint32_t id, bool automatic, const char* name) {
    // The other automatic controls are plain switches, 1 for on. In the exposure menu 1 means
    // manual and 0 automatic, so the same write would do the opposite.
    if (id != V4L2_CID_EXPOSURE_AUTO) return writeControl(id, automatic ? 1 : 0, name);
    // Exposure is a menu; many cameras offer only aperture priority as their automatic mode.
    if (!automatic) return writeControl(id, V4L2_EXPOSURE_MANUAL, name);
    v4l2_control control{};
    control.id = id;
    control.value = V4L2_EXPOSURE_AUTO;
    // A refusal here is not logged, because the second mode is still to be tried and writeControl
    // reports its failure.
    if (xioctl(fd_, VIDIOC_S_CTRL, &control) == 0) return true;
    return writeControl(id, V4L2_EXPOSURE_APERTURE_PRIORITY, name);
  }

  // ioctl, retried while a signal interrupts it.
  int xioctl(int fd, unsigned long request, void* arg) {
    int result;
    do {
      result = calls_.ioctl(fd, request, arg);
    } while (result < 0 && errno == EINTR);
    return result;
  }

  V4L2DeviceCalls calls_;
  std::string path_;
  // -1 means closed; the public methods test this before they use the device.
  int fd_ = -1;
  CaptureFormat format_;
  // Filled in index order by mapBuffers, so the position here equals the driver's buffer index.
  std::vector<Buffer> buffers_;
  uint64_t sequence_ = 0;  // frames of this session; written by the capture thread while it runs
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> streaming_{false};
};

}  // namespace

// The lambdas give the variadic ::open and ::ioctl the fixed parameters that the function members
// need.
V4L2DeviceCalls systemV4L2Calls() {
  V4L2DeviceCalls calls;
  calls.open = [](const char* path, int flags) { return ::open(path, flags); };
  calls.close = [](int fd) { return ::close(fd); };
  calls.fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); };
  calls.ioctl = [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); };
  calls.mmap = [](std::size_t length, int fd, off_t offset) {
    // The mapping must be shared, so that what the driver writes is visible here. The null address
    // lets the kernel choose the place.
    return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
  };
  calls.munmap = [](void* start, std::size_t length) { return ::munmap(start, length); };
  calls.poll = [](pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); };
  return calls;
}

std::unique_ptr<CaptureSession> makeV4L2CaptureSession(V4L2DeviceCalls calls) {
  return std::make_unique<V4L2CaptureSession>(std::move(calls));
}

std::unique_ptr<CaptureSession> makeV4L2CaptureSession() { return makeV4L2CaptureSession(systemV4L2Calls()); }

}  // namespace KRV
