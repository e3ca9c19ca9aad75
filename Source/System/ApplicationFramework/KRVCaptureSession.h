#pragma once

// The capture layer: one capture session streams frames from one camera.
// A session is opened on a device with a wanted size and frame rate, started
// and stopped any number of times, and closed. While it runs, one capture
// thread of the session keeps the newest frame in a slot; the consumer takes
// it from there (takeNewestFrame), never waiting for the camera.
//
// Backends: V4L2 (/dev/video* nodes, mmap streaming) and a synthetic camera
// that generates a moving test pattern, for machines without a camera.
// makeCaptureSession picks the backend from the device ID.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

/// Pixel layouts a session delivers.
///   YUYV: packed 4:2:2, bytes Y0 U Y1 V; rows of bytesPerLine bytes.
///   NV12: a Y plane of `height` rows, then one row of interleaved U,V pairs
///         per two Y rows; both planes use bytesPerLine.
enum class CapturePixelFormat { YUYV, NV12 };

KW_EXPORT const char* capturePixelFormatName(CapturePixelFormat format);

/// Largest width or height the capture layer accepts from a caller or a driver.
constexpr uint32_t kMaxCaptureDimension = 16384;

struct KW_EXPORT CaptureRequest {
  uint32_t width = 640;
  uint32_t height = 480;
  uint32_t frameRate = 0;  // frames per second; 0 keeps the device's default
};

/// The format a session actually streams (what the device answered).
struct KW_EXPORT CaptureFormat {
  CapturePixelFormat pixelFormat = CapturePixelFormat::YUYV;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerLine = 0;
  uint32_t frameRate = 0;  // 0 when unknown

  /// Bytes one frame occupies, from bytesPerLine and height.
  std::size_t frameBytes() const;
  /// True when the layout is one the converters handle: even width, even
  /// height for NV12, rows at least as long as the pixels need.
  bool isConsistent() const;
};

struct KW_EXPORT CaptureFrame {
  CaptureFormat format;
  std::vector<uint8_t> bytes;  // frameBytes() bytes of the frame
  uint64_t sequence = 0;       // 1 for the first frame of a session, then counting
  double timeStamp = 0.0;      // currentTimeStamp() when the frame arrived
  double captureTime = 0.0;    // seconds on CLOCK_MONOTONIC when the frame was captured
};

/// Seconds on CLOCK_MONOTONIC now.
KW_EXPORT double monotonicSeconds();

/// Camera properties with an automatic mode and/or a manual value.
enum class CaptureControl { Brightness, Contrast, Exposure, Focus, Gain, Saturation, Sharpness, WhiteBalance };

/// Every control, in the order above.
KW_EXPORT const std::vector<CaptureControl>& captureControls();
/// "Brightness", "Contrast", ... "WhiteBalance".
KW_EXPORT const char* captureControlName(CaptureControl control);

/// What to apply to a control; unset parts leave the device's setting alone.
struct KW_EXPORT CaptureControlSetting {
  std::optional<bool> automatic;
  std::optional<int> value;  // applied only when automatic is not true
};

/// The newest frame of a session, handed from the capture thread to the
/// consumer without copying: publish and take swap buffers.
class KW_EXPORT CaptureFrameSlot {
 public:
  /// Stores `frame` as the newest one; `frame` gets the slot's old buffer back
  /// for the next frame.
  void publish(CaptureFrame& frame);
  /// Swaps the newest frame into `frame` when one arrived since the last take,
  /// waiting up to `wait` for one to arrive.
  bool take(CaptureFrame& frame, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  /// Forgets a frame not yet taken.
  void clear();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  CaptureFrame frame_;
  bool fresh_ = false;
};

/// One format a device offers: its pixel layout as a V4L2 four-character
/// code (least significant byte first) and a discrete frame size.
struct KW_EXPORT CaptureFormatDescription {
  uint32_t fourcc = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

/// The four-character code of packed 4:2:2 YUV (Y0 U Y1 V).
constexpr uint32_t kCaptureFourccYUYV = 'Y' | ('U' << 8) | ('Y' << 16) | (uint32_t('V') << 24);

class KW_EXPORT CaptureSession {
 public:
  virtual ~CaptureSession();

  /// Opens `device` and negotiates a format near `request`. False (after an
  /// ERROR line) when the device cannot stream YUYV or NV12.
  virtual bool open(const std::string& device, const CaptureRequest& request) = 0;
  /// Starts the capture thread; false (logged) when streaming cannot start.
  virtual bool start() = 0;
  /// Stops the capture thread and streaming; returns within the poll timeout.
  virtual void stop() = 0;
  /// Stops and releases the device; the session can be opened again.
  virtual void close() = 0;

  virtual bool isOpen() const = 0;
  /// True while the capture thread delivers frames (false after a device error).
  virtual bool isStreaming() const = 0;
  /// The negotiated format; meaningful while open.
  virtual CaptureFormat format() const = 0;
  /// The formats the open device offers, in the device's order (empty when
  /// it lists none).
  virtual std::vector<CaptureFormatDescription> availableFormats() const = 0;

  /// Applies one control setting; false when the device has no such control
  /// (a DEBUG line) or refused it (an ERROR line).
  virtual bool setControl(CaptureControl control, const CaptureControlSetting& setting) = 0;

  /// Swaps the newest frame into `frame`; false when none arrived since the
  /// last call, also after waiting up to `wait` for one.
  bool takeNewestFrame(CaptureFrame& frame, std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    return slot_.take(frame, wait);
  }

  /// Called on the capture thread with every frame, before the frame goes to
  /// the slot. Set it while the session is stopped; an exception it throws is
  /// caught there and logged. Once stop() returns no call runs or is pending.
  using FrameCallback = std::function<void(const CaptureFrame&)>;
  void setFrameCallback(FrameCallback callback) { callback_ = std::move(callback); }

 protected:
  /// The capture thread's hand-over: the callback, then the slot.
  void deliver(CaptureFrame& frame);

  CaptureFrameSlot slot_;

 private:
  FrameCallback callback_;
};

/// A session over a V4L2 device node.
KW_EXPORT std::unique_ptr<CaptureSession> makeV4L2CaptureSession();
/// A session over the synthetic camera (device IDs below).
KW_EXPORT std::unique_ptr<CaptureSession> makeSyntheticCaptureSession();
/// The synthetic session for synthetic device IDs, the V4L2 session otherwise.
KW_EXPORT std::unique_ptr<CaptureSession> makeCaptureSession(const std::string& device);

}  // namespace KRV
