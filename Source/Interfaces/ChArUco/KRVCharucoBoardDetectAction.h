#pragma once

// Pipeline action: finds ChArUco boards in the current grey image. Each run
// collects the boards named by key 2 (a single board, the boards of a
// tracked object, or the boards of every tracked object of a world, in key
// order), runs the ChArUco detection on the grey image of key 1 and leaves
// the results in the boards (corner correspondences, detected and inlier
// flags). The ARUCO_ attributes change the shared OpenCV marker-detector
// parameters; the other six the detection settings.

#include "Actions/KRVAction.h"
#include "ChArUco/KRVCharucoDetection.h"

namespace KRV {

class KW_EXPORT CharucoBoardDetectAction : public Action {
 public:
  CharucoBoardDetectAction();
  ~CharucoBoardDetectAction() override;

  /// Does nothing; true.
  bool init(const ActionScope& scope) override;
  /// Throws InternalError when key 1 holds no grey image; true otherwise.
  bool apply(const ActionScope& scope) override;

  const CharucoDetectionParameters& getDetectionParameters() const { return parameters_; }

 private:
  CharucoDetectionParameters parameters_;
};

}  // namespace KRV
