#pragma once

// The template variables of the image-source records (strings: booleans "1"
// or "0", numbers in decimal; optional values left undefined when not given).

#include "Devices/KRVDeviceConfig.h"
#include "cpptempl/cpptemplData.h"

namespace KRV::DeviceConfig {

/// SMART_DOWNSAMPLE_DISABLED, SMART_DOWNSAMPLE_MAX_RES.
KW_EXPORT cpptempl::data_map toDataMap(const CommonData& data);
/// UNDISTORT_IMAGE, CAMERA_MODE, CAMERA_DEVICE_FRAMERATE and CAMERA_DEVICE_MODE
/// (when given), CAMERA_PARAM_STR, CAMERA_DEVICEID, CAMERA_NAME, CAMERA_INTERNAL_DEVICEID.
KW_EXPORT cpptempl::data_map toDataMap(const CameraImageSourceData& data);
/// UNDISTORT_IMAGE; CAMERA_DEVICEID when a device ID was given.
KW_EXPORT cpptempl::data_map toDataMap(const ImageSourceData& data);
/// The ImageSourceData variables, IGNORE_IMAGE_SEQUENCE_INTRINSICS, READ_EXTRINSICS, READ_DEPTH_DATA.
KW_EXPORT cpptempl::data_map toDataMap(const ImageSequenceSourceData& data);

/// The camera mode for a resolution text: the keywords "low", "auto", "high",
/// "medium", "default" as they are, "WxH" with W, H ≥ 1, else "default" with a WARNING.
KW_EXPORT std::string cameraModeFromResolution(const std::string& resolution);

}  // namespace KRV::DeviceConfig
