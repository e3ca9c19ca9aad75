#pragma once

// The cameras the machine offers, as hosts (available-cameras JSON), camera
// device nodes (pick by index, device ID or position) and recordings (sequence
// description) see them.

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT DeviceInfoAvailableCamera {
 public:
  struct Format {
    int32_t height = 0;
    int32_t width = 0;
    std::string compression;
    /// {"height", "width", "compression"}
    Json::Value toJson() const;
  };

  std::string deviceID;
  std::string internalID;
  std::string cameraName;
  std::string position;  // "front", "back" or empty
  std::string deviceType;
  std::vector<Format> availableFormats;
  bool supportsDepthData = false;
  bool supportsSmoothedDepthData = false;

  Json::Value toJson() const;
};

class KW_EXPORT DeviceInfo {
 public:
  DeviceInfo() = default;
  explicit DeviceInfo(std::vector<DeviceInfoAvailableCamera> cameras) : availableCameras(std::move(cameras)) {}

  /// Null when index is negative or not below the count. Pointers stay valid
  /// while the list is unchanged.
  const DeviceInfoAvailableCamera* getCameraInfo(int index) const;
  const DeviceInfoAvailableCamera* getCameraInfoByDeviceID(const std::string& deviceID) const;
  const DeviceInfoAvailableCamera* getCameraInfoByPosition(const std::string& position) const;

  /// {"availableCameras": [...]}
  Json::Value toJson() const;
  /// The compact form of toJson with a line break at the end.
  std::string toString() const;

  std::vector<DeviceInfoAvailableCamera> availableCameras;
};

/// The device ID the platform query gives a camera: platform name, "_", then
/// the camera name cut before its last '#' with every non-alphanumeric
/// character removed ("HD Camera 2" -> "Linux_HDCamera2").
KW_EXPORT std::string makeCameraDeviceID(const std::string& platformName, const std::string& cameraName);

}  // namespace KRV
