/*
 * Derives clipping distances from the depths of a bounding box, and a projection matrix from
 * camera intrinsics and such a pair of distances.
 */
#include "ImageProcessing/KRVGLProjection.h"

#include <algorithm>
#include <limits>

namespace KRV {

NearFarPlanes computeNearFarPlanes(const Camera& camera, const std::array<float, 6>& box, float minimumNear) {
  const EuclideanTransform& pose = camera.getExtrinsicData();
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  // Starting at the minimum keeps the far plane valid when all corners lie behind the camera.
  float farthest = minimumNear;
  float nearest = std::numeric_limits<float>::max();
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 choose the maximum of x, y and z: corner 5 takes max x, min y, max z.
    const double x = (corner & 1) ? box[3] : box[0];
    const double y = (corner & 2) ? box[4] : box[1];
    const double z = (corner & 4) ? box[5] : box[2];
    const float depth = static_cast<float>(R(2, 0) * x + R(2, 1) * y + R(2, 2) * z + t[2]);
    farthest = std::max(farthest, depth);
    nearest = std::min(nearest, depth);
  }
  // Depths from 16 to 32 give planes at 15 and 34.
  return NearFarPlanes(std::max(0.9375f * nearest, minimumNear), 1.0625f * farthest);
}

std::array<float, 16> makeGLProjectionMatrix(const IntrinsicData& intrinsics, const NearFarPlanes& planes) {
  const auto& K = intrinsics.getK();
  const float fx = static_cast<float>(K(0, 0));
  const float fy = static_cast<float>(K(1, 1));
  const float cx = static_cast<float>(K(0, 2));
  const float cy = static_cast<float>(K(1, 2));
  const float W = static_cast<float>(intrinsics.getWidth());
  const float H = static_cast<float>(intrinsics.getHeight());
  const float n = planes.nearPlane;
  const float f = planes.farPlane;

  // Similar triangles carry the image borders onto the near plane.
  const float left = -cx * n / fx;
  const float right = (W - cx) * n / fx;
  const float top = (H - (H - cy)) * n / fy;
  const float bottom = -(H - cy) * n / fy;

  std::array<float, 16> m{};  // column-major: m[column * 4 + row]
  m[0] = 2 * n / (right - left);
  m[8] = (right + left) / (right - left);
  m[5] = 2 * n / (top - bottom);
  m[9] = (top + bottom) / (top - bottom);
  // Maps the near plane to -1 and the far plane to 1; the two must differ.
  m[10] = -(f + n) / (f - n);
  m[14] = -2 * f * n / (f - n);
  m[11] = -1;
  return m;
}

}  // namespace KRV
