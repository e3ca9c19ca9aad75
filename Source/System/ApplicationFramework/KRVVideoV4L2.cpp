/*
 * Delivers camera frames through a capture session. open turns the URL's mode and unit into a
 * request and a device, stores the wanted control values and builds the session; start and stop
 * switch streaming, and getImage converts the newest frame into the caller's image. open begins
 * with close, so a failed open leaves no session behind. Control settings outlive the session and
 * are applied again by the next successful open.
 */
#include "ApplicationFramework/KRVVideoV4L2.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "ApplicationFramework/KRVCaptureDevices.h"
#include "ApplicationFramework/KRVCaptureFormatChoice.h"
#include "ApplicationFramework/KRVCaptureFrameConversion.h"
#include "ApplicationFramework/KRVCaptureSynthetic.h"
#include "DataBases/KRVImage.h"
#include "Base/KRVLog.h"
#include "ApplicationFramework/KRVURLParser.h"

namespace KRV {

namespace {

const char* kSource = "Source/System/ApplicationFramework/KRVVideoV4L2";

bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole decimal number (optional minus) that fits an int.
bool parseInt(const std::string& text, int& value) {
  // from_chars stops at the first character that does not fit, so comparing last with end is what
  // refuses "12ab". A number too large for int sets the error instead.
  const char* end = text.data() + text.size();
  auto [last, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && last == end;
}

// The absolute `path` when it resolves to a video device node under /dev.
std::string checkedDevicePath(const std::string& path) {
  std::error_code ec;
  // Links and ".." are resolved before the checks, which therefore judge the real target:
  // "/dev/../etc/video0" is refused, while a link that ends at /dev/video0 passes. The node need
  // not exist at this point; opening it fails later.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
  const std::filesystem::path parent = resolved.parent_path();
  const std::string name = resolved.filename().string();
  if (ec || !std::filesystem::path(path).is_absolute() || name.rfind("video", 0) != 0 ||
      (parent != "/dev" && parent.string().rfind("/dev/", 0) != 0)) {
    KRV_LOG(LOG_ERROR, kSource, "VideoV4L2: unit '%s' names no video device under /dev\n", path.c_str());
    return {};
  }
  return resolved.string();
}

}  // namespace

VideoV4L2::VideoV4L2() = default;

VideoV4L2::~VideoV4L2() { close(); }

// The functions capture this, so the attributes must not be used after the object is gone. A
// setter stores its value before applying it, so a value set while no session exists is kept until
// open sends it.
void VideoV4L2::prepare() {
  for (CaptureControl control : captureControls()) {
    const std::string name = captureControlName(control);
    attributes.addFunctionAttribute<bool>(
        autoAttributeName(name), [this, control] { return setting(control).automatic.value_or(true); },
        [this, control](bool automatic) {
          setting(control).automatic = automatic;
          applyControl(control);
        },
        "automatic " + name + " (0 or 1)");
    attributes.addFunctionAttribute<int>(
        valueAttributeName(name), [this, control] { return setting(control).value.value_or(0); },
        [this, control](int value) {
          setting(control).value = value;
          applyControl(control);
        },
        name + " value, used while Auto" + name + " is 0");
  }
}

bool VideoV4L2::parseMode(const std::string& mode, uint32_t& width, uint32_t& height) {
  const std::size_t x = mode.find('x');
  if (x == std::string::npos) return false;
  const std::string w = mode.substr(0, x), h = mode.substr(x + 1);
  // The limit of five digits keeps stoul and the cast in range. "640x480x2" fails because "480x2"
  // is not all digits.
  if (!allDigits(w) || !allDigits(h) || w.size() > 5 || h.size() > 5) return false;
  // The outputs are written before the range check, so "0x480" changes them although the result is
  // false.
  width = static_cast<uint32_t>(std::stoul(w));
  height = static_cast<uint32_t>(std::stoul(h));
  return width > 0 && height > 0 && width <= kMaxCaptureDimension && height <= kMaxCaptureDimension;
}

// An empty result means failure, already logged here, and open gives up on it. An empty unit
// selects camera 0.
std::string VideoV4L2::resolveUnit(const std::string& unit) {
  if (isSyntheticCaptureDevice(unit)) return unit;
  if (!unit.empty() && unit[0] == '/') return checkedDevicePath(unit);
  if (!unit.empty() && !allDigits(unit)) {
    KRV_LOG(LOG_ERROR, kSource, "VideoV4L2: unit '%s' is neither a camera index nor a device path under /dev\n",
            unit.c_str());
    return {};
  }
  // The connected cameras, in the order of the platform's camera list.
  std::vector<CaptureDeviceDescription> cameras = queryVideoCaptureDevices();
  // Unconnected entries go before the index is applied, so unit 1 is the second connected camera
  // and can mean another device once one is unplugged.
  cameras.erase(std::remove_if(cameras.begin(), cameras.end(), [](const auto& d) { return !d.connected; }),
                cameras.end());
  const std::string index = unit.empty() ? "0" : unit;
  // Nine digits fit an unsigned long even at 32 bits, so testing the length first keeps stoul from
  // throwing. With two cameras, "2" is refused.
  if (index.size() > 9 || std::stoul(index) >= cameras.size()) {
    KRV_LOG(LOG_ERROR, kSource, "VideoV4L2: unit %s is out of range: %zu camera(s) available\n", index.c_str(),
            cameras.size());
    return {};
  }
  const std::string& device = cameras[std::stoul(index)].uniqueID;
  return isSyntheticCaptureDevice(device) ? device : checkedDevicePath(device);
}

void VideoV4L2::readControls(const URLParser& url) {
  for (CaptureControl control : captureControls()) {
    const std::string name = captureControlName(control);
    const std::string autoKey = autoAttributeName(name), valueKey = valueAttributeName(name);
    const auto& parameters = url.getParameters();
    // A missing or malformed parameter leaves the setting as an attribute or an earlier URL left
    // it.
    if (parameters.count(autoKey)) {
      const std::string text = url.getParameter(autoKey);
      if (text == "0" || text == "1")
        setting(control).automatic = text == "1";
      else
        KRV_LOG(LOG_WARNING, kSource, "VideoV4L2: ignoring %s='%s' (0 or 1)\n", autoKey.c_str(), text.c_str());
    }
    if (parameters.count(valueKey)) {
      int value = 0;
      const std::string text = url.getParameter(valueKey);
      if (parseInt(text, value))
        setting(control).value = value;
      else
        KRV_LOG(LOG_WARNING, kSource, "VideoV4L2: ignoring %s='%s' (a whole number)\n", valueKey.c_str(),
                text.c_str());
    }
  }
}

void VideoV4L2::open(const URLParser& url) {
  close();
  CaptureRequest request;
  request.frameRate = frameRate;
  const std::string mode = url.getParameter("mode");
  const bool keyword = isCameraModeKeyword(mode);
  // An empty mode or a keyword leaves the request at its default size; only a keyword is refined
  // further below.
  if (!mode.empty() && !keyword && !parseMode(mode, request.width, request.height)) {
    KRV_LOG(LOG_ERROR, kSource,
            "VideoV4L2: mode '%s' is no size of the form WIDTHxHEIGHT and none of auto, low, default, medium, high\n",
            mode.c_str());
    return;
  }
  const std::string device = resolveUnit(url.getParameter("unit"));
  if (device.empty()) return;
  readControls(url);

  std::unique_ptr<CaptureSession> created = makeCaptureSession(device);
  if (!created->open(device, request)) {
    KRV_LOG(LOG_ERROR, kSource, "VideoV4L2: could not open camera '%s'\n", device.c_str());
    return;
  }
  if (keyword) {
    // The size of a keyword depends on what the device offers: opened at the
    // default size to list its formats, then again at the chosen one.
    const CaptureSize chosen = chooseCaptureSize(mode, created->availableFormats(), machineScore());
    if (chosen.width != request.width || chosen.height != request.height) {
      request.width = chosen.width;
      request.height = chosen.height;
      created->close();
      if (!created->open(device, request)) {
        KRV_LOG(LOG_ERROR, kSource, "VideoV4L2: could not open camera '%s'\n", device.c_str());
        return;
      }
    }
  }
  // Moved only after the last step that can fail, and before applyControl, which works on the
  // member.
  session = std::move(created);
  // Width, height and mode report the format the session holds, not the one requested.
  const CaptureFormat format = session->format();
  setDeviceName(device);
  setWidth(format.width);
  setHeight(format.height);
  setDeviceMode(std::to_string(format.width) + "x" + std::to_string(format.height));
  opened = true;
  for (CaptureControl control : captureControls()) applyControl(control);
}

void VideoV4L2::applyControl(CaptureControl control) {
  const CaptureControlSetting& wanted = setting(control);
  // Both fields are optionals, so this asks whether a value was given, not what it is: an
  // automatic setting of false is still sent. A control nobody set is left alone.
  if (session && (wanted.automatic || wanted.value)) session->setControl(control, wanted);
}

void VideoV4L2::start() {
  // Does nothing while running is set, so whoever finds the stream dead must clear that flag
  // first.
  if (!opened || !session || running) return;
  running = session->start();
}

void VideoV4L2::stop() {
  if (session) session->stop();
  running = false;
}

// Also works without a session, which open and the destructor rely on. Streaming stops before the
// session is closed and released.
void VideoV4L2::close() {
  stop();
  if (session) session->close();
  session.reset();
  opened = false;
}

std::chrono::milliseconds VideoV4L2::frameWait() const {
  // Two frame periods, held between 20 and 250 ms: a rate of 30 gives 2000 / 30 = 66, 5 gives 400
  // and is cut to 250, 120 gives 16 and is raised to 20. A rate of 0 or less counts as 30.
  const long rate = frameRate > 0 ? static_cast<long>(frameRate) : 30;
  return std::chrono::milliseconds(std::clamp(2000L / rate, 20L, 250L));
}

bool VideoV4L2::getImage(const std::shared_ptr<Image>& image) {
  if (!session || !image) return false;
  // running records that start succeeded, while isStreaming tells what the session does now; the
  // two differ after a device error.
  if (running && !session->isStreaming()) {
    // The capture thread ended on a device error; the next start tries again.
    KRV_LOG(LOG_ERROR, kSource, "VideoV4L2: camera '%s' stopped delivering frames\n", deviceName.c_str());
    session->stop();
    running = false;
    return false;
  }
  // A pipeline that runs faster than the camera waits for the next frame
  // (bounded, so a camera that went quiet cannot stall it) instead of
  // failing the frame.
  if (!session->takeNewestFrame(frame, frameWait())) return false;
  if (!convertCaptureFrame(frame, *image, scratch)) return false;
  // The time is the one carried by the captured frame, so waiting and conversion do not shift it.
  image->setTimeStamp(frame.timeStamp);
  return true;
}

}  // namespace KRV
