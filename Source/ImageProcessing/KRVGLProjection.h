#pragma once

// Near and far clipping distances that enclose the rendered models, and the
// OpenGL projection matrix that reproduces a pinhole camera's intrinsics.

#include <array>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicData.h"

namespace KRV {

struct KW_EXPORT NearFarPlanes {
  NearFarPlanes(float nearPlane, float farPlane) : nearPlane(nearPlane), farPlane(farPlane) {}
  float nearPlane;
  float farPlane;
};

/// `box`: min x, min y, min z, max x, max y, max z in world coordinates.
/// The camera-depth range of the box's eight corners, widened by 1/16 on each
/// side; the near plane never falls below `minimumNear` and the far plane
/// never below 1.0625 · `minimumNear`, even for a box behind the camera.
KW_EXPORT NearFarPlanes computeNearFarPlanes(const Camera& camera, const std::array<float, 6>& box, float minimumNear);

/// The OpenGL frustum of the intrinsics' camera matrix and image size (pixel
/// space [0, W] × [0, H], image row 0 at the top), 16 floats column-major.
KW_EXPORT std::array<float, 16> makeGLProjectionMatrix(const IntrinsicData& intrinsics, const NearFarPlanes& planes);

}  // namespace KRV
