#include "ApplicationFramework/KRVCaptureSession.h"

#include <time.h>

#include <exception>
#include <utility>

#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "Base/KRVLog.h"

namespace KRV {

const char* capturePixelFormatName(CapturePixelFormat format) {
  return format == CapturePixelFormat::NV12 ? "NV12" : "YUYV";
}

std::size_t CaptureFormat::frameBytes() const {
  const std::size_t rows = pixelFormat == CapturePixelFormat::NV12 ? height + height / 2 : height;
  return rows * bytesPerLine;
}

bool CaptureFormat::isConsistent() const {
  if (width < 2 || height < 1 || width > kMaxCaptureDimension || height > kMaxCaptureDimension) return false;
  if (width % 2 != 0) return false;
  if (pixelFormat == CapturePixelFormat::NV12) return height % 2 == 0 && bytesPerLine >= width;
  return bytesPerLine >= 2 * width;
}

const std::vector<CaptureControl>& captureControls() {
  static const std::vector<CaptureControl> all = {
      CaptureControl::Brightness, CaptureControl::Contrast,   CaptureControl::Exposure,  CaptureControl::Focus,
      CaptureControl::Gain,       CaptureControl::Saturation, CaptureControl::Sharpness, CaptureControl::WhiteBalance,
  };
  return all;
}

const char* captureControlName(CaptureControl control) {
  switch (control) {
    case CaptureControl::Brightness: return "Brightness";
    case CaptureControl::Contrast: return "Contrast";
    case CaptureControl::Exposure: return "Exposure";
    case CaptureControl::Focus: return "Focus";
    case CaptureControl::Gain: return "Gain";
    case CaptureControl::Saturation: return "Saturation";
    case CaptureControl::Sharpness: return "Sharpness";
    case CaptureControl::WhiteBalance: return "WhiteBalance";
  }
  return "";
}

void CaptureFrameSlot::publish(CaptureFrame& frame) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(frame_, frame);
    fresh_ = true;
  }
  arrived_.notify_all();
}

bool CaptureFrameSlot::take(CaptureFrame& frame, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!fresh_ && wait.count() > 0) arrived_.wait_for(lock, wait, [this] { return fresh_; });
  if (!fresh_) return false;
  std::swap(frame_, frame);
  fresh_ = false;
  return true;
}

void CaptureFrameSlot::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  fresh_ = false;
}

CaptureSession::~CaptureSession() = default;

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void CaptureSession::deliver(CaptureFrame& frame) {
  if (callback_) {
    // Nothing may leave the capture thread: a failing receiver loses this frame only.
    try {
      callback_(frame);
    } catch (const std::exception& e) {
      KRV_LOG(LOG_ERROR, "Source/System/ApplicationFramework/KRVCaptureSession",
              "Capture: the frame receiver failed: %s\n", e.what());
    } catch (...) {
      KRV_LOG(LOG_ERROR, "Source/System/ApplicationFramework/KRVCaptureSession",
              "Capture: the frame receiver failed\n");
    }
  }
  slot_.publish(frame);
}

std::unique_ptr<CaptureSession> makeCaptureSession(const std::string& device) {
  return isSyntheticCaptureDevice(device) ? makeSyntheticCaptureSession() : makeV4L2CaptureSession();
}

}  // namespace KRV
