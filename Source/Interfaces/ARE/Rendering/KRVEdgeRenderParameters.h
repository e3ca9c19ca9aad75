#pragma once

// The edge parameters of the model tracker that a render of model edges needs,
// and the engine thresholds and matrices made from them, shared by the SDK's
// own edge render and the host's external one.

#include <array>

#include "Base/KRVExport.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

struct KW_EXPORT EdgeRenderParameters {
  double laplaceThreshold = 0.0;
  double normalThreshold = 0.0;
  /// 0 keeps colour edges out (threshold 6.93, above any 8-bit colour
  /// Laplacian), 1 takes every colour change.
  double textureColorSensitivity = 0.0;
  /// Millimetres per model unit.
  float metric = 1.0f;
};

/// The engine's three edge thresholds: Laplace threshold in model units,
/// normal threshold, colour edge threshold.
struct KW_EXPORT EdgeThresholds {
  float laplace;
  float normal;
  float colorEdge;
};

/// laplaceThreshold (as a float) / metric, normalThreshold, and
/// (1 − textureColorSensitivity)² · 6.93 computed in double.
KW_EXPORT EdgeThresholds makeEdgeThresholds(const EdgeRenderParameters& parameters);

/// The OpenGL view matrix of a camera pose, diag(1, −1, −1, 1) · [R t; 0 1],
/// computed in double, 16 floats column-major.
KW_EXPORT std::array<float, 16> makeGLViewMatrix(const EuclideanTransform& pose);

}  // namespace KRV
