/*
 * Stores a camera in the current frame of a history, with one shared procedure and two targets.
 * The base class does the lookups, the validity check, the locking and the frame creation in
 * apply, then hands frame and camera to the virtual store. The derived classes differ only in
 * which slot of the frame store fills.
 */
#include "Actions/KRVSFHAddCameraAction.h"

#include "DataBases/Camera/KRVCameraPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace KRV {

SFHCameraActionBase::SFHCameraActionBase() {
  initKey(0, "FrameHistory", "SparseFrameHistory, in", KeyInOut, "");
  initKey(1, "", "CameraPerspective, in", KeyIn, "");
}
SFHCameraActionBase::~SFHCameraActionBase() = default;

bool SFHCameraActionBase::init(const ActionScope& scope) {
  if (scope.dataSet) scope.dataSet->getOrCreate<SparseFrameHistory>(getKey(0));
  return true;
}

bool SFHCameraActionBase::apply(const ActionScope& scope) {
  auto history = scope.dataSet->getOrCreate<SparseFrameHistory>(getKey(0));
  auto perspective = scope.dataSet->getOrThrow<CameraPerspective>(getKey(1));
  const Camera& camera = perspective->getCamera();
  // Tested before the lock and before createFrame, so an invalid camera adds no empty frame; the
  // history itself may already have been created above.
  if (!camera.isValid()) return true;
  DataBase::ScopedWriteLock lock(*history);
  SparseFrameHistory::FramePosition frame;
  if (!history->getCurrentFrame(frame, 0)) frame = history->createFrame<SFHFrame>(history->getCurrentFrameID(0));
  // store runs with the write lock held, so an override must not lock the history again.
  store(*frame->second.item, camera);
  return true;
}

SFHAddCameraAction::SFHAddCameraAction() = default;
SFHAddCameraAction::~SFHAddCameraAction() = default;
void SFHAddCameraAction::store(SFHFrame& frame, const Camera& camera) { frame.setCamera(camera); }

SFHAddAlternativeSolutionCameraAction::SFHAddAlternativeSolutionCameraAction() = default;
SFHAddAlternativeSolutionCameraAction::~SFHAddAlternativeSolutionCameraAction() = default;
void SFHAddAlternativeSolutionCameraAction::store(SFHFrame& frame, const Camera& camera) {
  frame.setAlternativeSolution(camera);
}

}  // namespace KRV
