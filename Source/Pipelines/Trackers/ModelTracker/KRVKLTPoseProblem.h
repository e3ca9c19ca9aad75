#pragma once

// The pose problem over tracked KLT features that the point-based pose
// solvers take: per camera its intrinsics, the tracked features and its pose
// relative to the reference camera (camera 0), an optional constraint frame
// and the start pose (reference camera from model).
//
// The problem owns copies of everything except the features, which stay
// owned by their KLT models and must outlive the problem.

#include <optional>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "KLTTracker/KRVKLTCorrespondency.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

struct KLTPoseProblem {
  /// Per camera, the intrinsics at the resolution the features were tracked in.
  std::vector<IntrinsicData> intrinsics;
  /// Per camera, the tracked features that carry a model point.
  std::vector<std::vector<KLTCorrespondency*>> correspondences;
  /// Per camera, camera-from-reference; the identity for the reference camera.
  std::vector<EuclideanTransform> cameraExtrinsics;
  /// The frame of a constrained motion: its rotation's third column is the
  /// axis of the one-axis rotation, its translation the direction of the
  /// one-direction translation. The unconstrained solve does not read it.
  std::optional<EuclideanTransform> constraint;
  /// The start pose.
  SimilarityTransform pose;
};

/// The number of features over all cameras.
inline std::size_t countCorrespondences(const KLTPoseProblem& problem) {
  std::size_t count = 0;
  for (const auto& list : problem.correspondences) count += list.size();
  return count;
}

}  // namespace KRV
