#pragma once

// Settings and keys of the line-model cache: line models are kept per camera
// pose and focal length, and a lookup answers the nearest entry within the
// configured tolerances.

#include <cstdint>

#include "DataBases/Camera/KRVCamera.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV::EdgeAndDepthTracking {

class CorrespondencyCache {
 public:
  /// A camera pose and the focal length fx in pixels of its intrinsics.
  struct CorrespondencyKey {
    EuclideanTransform pose;
    double fx = 1.0;
  };

  struct Configuration {
    bool useDepthTracking = false;
    /// Degrees.
    double rotationTolerance = 20.0;
    /// Model units ("keyFrameDistance" over the metric).
    double positionTolerance = 100.0;
    /// Relative to the query camera's fx.
    double focalLengthTolerance = 0.1;
    /// Entries kept at the start of a request; negative: no limit.
    int32_t maxEntries = 10;
  };
};

}  // namespace KRV::EdgeAndDepthTracking
