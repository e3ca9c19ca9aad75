// The calibration procedure and its task handling.

#include "CameraCalibration/KRVCalibrationProcess.h"

#include <thread>

#include <utility>

#include "CameraCalibration/KRVCalibrationRun.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

namespace {

/// The history the runs work on: the frames with a valid camera, every
/// entity feature and their relation features in MatchingState 2 or 0,
/// sharing the caller's objects; frames and features left without links
/// are dropped.
std::shared_ptr<SparseFrameHistory> workingCopy(SparseFrameHistory& sfh) {
  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t entityClass = TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>();
  SFHSelection selection;
  selection.frameBegin = sfh.framesBegin(frameClass);
  selection.frameEnd = sfh.framesEnd(frameClass);
  selection.framePredicate = FrameCameraValidFilter(true);
  selection.entityBegin = sfh.entityFeaturesBegin(entityClass);
  selection.entityEnd = sfh.entityFeaturesEnd(entityClass);
  selection.entityPredicate = true;
  selection.relationA = RelationMatchingStateFilter(2);
  selection.relationB = RelationMatchingStateFilter(0);
  auto copy = std::make_shared<SparseFrameHistory>(selection, true);
  if (copy->framesBegin(frameClass) == copy->framesEnd(frameClass))
    throw InsufficientData("CalibrationProcess: No frames in SparseFrameHistory found");
  return copy;
}

}  // namespace

CalibrationProcess::CalibrationProcess(uint32_t minNbFeatures, bool synchronous)
    : minNbFeatures(minNbFeatures), synchronous(synchronous), stopRequested(std::make_shared<std::atomic<bool>>(false)) {}

CalibrationProcess::CalibrationResult CalibrationProcess::calibrate(uint32_t minNbFeatures,
                                                                    const IntrinsicData& initial,
                                                                    const std::shared_ptr<SparseFrameHistory>& sfh,
                                                                    const std::atomic<bool>& stopRequested) {
  if (!sfh) throw InsufficientData("CalibrationProcess: No frames in SparseFrameHistory found");
  CalibrationResult result{initial, initial};
  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  std::shared_ptr<SparseFrameHistory> first = workingCopy(*sfh);
  const Resolution resolution =
      first->framesBegin(frameClass)->second.item->getCamera().getIntrinsicData().getResolution();
  result.withDistortion = runCalibrationWithDistortion(CalibrationRunSettings::robust(minNbFeatures),
                                                       result.withDistortion, first, resolution, &stopRequested);
  first.reset();
  if (!result.withDistortion.getCalibrated()) throw std::runtime_error("Calibration failed");

  screenCalibrationFrames(*sfh, minNbFeatures, stopRequested);

  std::shared_ptr<SparseFrameHistory> second = workingCopy(*sfh);
  const CalibrationRunSettings refinement;
  result.withoutDistortion =
      runCalibrationWithoutDistortion(refinement, result.withoutDistortion, second, resolution, &stopRequested);
  result.withDistortion =
      runCalibrationWithDistortion(refinement, result.withDistortion, second, resolution, &stopRequested);
  return result;
}

void CalibrationProcess::triggerCalibration(const IntrinsicData& initial,
                                            const std::shared_ptr<SparseFrameHistory>& sfh) {
  if (task && task->isValid() && !task->isReady()) return;
  // No job runs now: a stop requested since the last job belongs to no
  // calibration and must not fail this one.
  if (!stopRequested) stopRequested = std::make_shared<std::atomic<bool>>(false);
  stopRequested->store(false, std::memory_order_relaxed);
  if (synchronous) {
    CalibrationResult result = calibrate(minNbFeatures, initial, sfh, *stopRequested);
    task = Task<CalibrationResult>([result = std::move(result)]() mutable { return std::move(result); });
    // The task's thread only hands the value over; the caller's next poll
    // must find it, as the calibration has run here.
    while (!task->isReady()) std::this_thread::yield();
    return;
  }
  task = Task<CalibrationResult>([minimum = minNbFeatures, initial, sfh, flag = stopRequested] {
    return calibrate(minimum, initial, sfh, *flag);
  });
}

std::optional<CalibrationProcess::CalibrationResult> CalibrationProcess::getCalibrationResult() {
  if (!task || !task->isReady()) return std::nullopt;
  return task->get();
}

void CalibrationProcess::stop() {
  if (stopRequested) stopRequested->store(true, std::memory_order_relaxed);
}

}  // namespace KRV
