#pragma once

// The Linux camera source ("VideoV4L2", also the platform default "ds"): a
// VideoBase over the capture layer. Its URL parameters:
//   mode=WxH              wanted size (default 640x480; the device may answer another)
//   unit=N | /dev/...     index into the platform's camera list, or a video
//                         device node under /dev (the synthetic camera's IDs too)
//   Auto<Property>=0|1, <Property>Value=N
//                         for Brightness, Contrast, Exposure, Focus, Gain,
//                         Saturation, Sharpness and WhiteBalance
// The same property pairs are the source's attributes; setting one while the
// camera is open applies it at once.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVCaptureSession.h"
#include "Base/KRVExport.h"
#include "ApplicationFramework/KRVVideoBase.h"

namespace KRV {

class KW_EXPORT VideoV4L2 : public VideoBase {
 public:
  VideoV4L2();
  ~VideoV4L2() override;

  /// Creates the Auto<Property> and <Property>Value attributes.
  void prepare() override;
  /// Opens the camera the URL names; `opened` tells whether it worked (errors are logged).
  void open(const URLParser& url) override;
  void close() override;
  /// Converts the newest frame into `image` (RGB, RGBA or GREY), resizing it;
  /// false when no frame arrived since the last call.
  bool getImage(const std::shared_ptr<Image>& image) override;
  void start() override;
  void stop() override;

  /// "WxH" with both sides in 1..kMaxCaptureDimension; false for other text.
  static bool parseMode(const std::string& mode, uint32_t& width, uint32_t& height);
  /// The device a "unit" value names: an index into the platform's camera
  /// list, a synthetic camera's ID, or an absolute path that resolves to a
  /// video device node under /dev. Empty (with an ERROR line) for anything else.
  static std::string resolveUnit(const std::string& unit);

 private:
  /// How long getImage waits for a frame: two frame intervals of the
  /// requested rate (30 per second when none was asked for), 20 to 250 ms.
  std::chrono::milliseconds frameWait() const;
  CaptureControlSetting& setting(CaptureControl control) { return controls[static_cast<std::size_t>(control)]; }
  void applyControl(CaptureControl control);
  void readControls(const URLParser& url);

  std::unique_ptr<CaptureSession> session;
  std::array<CaptureControlSetting, 8> controls{};
  CaptureFrame frame;
  std::vector<uint8_t> scratch;
};

}  // namespace KRV
