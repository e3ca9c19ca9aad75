#pragma once

// The pieces of a calibration that work on one sparse frame history: one
// optimisation run of a camera-calibration model, and the screening that
// removes frames whose reprojection error stays high.
//
// A run fills its model from the history, runs the sparse optimiser in
// line-search mode and, on status 1-3, writes the estimated intrinsics and
// poses back into the frames it used; its result then carries the
// calibration error sqrt(meanError) and the calibrated flag. A failed run
// (any other status, a stop among them) gives the initial intrinsics with
// the run resolution and the calibrated flag cleared, and leaves the frames
// alone.

#include <atomic>
#include <cstdint>
#include <memory>

#include "Attributes/KRVEnum.h"
#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"

namespace KRV {

class SparseFrameHistory;

struct KW_EXPORT CalibrationRunSettings {
  /// The least-squares refinement settings: 60 iterations, "LEASTSQUARES",
  /// threshold 2.0, 15 failures, frames with more than 20 observations.
  CalibrationRunSettings();
  /// The robust first run: 20 iterations, "PSEUDOHUBERSYMFACHESS",
  /// threshold 0.5, frames with more than `minNbFeatures` observations.
  static CalibrationRunSettings robust(uint32_t minNbFeatures);

  uint32_t maxIterations = 60;
  Enum robustifierType;
  double robustifierThreshold = 2.0;
  uint32_t maxFailureCount = 15;
  uint32_t minNbFeatures = 20;
};

/// One run of SLMOMCameraCalibrationLH (nine intrinsics free).
KW_EXPORT IntrinsicData runCalibrationWithDistortion(const CalibrationRunSettings& settings,
                                                     const IntrinsicData& initial,
                                                     const std::shared_ptr<SparseFrameHistory>& sfh,
                                                     const Resolution& resolution, const std::atomic<bool>* stopFlag);
/// One run of SLMOMCameraCalibrationLH_NoDist (fx, fy, cx, cy free; the
/// initial coefficients are kept).
KW_EXPORT IntrinsicData runCalibrationWithoutDistortion(const CalibrationRunSettings& settings,
                                                        const IntrinsicData& initial,
                                                        const std::shared_ptr<SparseFrameHistory>& sfh,
                                                        const Resolution& resolution,
                                                        const std::atomic<bool>* stopFlag);

/// Erases (with their orphaned entity features) the frames with a valid
/// camera, more than `minNbFeatures` point observations and an inlier RMS
/// reprojection error of 1.5 px or more; a frame without inliers stays.
/// The stop flag is read before every observation; when set, the DEBUG line
/// "CalibrationProcess has been stopped from outside!" is logged and the
/// screening ends. Returns false when it was stopped.
KW_EXPORT bool screenCalibrationFrames(SparseFrameHistory& sfh, uint32_t minNbFeatures,
                                       const std::atomic<bool>& stopFlag);

}  // namespace KRV
