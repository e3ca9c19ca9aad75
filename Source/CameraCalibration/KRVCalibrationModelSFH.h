#pragma once

// Filling the two camera-calibration models from a sparse frame history and
// writing an optimised model back into it.
//
// The set-up reads every homogeneous-point entity feature as a board point
// (paramsC) and every frame with more than minNumFeatures homogeneous-point
// observations (outliers counted) as one pose block; the frame's inlier
// observations become the measurements. A frame with too few is skipped
// with the standard-output line "Skipped frame #<id>, number of
// features=<all its relation features>". An inlier observation whose entity
// has no board point is not a measurement (DEBUG line).
//
// The write-back builds the run's intrinsics from the A block, normalised
// by the run's resolution (skew 0, k4..k6 = 0), and replaces the camera of
// every frame that took part; skipped frames keep theirs.

#include <memory>

#include "Base/KRVExport.h"
#include "CameraCalibration/KRVSLMOMCameraCalibrationLH.h"
#include "CameraCalibration/KRVSLMOMCameraCalibrationLH_NoDist.h"
#include "DataBases/Camera/KRVIntrinsicData.h"

namespace KRV {

class SparseFrameHistory;

/// The intrinsics written back: fx/W, fy/H, cx/W, cy/H, skew 0 and the
/// coefficients (k1, k2, p1, p2, k3, 0, 0, 0) of the nine-value A block.
KW_EXPORT IntrinsicData intrinsicsFromCalibrationBlock(const std::vector<double>& block, const Resolution& resolution);

/// The frame cameras of the model's frames become (result, optimised pose).
/// Camera construction failures (InternalError) are not caught.
KW_EXPORT void writeResultsToSFH(IntrinsicData& result, const SLMOMCameraCalibrationLH& model,
                                 const std::shared_ptr<SparseFrameHistory>& sfh, const Resolution& resolution);
KW_EXPORT void writeResultsToSFH(IntrinsicData& result, const SLMOMCameraCalibrationLH_NoDist& model,
                                 const std::shared_ptr<SparseFrameHistory>& sfh, const Resolution& resolution);

}  // namespace KRV
