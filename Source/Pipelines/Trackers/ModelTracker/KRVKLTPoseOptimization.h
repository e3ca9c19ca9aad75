#pragma once

// The robust six-parameter refinement of a pose from tracked KLT features:
// every feature's model point is reprojected into its camera and compared
// with the feature's tracked image point, the pose is refined by a
// Levenberg-Marquardt optimisation with a robust estimator.

#include <cstdint>
#include <optional>

#include <Eigen/Core>

#include "Base/KRVExport.h"
#include "LMOptimization/KRVLMOptimizer2.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVKLTPoseProblem.h"

namespace KRV {

/// What a pose solve over KLT features gives back.
struct PoseOptimizationResult {
  /// The optimiser's stop code (1-3 converged).
  uint32_t terminationCode = 0;
  /// The optimiser's final error per valid measurement.
  double finalError = -1.0;
  /// The optimiser's 6 x 6 matrix over the pose parameters, when it made one.
  std::optional<Eigen::Matrix<double, 6, 6>> covariance;
  /// The refined pose, valid exactly when the stop code is 1, 2 or 3.
  EuclideanTransform pose;
};

/// True for the optimiser's converged stop codes 1, 2 and 3.
inline bool isConvergedStopCode(int64_t code) { return code == 1 || code == 2 || code == 3; }

/// The doubles the full-pose solve takes from its pool: 36 for the pose and
/// its two backups, 66 per camera (intrinsics, camera pose, projection and
/// its derivative) and 5 per feature (image point and model point).
KW_EXPORT uint64_t fullPoseMemorySize(const KLTPoseProblem& problem);

/// Resets the optimiser and fills it from the problem: the pose parameter
/// (from the problem's pose without its scale, six free values), per camera
/// the projection and its derivative, and per feature, cameras and features
/// in order, one reprojection measurement.
KW_EXPORT void addKLTPoseMeasurements(const KLTPoseProblem& problem, LMOptimizer2<6, 2>& optimizer,
                                      PseudoContiguousMemoryPool& pool);

/// Refines the problem's pose with the settings. The problem's constraint is
/// not read.
KW_EXPORT PoseOptimizationResult optimizePose(const KLTPoseProblem& problem, const LMOptimizerSettings& settings);

}  // namespace KRV
