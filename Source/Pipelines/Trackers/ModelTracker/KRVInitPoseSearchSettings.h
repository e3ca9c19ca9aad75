#pragma once

// What the model tracker's initial-pose search takes from the tracker
// configuration: the poses to try first, how candidates are reduced and
// refined, the model's symmetries and the edge tracking it runs for every
// candidate. Rebuilt from the configuration before every search.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVException.h"
#include "EdgeAndDepthTracking/KRVTrackingConfiguration.h"
#include "Math/KRVEuclideanTransform.h"

namespace KRV {

/// The most poses "additionalInitPoses" may hold. The search tracks every
/// init pose once in each frame it runs (about 1.5 ms per pose on the demo
/// box, several times that under load), so this bound keeps such a frame
/// within about 1.5 s; the search checks for a stop between poses.
constexpr std::size_t kMaxAdditionalInitPoses = 1000;

/// Throws ParameterException naming "additionalInitPoses" when `value` (the
/// array or object of init poses as given) holds more than
/// kMaxAdditionalInitPoses entries; checked before any pose is read.
inline void checkAdditionalInitPoseCount(const Json::Value& value) {
  if ((value.isArray() || value.isObject()) && value.size() > kMaxAdditionalInitPoses)
    throw ParameterException("additionalInitPoses", "array of init poses", Json::Value(value.size()),
                             "Parameter \"additionalInitPoses\" may hold at most " +
                                 std::to_string(kMaxAdditionalInitPoses) + " poses, not " +
                                 std::to_string(value.size()));
}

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
  /// Detected candidates (auto-init and DOT templates) are tracked only
  /// where the search's line models are already made; for the others the
  /// line models are made in the background and the candidate waits for a
  /// later search, which finds it again near there. A search run once per
  /// camera frame so never renders a candidate's line model on its own
  /// thread. Off: every candidate is tracked now (a search run once).
  bool candidateLineModelsInBackground = false;
  /// Without candidateLineModelsInBackground: how many detected candidates
  /// whose line models are not made yet a search tracks (making them now,
  /// in score order); the others wait for a later search. Candidates whose
  /// line models are made are always tracked. The tracking step, which
  /// searches once per camera frame while it has no pose, allows one; a
  /// search run once tracks every candidate.
  std::size_t candidateLineModelCreations = std::numeric_limits<std::size_t>::max();
  /// The edge tracking of every tried pose.
  EdgeAndDepthTracking::TrackingConfiguration configuration;
};

}  // namespace KRV
