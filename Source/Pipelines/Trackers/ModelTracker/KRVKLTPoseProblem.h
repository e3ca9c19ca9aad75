#pragma once

// The pose problem that the point-based pose solvers take: per camera its
// intrinsics, its point correspondences (image point against model point)
// and its pose relative to the reference camera (camera 0), an optional
// constraint frame and the start pose (reference camera from model). The
// correspondences are pointers to HomgPointsCorrespondency or a class derived
// from it: tracked KLT features (KLTPoseProblem), detected board corners.
//
// The problem owns copies of everything except the correspondences, which
// stay owned by their containers and must outlive the problem.

#include <optional>
#include <type_traits>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "KLTTracker/KRVKLTCorrespondency.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"

namespace KRV {

template <typename Correspondence>
struct PoseProblem {
  static_assert(std::is_base_of_v<HomgPointsCorrespondency, Correspondence>);
  /// Per camera, the intrinsics at the resolution the points were measured in.
  std::vector<IntrinsicData> intrinsics;
  /// Per camera, the correspondences that carry a model point.
  std::vector<std::vector<Correspondence*>> correspondences;
  /// Per camera, camera-from-reference; the identity for the reference camera.
  std::vector<EuclideanTransform> cameraExtrinsics;
  /// The frame of a constrained motion: its rotation's third column is the
  /// axis of the one-axis rotation, its translation the direction of the
  /// one-direction translation. The unconstrained solve does not read it.
  std::optional<EuclideanTransform> constraint;
  /// The start pose.
  SimilarityTransform pose;
};

/// The problem over tracked KLT features.
using KLTPoseProblem = PoseProblem<KLTCorrespondency>;

/// The number of correspondences over all cameras.
template <typename Correspondence>
std::size_t countCorrespondences(const PoseProblem<Correspondence>& problem) {
  std::size_t count = 0;
  for (const auto& list : problem.correspondences) count += list.size();
  return count;
}

}  // namespace KRV
