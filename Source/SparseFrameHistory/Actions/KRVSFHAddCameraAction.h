#pragma once

// Camera actions: the valid camera of the CameraPerspective under key 1
// becomes the camera (SFHAddCameraAction) or the alternative solution
// (SFHAddAlternativeSolutionCameraAction) of the current frame of camera 0
// of the frame history under key 0 ("FrameHistory"; made when absent). The
// frame is made when missing. An invalid camera changes nothing.

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class Camera;
class SFHFrame;

class KW_EXPORT SFHCameraActionBase : public Action {
 public:
  SFHCameraActionBase();
  ~SFHCameraActionBase() override;
  /// Gets or creates the history.
  bool init(const ActionScope& scope) override;
  /// Throws InternalError when key 1 holds no CameraPerspective.
  bool apply(const ActionScope& scope) override;

 protected:
  virtual void store(SFHFrame& frame, const Camera& camera) = 0;
};

class KW_EXPORT SFHAddCameraAction : public SFHCameraActionBase {
 public:
  SFHAddCameraAction();
  ~SFHAddCameraAction() override;

 protected:
  void store(SFHFrame& frame, const Camera& camera) override;
};

class KW_EXPORT SFHAddAlternativeSolutionCameraAction : public SFHCameraActionBase {
 public:
  SFHAddAlternativeSolutionCameraAction();
  ~SFHAddAlternativeSolutionCameraAction() override;

 protected:
  void store(SFHFrame& frame, const Camera& camera) override;
};

}  // namespace KRV
