#pragma once

// The platform's list of video capture devices, as the capture layer sees it.
// On Linux the devices are the V4L2 nodes /dev/video* that offer video
// capture. The query can be replaced (tests and machines without a camera use
// a fake list); queryPlatformDeviceInfo turns the list into the SDK's
// available-cameras description.

#include <functional>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVDeviceInfo.h"
#include "Base/KRVExport.h"

namespace KRV {

struct KW_EXPORT CaptureDeviceDescription {
  enum class Position { Unspecified, Back, Front };
  std::string localizedName;  // the name the device reports (V4L2 "card")
  std::string uniqueID;       // the platform's own ID (V4L2: the device node path)
  Position position = Position::Unspecified;
  bool connected = true;
};

struct KW_EXPORT CaptureDeviceQuery {
  std::function<std::vector<CaptureDeviceDescription>()> devices;
  std::function<bool()> backCameraSupportsDepthData;
  std::function<bool()> backCameraSupportsSmoothedDepthData;
};

/// The platform name used in device IDs of the platform cameras.
KW_EXPORT const char* capturePlatformName();

/// Every capture device that offers video, in the platform's order.
KW_EXPORT std::vector<CaptureDeviceDescription> queryVideoCaptureDevices();
KW_EXPORT bool backCameraSupportsDepthData();
KW_EXPORT bool backCameraSupportsSmoothedDepthData();

/// Replaces the query; members left empty keep the platform's answer. Returns
/// the previous query. Passing an empty query restores the platform's.
KW_EXPORT CaptureDeviceQuery setCaptureDeviceQuery(CaptureDeviceQuery query);

/// The V4L2 scan itself: /dev/video* nodes whose capabilities include video
/// capture, in ascending node number.
KW_EXPORT std::vector<CaptureDeviceDescription> scanV4L2Devices(const std::string& devFolder = "/dev");

/// The available cameras of the platform: connected devices in the platform's
/// order, device IDs made from the names, depth flags for back cameras only.
KW_EXPORT DeviceInfo queryPlatformDeviceInfo();

}  // namespace KRV
