#include "KQAzureKinectCameraInfoProvider.h"

#include "Base/KRVLog.h"

namespace KQ {

namespace {
constexpr const char* kLogSource = "plugins/video-azure-kinect/KQAzureKinectCameraInfoProvider";
}

bool AzureKinectCameraInfoProvider::readSerialNumber(DepthCamera::Device& device, std::string* serial) {
  size_t size = 0;
  const DepthCamera::Result first = device.serialNumber(nullptr, &size);
  if (first == DepthCamera::Succeeded) {
    serial->clear();
    return true;
  }
  if (first != DepthCamera::BufferTooSmall || size <= 1 || size > 4096) return false;
  std::string buffer(size, '\0');
  if (device.serialNumber(buffer.data(), &size) != DepthCamera::Succeeded) return false;
  const size_t end = buffer.find('\0');
  *serial = end == std::string::npos ? buffer : buffer.substr(0, end);
  return true;
}

std::vector<KRV::DeviceInfoAvailableCamera> AzureKinectCameraInfoProvider::gatherAvailableCameras(
    const std::string&) const {
  std::vector<KRV::DeviceInfoAvailableCamera> cameras;
  DepthCamera::Backend& devices = DepthCamera::backend();
  const uint32_t count = devices.deviceCount();
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<DepthCamera::Device> device;
    if (devices.open(i, &device) != DepthCamera::Succeeded || !device) {
      KRV_LOG(KRV::LOG_WARNING, kLogSource, "Could not access device number %u: %s\n", i, "Failed to open device!");
      continue;
    }
    std::string serial;
    if (!readSerialNumber(*device, &serial)) {
      device.reset();
      KRV_LOG(KRV::LOG_WARNING, kLogSource, "Could not access device number %u: %s\n", i,
              "Failed to read device serial number!");
      continue;
    }
    KRV::DeviceInfoAvailableCamera camera;
    camera.deviceID = "DeviceAzureKinect" + serial;
    camera.internalID = std::to_string(i);
    camera.cameraName = serial + " Korvelle Azure Kinect Interface";
    camera.supportsDepthData = true;
    camera.supportsSmoothedDepthData = false;
    cameras.push_back(camera);
  }
  return cameras;
}

}  // namespace KQ
