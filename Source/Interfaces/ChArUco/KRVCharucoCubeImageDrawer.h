#pragma once

// Pipeline action: draws a calibration cube into an RGB camera image for
// visual feedback. Every board's chessboard grid is drawn one pixel wide,
// red for a board detected in the current image and orange otherwise; for
// four to six boards that describe a box (at least one pair of opposite
// faces and three axes in all) the box outline is drawn LineWidth pixels
// wide, blue for a valid camera and red otherwise. Points are projected
// through the camera's projection matrix, without lens distortion.
//
// Keys: 0 the cube, 1 the perspective camera, 2 the image (created, and
// sized to the camera's resolution, when it is missing or empty).

#include <cstdint>

#include "Actions/KRVAction.h"

namespace KRV {

class KW_EXPORT CharucoCubeImageDrawer : public Action {
 public:
  CharucoCubeImageDrawer();
  ~CharucoCubeImageDrawer() override;

  /// Does nothing; true.
  bool init(const ActionScope& scope) override;
  /// Draws; true in every case (a missing cube or camera is logged).
  bool apply(const ActionScope& scope) override;

  int32_t LineWidth = 1;
};

}  // namespace KRV
