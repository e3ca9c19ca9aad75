/*
 * Stands in for a V4L2 driver by filling a table of device calls with lambdas that work on one
 * object in memory. A session sets the format, requests buffers, queries and maps them, queues
 * them, starts the stream, then alternates between polling, dequeuing and queuing again. Buffers
 * take their size from the last format set, so that step has to come before the request. Public
 * fields either script the answers, including failures, or record what the session did. The stream
 * state, queue and buffers are used under one mutex, because polling and control calls may come
 * from different threads.
 */
#pragma once

// A simulated V4L2 capture device: the device calls of the V4L2 capture
// session answered from memory, for tests where no camera is attached.

#include <linux/videodev2.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "ApplicationFramework/KRVCaptureV4L2.h"

namespace KRV::Testing {

// A V4L2 capture device in memory for the tests of the capture layer and of
// the camera actions over it. Dequeued buffers hold frames of the synthetic
// pattern, counted from 1.
class SimulatedV4L2Device {
 public:
  // Handed out by `open`; the other calls ignore the descriptor they receive. It belongs to no
  // real file and must not reach a system call.
  static constexpr int kFd = 42;

  // What the device offers.
  uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  // Order matters: the first entry is what VIDIOC_S_FMT falls back to when the session asks for a
  // format that is not listed.
  std::vector<uint32_t> formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_NV12};
  std::vector<std::pair<uint32_t, uint32_t>> sizes;  // the discrete sizes it lists for each format
  uint32_t answerWidth = 0, answerHeight = 0;  // 0: the size asked for
  uint32_t askedWidth = 0, askedHeight = 0;    // the size of the last VIDIOC_S_FMT
  uint32_t padding = 0;                        // extra bytes per row
  // Shifts the `sizeimage` answered by VIDIOC_S_FMT, which is also the size the buffers are
  // allocated with.
  int sizeImageDelta = 0;
  uint32_t bufferCount = 4;
  // Changes just the reported `bytesused`; the buffer still receives the whole frame. A negative
  // value imitates a truncated frame.
  int bytesUsedDelta = 0;
  bool timePerFrame = true;
  int interruptions = 0;  // the next ioctl calls fail with EINTR
  bool failDequeue = false;
  // Atomic so that a test can switch it while another thread is polling.
  std::atomic<bool> stalled{false};  // streams, but no frame ever becomes ready
  // The default -1 equals no buffer index, so nothing is refused.
  int refusedQueueIndex = -1;  // VIDIOC_QBUF of this buffer fails
  std::map<uint32_t, v4l2_queryctrl> controls;
  std::set<std::pair<uint32_t, int>> refusedValues;

  // What happened.
  std::vector<std::pair<uint32_t, int>> writes;
  uint32_t timePerFrameDenominator = 30;
  // `mapped` counts mappings minus unmappings, so 0 after closing means that every mapping was
  // given back.
  int streamOns = 0, streamOffs = 0, mapped = 0;
  bool closed = false;

