#pragma once

// The robust six-parameter refinement of a pose from point correspondences
// in one or more cameras (tracked KLT features, detected board corners):
// every correspondence's model point is reprojected into its camera and
// compared with its measured image point, and the pose is refined by a
// Levenberg-Marquardt optimisation with a robust estimator. One solve for
// every correspondence type derived from HomgPointsCorrespondency.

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

/// What a pose solve gives back.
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
/// its derivative) and 5 per correspondence (image point and model point).
template <typename Correspondence>
uint64_t fullPoseMemorySize(const PoseProblem<Correspondence>& problem) {
  uint64_t size = 36;
  for (const auto& list : problem.correspondences) size += 66 + 5 * uint64_t(list.size());
  return size;
}

/// Resets the optimiser and fills it from the problem: the pose parameter
/// (from the problem's pose without its scale, six free values), per camera
/// the projection and its derivative, and per correspondence, cameras and
/// correspondences in order, one reprojection measurement. Instantiated for
/// HomgPointsCorrespondency, HomgPointsCovCorrespondency and KLTCorrespondency.
template <typename Correspondence>
KW_EXPORT void addPoseMeasurements(const PoseProblem<Correspondence>& problem, LMOptimizer2<6, 2>& optimizer,
                                   PseudoContiguousMemoryPool& pool);

/// The KLT instance of addPoseMeasurements.
inline void addKLTPoseMeasurements(const KLTPoseProblem& problem, LMOptimizer2<6, 2>& optimizer,
                                   PseudoContiguousMemoryPool& pool) {
  addPoseMeasurements(problem, optimizer, pool);
}

/// Refines the problem's pose with the settings; the pose is valid exactly
/// for the stop codes 1, 2 and 3. The problem's constraint is not read.
template <typename Correspondence>
KW_EXPORT PoseOptimizationResult optimizePose(const PoseProblem<Correspondence>& problem,
                                              const LMOptimizerSettings& settings);

}  // namespace KRV
