#include "ApplicationFramework/KRVCaptureDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace KRV {

namespace {

std::mutex& queryMutex() {
  static std::mutex mutex;
  return mutex;
}

CaptureDeviceQuery& currentQuery() {
  static CaptureDeviceQuery query;
  return query;
}

// Reads a fixed-size, possibly unterminated text field of a V4L2 record.
template <size_t N>
std::string field(const __u8 (&bytes)[N]) {
  const char* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, strnlen(text, N));
}

}  // namespace

const char* capturePlatformName() { return "Linux"; }

std::vector<CaptureDeviceDescription> scanV4L2Devices(const std::string& devFolder) {
  std::vector<std::pair<long, std::string>> nodes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(devFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("video", 0) != 0 || name.size() == 5 || name.size() > 12) continue;
    if (!std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    nodes.emplace_back(std::stol(name.substr(5)), it->path().string());
  }
  std::sort(nodes.begin(), nodes.end());

  std::vector<CaptureDeviceDescription> devices;
  for (const auto& [number, path] : nodes) {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability cap{};
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
    ::close(fd);
    if (!ok) continue;
    const __u32 caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE)) continue;
    CaptureDeviceDescription device;
    device.localizedName = field(cap.card);
    device.uniqueID = path;
    devices.push_back(device);
  }
  return devices;
}

CaptureDeviceQuery setCaptureDeviceQuery(CaptureDeviceQuery query) {
  std::lock_guard<std::mutex> lock(queryMutex());
  CaptureDeviceQuery previous = std::move(currentQuery());
  currentQuery() = std::move(query);
  return previous;
}

std::vector<CaptureDeviceDescription> queryVideoCaptureDevices() {
  std::function<std::vector<CaptureDeviceDescription>()> devices;
  {
    std::lock_guard<std::mutex> lock(queryMutex());
    devices = currentQuery().devices;
  }
  return devices ? devices() : scanV4L2Devices();
}

bool backCameraSupportsDepthData() {
  std::function<bool()> answer;
  {
    std::lock_guard<std::mutex> lock(queryMutex());
    answer = currentQuery().backCameraSupportsDepthData;
  }
  // V4L2 colour cameras deliver no depth data.
  return answer ? answer() : false;
}

bool backCameraSupportsSmoothedDepthData() {
  std::function<bool()> answer;
  {
    std::lock_guard<std::mutex> lock(queryMutex());
    answer = currentQuery().backCameraSupportsSmoothedDepthData;
  }
  return answer ? answer() : false;
}

DeviceInfo queryPlatformDeviceInfo() {
  const std::vector<CaptureDeviceDescription> devices = queryVideoCaptureDevices();
  const bool depth = backCameraSupportsDepthData();
  const bool smoothedDepth = backCameraSupportsSmoothedDepthData();
  DeviceInfo info;
  for (const auto& device : devices) {
    if (!device.connected) continue;
    DeviceInfoAvailableCamera camera;
    camera.cameraName = device.localizedName;
    camera.internalID = device.uniqueID;
    camera.deviceID = makeCameraDeviceID(capturePlatformName(), device.localizedName);
    using Position = CaptureDeviceDescription::Position;
    camera.position = device.position == Position::Back ? "back" : (device.position == Position::Front ? "front" : "");
    if (device.position == Position::Back) {
      camera.supportsDepthData = depth;
      camera.supportsSmoothedDepthData = smoothedDepth;
    }
    info.availableCameras.push_back(std::move(camera));
  }
  return info;
}

}  // namespace KRV
