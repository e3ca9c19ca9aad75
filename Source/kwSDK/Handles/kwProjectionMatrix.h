#pragma once

// The projection matrix of an intrinsics handle, apart from the handle.

#include <cstdint>

namespace KRV {
namespace kwSDK {
namespace detail {

struct ProjectionInput {
  float imageWidth, imageHeight, fxNorm, fyNorm, cxNorm, cyNorm;
  float nearPlane, farPlane;  // negative: 0.1 and 10000
  uint32_t screenWidth, screenHeight, renderRotation, fitMode;
};

/// Writes the 16-float column-major frustum matrix to `m`; false (and `m`
/// unspecified) for a degenerate input: a zero screen or image side, a zero
/// focal length or far equal to near.
bool computeProjectionMatrix(const ProjectionInput& in, float* m);

}  // namespace detail
}  // namespace kwSDK
}  // namespace KRV
