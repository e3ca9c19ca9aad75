#pragma once

// Lists the connected depth cameras among the SDK's available cameras: one
// entry per device that opens and tells its serial number, in index order.

#include <string>
#include <vector>

#include "ApplicationFramework/KRVCameraInfoProvider.h"
#include "device/KQDepthCameraDevice.h"

namespace KQ {

class KW_EXPORT AzureKinectCameraInfoProvider : public KRV::CameraInfoProvider {
 public:
  AzureKinectCameraInfoProvider() = default;
  ~AzureKinectCameraInfoProvider() override = default;

  /// `text` is not consulted: every device is listed.
  std::vector<KRV::DeviceInfoAvailableCamera> gatherAvailableCameras(const std::string& text) const override;

  /// The device's serial number; false when it cannot be read.
  static bool readSerialNumber(DepthCamera::Device& device, std::string* serial);
};

}  // namespace KQ
