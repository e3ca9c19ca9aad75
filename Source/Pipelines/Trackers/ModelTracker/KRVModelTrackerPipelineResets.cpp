// The soft and the hard reset of a tracked object. Both first wait for a
// background tracking step, which needs the mutex to finish, so the wait
// happens without holding it.
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVModelTrackerPipelineAsync.h"

namespace KRV {

void ModelTrackerPipeline::resetHard() {
  resetSoft();
  clearLineModels();
  // Templates learned while tracking describe the situation before the
  // reset; those read from init data stay.
  reinitialization.clearLearnedTemplates();
  // Statistics of the old line models would otherwise carry over to new
  // ones rendered at exactly the same camera pose.
  edgeTracker.clearStoredData();
  poseDelay.clear();
  appearance.clear();
  confirmedTrack.clear();
}

std::unique_lock<std::mutex> ModelTrackerPipelineAsync::dropTrackingResults() {
  std::optional<Task<PipelineResult>> task;
  {
    std::lock_guard<std::mutex> lock(mutex);
    task = std::move(pendingTask);
    pendingTask.reset();
  }
  // Destroying the task waits for its run. The mutex must not be held
  // meanwhile: the running step holds it until it has finished.
  task.reset();
  std::unique_lock<std::mutex> lock(mutex);
  poseSmoother.reset();
  lastResult.reset();
  return lock;
}

void ModelTrackerPipelineAsync::resetSoft() {
  std::unique_lock<std::mutex> lock = dropTrackingResults();
  pipeline.resetSoft();
}

void ModelTrackerPipelineAsync::resetHard() {
  std::unique_lock<std::mutex> lock = dropTrackingResults();
  pipeline.resetHard();
}

}  // namespace KRV
