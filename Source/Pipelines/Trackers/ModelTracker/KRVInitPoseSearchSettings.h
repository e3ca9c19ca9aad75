#pragma once

// What the model tracker's initial-pose search takes from the tracker
// configuration: the poses to try first, how candidates are reduced and
// refined, the model's symmetries and the edge tracking it runs for every
// candidate. Rebuilt from the configuration before every search.

#include <cstdint>
#include <vector>

#include "EdgeAndDepthTracking/KRVTrackingConfiguration.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

struct InitPoseSearchSettings {
  /// "initPose" when it is set, then the poses of "additionalInitPoses".
  std::vector<EuclideanTransform> initPoses;
  /// Suppress candidates close to a better supported one ("useClustering").
  bool reduceCandidates = true;
  /// Refine each candidate against its own view before trying it ("perCameraPreRefinement").
  bool refineCandidates = false;
  /// The transforms under which the model looks the same ("modelSymmetries");
  /// the identity alone for a model without symmetry.
  std::vector<EuclideanTransform> symmetryInvariants{EuclideanTransform::identity()};
  /// Millimetres per model unit.
  float metric = 1.0f;
  /// Quarter turns by which the auto-init tracker turns the camera images
  /// before matching (the device orientation).
  int32_t autoInitRotation = 0;
  /// The edge tracking of every tried pose.
  EdgeAndDepthTracking::TrackingConfiguration configuration;
};

}  // namespace KRV
