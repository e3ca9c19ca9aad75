#pragma once

// Builds the camera object (CameraPerspective) that later actions project
// with, from the intrinsics and the camera pose found in the data set.
// Keys: 0 intrinsics (in), 1 pose (in), 2 camera (out, default "camera").
// Attribute "ForceValid": mark the stored camera valid after building it.
//
// Locks camera, intrinsics and pose in that order while it builds; other code
// that locks more than one of these objects must use the same order.

#include "Actions/KRVAction.h"

namespace KRV {

class KW_EXPORT ComputeCameraAction : public Action {
 public:
  ComputeCameraAction();
  ~ComputeCameraAction() override;
  /// Creates the output camera when absent.
  bool init(const ActionScope& scope) override;
  /// Throws InternalError when an input is missing or the camera cannot be built.
  bool apply(const ActionScope& scope) override;

 private:
  bool forceValid_ = false;
};

}  // namespace KRV
