#include "ApplicationFramework/KRVCaptureSynthetic.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <utility>
#include <vector>

#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/ApplicationFramework/KRVCaptureSynthetic";

uint8_t lumaAt(uint32_t x, uint32_t y, uint64_t n) { return static_cast<uint8_t>((x + y + n) & 0xFF); }
uint8_t uAt(uint32_t blockX, uint64_t n) { return static_cast<uint8_t>((64 + 8 * blockX + n) & 0xFF); }
uint8_t vAt(uint32_t blockY, uint64_t n) { return static_cast<uint8_t>((192 + 8 * blockY - n) & 0xFF); }

// The sizes the synthetic camera lists as its formats.
constexpr std::pair<uint32_t, uint32_t> kSyntheticSizes[] = {
    {640, 480}, {1024, 768}, {1280, 720}, {1920, 1080}, {1920, 1440}};

// Generates frames on one thread at the requested rate. The wait between two
// frames is a condition wait, so stop returns at once.
class SyntheticCaptureSession : public CaptureSession {
 public:
  ~SyntheticCaptureSession() override { close(); }

  bool open(const std::string& device, const CaptureRequest& request) override {
    close();
    CaptureFormat format;
    if (device == kSyntheticCameraYUYV) {
      format.pixelFormat = CapturePixelFormat::YUYV;
      format.bytesPerLine = 2 * request.width;
    } else if (device == kSyntheticCameraNV12) {
      format.pixelFormat = CapturePixelFormat::NV12;
      format.bytesPerLine = request.width;
    } else {
      KRV_LOG(LOG_ERROR, kSource, "Synthetic camera: unknown device '%s'\n", device.c_str());
      return false;
    }
    format.width = request.width;
    format.height = request.height;
    format.frameRate = request.frameRate > 0 ? request.frameRate : kSyntheticDefaultFrameRate;
    if (request.width > kMaxCaptureDimension || request.height > kMaxCaptureDimension || !format.isConsistent()) {
      KRV_LOG(LOG_ERROR, kSource,
              "Synthetic camera: size %ux%u is not possible in %s (even width%s, at most %u)\n", request.width,
              request.height, capturePixelFormatName(format.pixelFormat),
              format.pixelFormat == CapturePixelFormat::NV12 ? " and height" : "", kMaxCaptureDimension);
      return false;
    }
    format_ = format;
    sequence_ = 0;
    open_ = true;
    return true;
  }

  bool start() override {
    if (!open_) {
      KRV_LOG(LOG_ERROR, kSource, "Synthetic camera: start without an open device\n");
      return false;
    }
    if (thread_.joinable()) return true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopRequested_ = false;
    }
    streaming_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() override {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopRequested_ = true;
    }
    wake_.notify_all();
    thread_.join();
    streaming_ = false;
  }

  void close() override {
    stop();
    open_ = false;
    slot_.clear();
  }

  bool isOpen() const override { return open_; }
  bool isStreaming() const override { return streaming_; }
  CaptureFormat format() const override { return format_; }
  std::vector<CaptureFormatDescription> availableFormats() const override {
    const uint32_t fourcc = format_.pixelFormat == CapturePixelFormat::YUYV
                                ? kCaptureFourccYUYV
                                : ('N' | ('V' << 8) | ('1' << 16) | (uint32_t('2') << 24));
    std::vector<CaptureFormatDescription> list;
    for (const auto& [width, height] : kSyntheticSizes) list.push_back({fourcc, width, height});
    return list;
  }

  bool setControl(CaptureControl control, const CaptureControlSetting& setting) override {
    // The pattern does not change; the line shows what a camera would be told.
    const std::string value = setting.value ? std::to_string(*setting.value) : "-";
    KRV_LOG(LOG_DEBUG, kSource, "Synthetic camera: %s auto=%s value=%s\n", captureControlName(control),
            setting.automatic ? (*setting.automatic ? "1" : "0") : "-", value.c_str());
    return true;
  }

 private:
  void run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / format_.frameRate));
    CaptureFrame frame;
    auto next = Clock::now();
    for (;;) {
      frame.format = format_;
      frame.sequence = ++sequence_;
      fillSyntheticFrame(format_, frame.sequence, frame.bytes);
      frame.timeStamp = currentTimeStamp();
      frame.captureTime = monotonicSeconds();
      deliver(frame);
      next += period;
      std::unique_lock<std::mutex> lock(mutex_);
      if (wake_.wait_until(lock, next, [this] { return stopRequested_; })) return;
    }
  }

  CaptureFormat format_;
  bool open_ = false;
  uint64_t sequence_ = 0;  // written by the capture thread only while it runs
  std::atomic<bool> streaming_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopRequested_ = false;
};

}  // namespace

std::unique_ptr<CaptureSession> makeSyntheticCaptureSession() { return std::make_unique<SyntheticCaptureSession>(); }

bool isSyntheticCaptureDevice(const std::string& device) {
  return device == kSyntheticCameraYUYV || device == kSyntheticCameraNV12;
}

std::vector<CaptureDeviceDescription> syntheticCaptureDevices() {
  return {
      {"Synthetic Camera YUYV", kSyntheticCameraYUYV, CaptureDeviceDescription::Position::Unspecified, true},
      {"Synthetic Camera NV12", kSyntheticCameraNV12, CaptureDeviceDescription::Position::Unspecified, true},
  };
}

void fillSyntheticFrame(const CaptureFormat& format, uint64_t n, std::vector<uint8_t>& bytes) {
  bytes.assign(format.frameBytes(), 0);
  const uint32_t w = format.width, h = format.height;
  const std::size_t stride = format.bytesPerLine;
  if (format.pixelFormat == CapturePixelFormat::YUYV) {
    for (uint32_t y = 0; y < h; ++y) {
      uint8_t* row = bytes.data() + y * stride;
      for (uint32_t x = 0; x + 1 < w; x += 2) {
        row[2 * x + 0] = lumaAt(x, y, n);
        row[2 * x + 1] = uAt(x / 2, n);
        row[2 * x + 2] = lumaAt(x + 1, y, n);
        row[2 * x + 3] = vAt(y / 2, n);
      }
    }
    return;
  }
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = bytes.data() + y * stride;
    for (uint32_t x = 0; x < w; ++x) row[x] = lumaAt(x, y, n);
  }
  uint8_t* chroma = bytes.data() + static_cast<std::size_t>(h) * stride;
  for (uint32_t by = 0; by < h / 2; ++by) {
    uint8_t* row = chroma + by * stride;
    for (uint32_t bx = 0; bx < w / 2; ++bx) {
      row[2 * bx + 0] = uAt(bx, n);
      row[2 * bx + 1] = vAt(by, n);
    }
  }
}

}  // namespace KRV
