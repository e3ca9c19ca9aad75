#pragma once

// The outcome code of one model-tracker step. The reported tracking state is
// "tracked" for Tracked, "critical" for the three predicted codes and "lost"
// for NoPose.

#include <cstdint>

namespace KRV {

enum class TrackingStatus : int32_t {
  Tracked = 0,
  /// Carried by the feature-point prediction alone.
  Predicted = 1,
  /// Carried by the external SLAM pose, the object expected in view.
  SlamPredictedInView = 2,
  /// Carried by the external SLAM pose, the object expected out of view.
  SlamPredictedOutOfView = 3,
  NoPose = 4,
};

}  // namespace KRV
