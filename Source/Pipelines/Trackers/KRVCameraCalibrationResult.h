#pragma once

// The result object of a camera calibration, in the entry format of the
// calibration database, and the node command "write" that stores such an
// object as an entry of a calibration database file.

#include <json/json.h>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Pipelines/KRVPipelineDeviceInfo.h"

namespace KRV {

/// {"intrinsics": first, "intrinsicsDist": second, "calibrated": both
/// plausible, "type": "kwSDKCameraCalibration", "version": 1, "timestamp",
/// "deviceID", "cameraName", "organization" (the application's, empty when
/// there is none), "alternativeDeviceIDs": []}, in this order.
KW_EXPORT Json::Value makeCameraCalibrationResult(const IntrinsicData& first, const IntrinsicData& second,
                                                  const Pipeline::DeviceInfo& device);

/// The command "write" with {"uri", "calibration"}: refuses a failed
/// calibration (702 "A failed calibration cannot be written to <uri>",
/// nothing written), loads the database at the URI (a missing file is an
/// empty database; a file that is no JSON raises issue 11, other read errors
/// 12), adds the entry (one per device ID) and writes the database back.
/// Errors of the addition and the writing become 702 with their text.
/// Parameter errors are ParameterWrongType naming the member.
KW_EXPORT void writeCameraCalibrationResult(const Json::Value& parameters);

}  // namespace KRV
