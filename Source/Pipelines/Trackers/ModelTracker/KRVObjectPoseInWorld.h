#pragma once

// The tracked object's pose in the world of an external SLAM source: what a
// head-mounted device publishes as the tracker's pose.

#include "Base/KRVExport.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

/// World from object: the inverse of `cameraFromWorld` (the SLAM camera pose)
/// composed with `cameraFromObject` (the tracked pose, applied first), with
/// the translation divided by the tracked pose's scale. The result is valid
/// exactly when the tracked pose is; the SLAM pose's flag does not count.
KW_EXPORT EuclideanTransform objectPoseInWorld(const EuclideanTransform& cameraFromWorld,
                                               const SimilarityTransform& cameraFromObject);

}  // namespace KRV
