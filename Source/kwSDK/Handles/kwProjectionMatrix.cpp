// The frustum matrix that puts virtual content over the camera image shown on
// a screen: the image is scaled to cover (fit mode 0) or fit into the screen,
// the principal point moves with it, and the render rotation turns the
// frustum with the image. All arithmetic is single precision.
#include "Handles/kwProjectionMatrix.h"

#include <cmath>

namespace KRV {
namespace kwSDK {
namespace detail {

bool computeProjectionMatrix(const ProjectionInput& in, float* m) {
  const bool swapped = in.renderRotation == 2 || in.renderRotation == 3;
  const float sx = static_cast<float>(swapped ? in.screenHeight : in.screenWidth);
  const float sy = static_cast<float>(swapped ? in.screenWidth : in.screenHeight);
  if (sx <= 0.0f || sy <= 0.0f || in.imageWidth <= 0.0f || in.imageHeight <= 0.0f) return false;
  const float imageAspect = in.imageWidth / in.imageHeight;
  const float screenAspect = sx / sy;

  float vx = 0.0f, vy = 0.0f;
  const bool wider = imageAspect > screenAspect;
  const bool matchHeight = in.fitMode == 0 ? wider : !wider;
  if (matchHeight) {
    vx = sy * imageAspect;
    vy = sy;
  } else {
    vx = sx;
    vy = sx / imageAspect;
  }

  const float n = in.nearPlane < 0.0f ? 0.1f : in.nearPlane;
  const float f = in.farPlane < 0.0f ? 10000.0f : in.farPlane;
  if (f == n) return false;

  const float fx = in.fxNorm * vx;
  const float fy = in.fyNorm * vy;
  if (fx == 0.0f || fy == 0.0f) return false;
  const float px = (in.cxNorm - 0.5f) * vx + sx / 2.0f;
  const float py = (0.5f - in.cyNorm) * vy + sy / 2.0f;

  const float l = -px * n / fx;
  const float r = (sx - px) * n / fx;
  const float b = -py * n / fy;
  const float t = (sy - py) * n / fy;
  if (r == l || t == b) return false;

  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  const float a = (r + l) / (r - l);
  const float bb = (t + b) / (t - b);
  m[0] = 2.0f * n / (r - l);
  m[5] = 2.0f * n / (t - b);
  m[8] = a;
  m[9] = bb;
  m[10] = -(f + n) / (f - n);
  m[11] = -1.0f;
  m[14] = (-2.0f * n * f) / (f - n);

  switch (in.renderRotation) {
    case 1:
      m[8] = -a;
      m[9] = -bb;
      break;
    case 2:
      m[0] = 2.0f * n / (t - b);
      m[5] = 2.0f * n / (r - l);
      m[8] = -bb;
      m[9] = a;
      break;
    case 3:
      m[0] = 2.0f * n / (t - b);
      m[5] = 2.0f * n / (r - l);
      m[8] = bb;
      m[9] = -a;
      break;
    default:
      break;
  }
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m[i])) return false;
  return true;
}

}  // namespace detail
}  // namespace kwSDK
}  // namespace KRV