  // The lambdas hold `this`, so the device must stay at its address and outlive every user of the
  // returned table.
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
      // Reports a character device, the file type that a V4L2 node has.
      info->st_mode = S_IFCHR;
      return 0;
    };
    c.ioctl = [this](int, unsigned long request, void* argument) { return ioctl(request, argument); };
    c.mmap = [this](std::size_t length, int, off_t offset) -> void* {
      std::lock_guard<std::mutex> lock(mutex_);
      // Undoes the encoding of VIDIOC_QUERYBUF: offset 33554432 divided by 16777216 gives buffer
      // 2. The length has to equal the buffer size exactly, otherwise the mapping fails.
      const std::size_t index = static_cast<std::size_t>(offset) / kOffsetStep;
      if (index >= buffers_.size() || length != buffers_[index].size()) return MAP_FAILED;
      ++mapped;
      return buffers_[index].data();
    };
    c.munmap = [this](void*, std::size_t) {
      --mapped;
      return 0;
    };
    // Without a running stream the answer is an immediate POLLERR. The sleeps happen outside the
    // lock, so that other threads can queue buffers or stop the stream meanwhile.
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
        ready = !queue_.empty() && !stalled;
      }
      // Waits out the full timeout once, so a buffer queued during this sleep is noticed by the
      // next poll only.
      if (!ready) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return 0;
      }
      fds->revents = POLLIN;
      return 1;
    };
    return c;
  }

  // Takes no lock because VIDIOC_DQBUF calls it with `mutex_` already held, and locking a
  // std::mutex twice in one thread is undefined. Any pixel format other than NV12 is reported as
  // YUYV.
  CaptureFormat captureFormat() const {
    CaptureFormat f;
    f.pixelFormat = format_.pixelformat == V4L2_PIX_FMT_NV12 ? CapturePixelFormat::NV12 : CapturePixelFormat::YUYV;
    f.width = format_.width;
    f.height = format_.height;
    f.bytesPerLine = format_.bytesperline;
    return f;
  }

 private:
  // Distance between the offsets of neighbouring buffers. Offsets are 32 bits wide, so indices up
  // to 255 stay distinct.
  static constexpr std::size_t kOffsetStep = 1 << 24;

  int fail(int error) {
    errno = error;
    return -1;
  }

  int ioctl(unsigned long request, void* argument) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked before the request is looked at, so an interrupted call changes nothing else and the
    // same request can simply be repeated.
    if (interruptions > 0) {
      --interruptions;
      return fail(EINTR);
    }
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(argument);
        // V4L2_CAP_DEVICE_CAPS tells the caller that `device_caps` is filled in.
        cap->capabilities = caps | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = caps;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* description = static_cast<v4l2_fmtdesc*>(argument);
        // EINVAL past the last entry is how V4L2 ends an enumeration.
        if (description->index >= formats.size()) return fail(EINVAL);
        description->pixelformat = formats[description->index];
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        if (size->index >= sizes.size()) return fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = sizes[size->index].first;
        size->discrete.height = sizes[size->index].second;
        return 0;
      }
      case VIDIOC_S_FMT: {
        v4l2_pix_format& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
        // Recorded before the answer overwrites the same structure.
        askedWidth = pix.width;
        askedHeight = pix.height;
        bool offered = false;
        for (uint32_t f : formats) offered = offered || f == pix.pixelformat;
        if (!offered) pix.pixelformat = formats.empty() ? V4L2_PIX_FMT_MJPEG : formats[0];
        if (answerWidth) pix.width = answerWidth;
        if (answerHeight) pix.height = answerHeight;
        const bool nv12 = pix.pixelformat == V4L2_PIX_FMT_NV12;
        // YUYV takes 2 bytes per pixel, NV12 one byte per pixel plus half as many rows again for
        // chroma. Without padding, 640x480 gives 1280 x 480 = 614400 bytes for YUYV and 640 x 720
        // = 460800 for NV12.
        pix.bytesperline = (nv12 ? pix.width : 2 * pix.width) + padding;
        pix.sizeimage = pix.bytesperline * (nv12 ? pix.height + pix.height / 2 : pix.height) + sizeImageDelta;
        format_ = pix;
        return 0;
      }
      case VIDIOC_G_PARM:
      case VIDIOC_S_PARM: {
        auto* parm = static_cast<v4l2_streamparm*>(argument);
        // Just the setting request stores the denominator; both requests then answer with the
        // stored rate as 1/denominator.
        if (request == VIDIOC_S_PARM) timePerFrameDenominator = parm->parm.capture.timeperframe.denominator;
        parm->parm.capture.capability = timePerFrame ? V4L2_CAP_TIMEPERFRAME : 0;
        parm->parm.capture.timeperframe = {1, timePerFrameDenominator};
        return 0;
      }
      case VIDIOC_REQBUFS: {
        auto* req = static_cast<v4l2_requestbuffers*>(argument);
        // Old buffers are dropped in either case. A count of 0 stops there, and any other count is
        // answered with `bufferCount`, whatever was asked for.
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
        // Buffers come back in the order they were queued, and each stays with the session until
        // it is queued again.
        buffer->index = queue_.front();
        queue_.pop_front();
        std::vector<uint8_t> frame;
        // The counter is raised first, so the first frame is number 1. Stopping the stream does
        // not reset it.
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
        // Stopping takes every buffer out of the queue, as V4L2 does, so a restart has to queue
        // them again.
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
    // ENOTTY is the usual answer of a device that does not know a request.
    return fail(ENOTTY);
  }

  std::mutex mutex_;
  v4l2_pix_format format_{};
  std::vector<std::vector<uint8_t>> buffers_;
  std::deque<uint32_t> queue_;
  bool streaming_ = false;
  uint64_t frames_ = 0;
};

}  // namespace KRV::Testing
