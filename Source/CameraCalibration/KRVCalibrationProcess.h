#pragma once

// The camera calibration from board observations in a sparse frame history:
// a robust run with lens distortion, the screening of frames whose
// reprojection error stays high, then a least-squares run without and one
// with distortion on the screened frames. The work runs on a `Task` (or, in
// synchronous mode, on the triggering thread); the owner polls the result.
//
// The runs work on copies of the history that share its frames, entity and
// relation features: the frames whose camera is valid, every entity
// feature, and the relation features in MatchingState 2 or 0, with items
// left without links dropped. Cameras a run estimates therefore appear in
// the caller's history, and the screening erases frames from it: the owner
// leaves that history alone until the result has arrived.
//
// A stop ends the running job at its next check. `triggerCalibration`
// clears the stop request before it starts a new job, so a stop issued
// while no job runs (a reset, a cancel after the end) does not fail later
// calibrations. The job holds what it uses by value (the observation
// minimum and the shared stop flag), so the process may be moved while a
// job runs; destroying or replacing it waits for that job.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "PlatformUtils/KRVTask.h"

namespace KRV {

class SparseFrameHistory;

/// Raised when a working copy of the history holds no frame.
class KW_EXPORT InsufficientData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KW_EXPORT CalibrationProcess {
 public:
  struct CalibrationResult {
    /// Focal lengths and principal point, the start coefficients kept.
    IntrinsicData withoutDistortion;
    /// Focal lengths, principal point and k1, k2, p1, p2, k3.
    IntrinsicData withDistortion;
  };

  /// `minNbFeatures`: the robust run and the screening use only frames with
  /// more point observations than this. `synchronous`: the calibration runs
  /// inside `triggerCalibration`.
  CalibrationProcess(uint32_t minNbFeatures, bool synchronous);

  CalibrationProcess(CalibrationProcess&&) noexcept = default;
  CalibrationProcess& operator=(CalibrationProcess&&) noexcept = default;
  CalibrationProcess(const CalibrationProcess&) = delete;
  CalibrationProcess& operator=(const CalibrationProcess&) = delete;

  /// Starts a calibration from `initial` on `sfh`, unless a job still runs
  /// (then nothing happens). A finished result nobody collected is
  /// discarded. In synchronous mode the procedure's exceptions leave here.
  void triggerCalibration(const IntrinsicData& initial, const std::shared_ptr<SparseFrameHistory>& sfh);

  /// Never blocks: empty while there is no job or it still runs; then the
  /// result, or the job's exception ("Calibration failed", InsufficientData,
  /// ...). Once taken, a further call raises "Future is not valid." until
  /// the next trigger.
  std::optional<CalibrationResult> getCalibrationResult();

  /// Ends the running job at its next check; any thread, any time.
  void stop();

 private:
  /// The calibration itself, on the calling thread.
  static CalibrationResult calibrate(uint32_t minNbFeatures, const IntrinsicData& initial,
                                     const std::shared_ptr<SparseFrameHistory>& sfh,
                                     const std::atomic<bool>& stopRequested);

  std::optional<Task<CalibrationResult>> task;
  uint32_t minNbFeatures;
  bool synchronous;
  std::shared_ptr<std::atomic<bool>> stopRequested;
};

}  // namespace KRV
