#pragma once

// How well the six pose parameters are determined by an edge-tracking
// optimisation: the singular values of its 6x6 information matrix with the
// translation part scaled by the distance of the control points' centroid
// from the cameras, so that rotation and translation compare in units of
// the object's distance.

#include <array>
#include <vector>

#include <Eigen/Core>

#include "Base/KRVExport.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

struct KW_EXPORT PoseConditioning {
  PoseConditioning() { reset(); }
  /// {1, 1, 1, 0, 0, 0}.
  void reset() { values = {1.0, 1.0, 1.0, 0.0, 0.0, 0.0}; }
  /// value 6 / value 4 and sqrt(value 6 / value 1), without guards.
  std::array<double, 2> ratios() const;

  /// The singular values in decreasing order.
  std::array<double, 6> values;
};

/// Rows and columns 0-2 of `information` belong to the rotation, 3-5 to the
/// translation. Every camera counts, valid or not; without any control point
/// the result is the reset state.
KW_EXPORT PoseConditioning computePoseConditioning(const std::vector<LineControlPointList>& correspondences,
                                                   const std::vector<EuclideanTransform>& cameraTransforms,
                                                   const SimilarityTransform& pose,
                                                   const Eigen::Matrix<double, 6, 6>& information);

}  // namespace KRV
