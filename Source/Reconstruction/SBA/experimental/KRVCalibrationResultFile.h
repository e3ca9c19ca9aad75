#pragma once

// The calibration result file "project-dir:/CalibrationResult.json": a JSON
// array with one "calibration" object per camera (image size, normalised
// intrinsics, distortion k1..k5, relative extrinsic "r" as x, y, z, w and
// "t"), camera 0 first; null without a result. With a tracker loaded, its
// first pipeline node answers "getCurrentOptimizationState" instead of the
// data set.

#include <memory>

#include <json/json.h>

#include "Base/KRVExport.h"

namespace KRV {

class DataSet;
class ExtrinsicData;
class IntrinsicData;

namespace CalibrationResultFile {

/// Writes the file; false (logged ERROR) when it cannot be written.
KW_EXPORT bool writeCalibrationResultFile(const std::shared_ptr<DataSet>& dataSet);
/// The array from "RelativeExtrinsic"i with "IntrinsicDataDist"i or
/// "IntrinsicData"i, for i = 0, 1, ... while both exist and the extrinsic is
/// valid; null when there is none.
KW_EXPORT void collectCalibrationState(Json::Value& out, const std::shared_ptr<DataSet>& dataSet);
KW_EXPORT void writeCameraCalibrationJson(Json::Value& out, const std::shared_ptr<ExtrinsicData>& extrinsic,
                                          const IntrinsicData& intrinsics);

}  // namespace CalibrationResultFile
}  // namespace KRV
