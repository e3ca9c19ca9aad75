/*
 * Pools the control points of all cameras in camera coordinates, uses the distance of their mean
 * to balance the information matrix, and returns the singular values of the result.
 */
#include "EdgeTracker/KRVPoseConditioning.h"

#include <cmath>

#include <Eigen/SVD>

namespace KRV {

// In the reset state the first ratio is 0 / 0, a NaN, and the second is 0.
std::array<double, 2> PoseConditioning::ratios() const {
  return {values[5] / values[3], std::sqrt(values[5] / values[0])};
}

PoseConditioning computePoseConditioning(const std::vector<LineControlPointList>& correspondences,
                                         const std::vector<EuclideanTransform>& cameraTransforms,
                                         const SimilarityTransform& pose,
                                         const Eigen::Matrix<double, 6, 6>& information) {
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  std::size_t count = 0;
  // Stops at the shorter list, so a camera without a correspondence list adds nothing.
  for (std::size_t i = 0; i < cameraTransforms.size() && i < correspondences.size(); ++i) {
    const EuclideanTransform E = (SimilarityTransform(cameraTransforms[i], 1.0) * pose).getEuclideanTransform();
    const auto R = E.getRotationMatrix();
    const auto t = E.getTranslation();
    for (const LineControlPointCorrespondency* point : correspondences[i]) {
      const auto& X = point->controlPoint();
      for (int r = 0; r < 3; ++r)
        sum[r] += R(std::size_t(r), 0) * X[0] + R(std::size_t(r), 1) * X[1] + R(std::size_t(r), 2) * X[2] +
                  t[std::size_t(r)];
      ++count;
    }
  }
  PoseConditioning result;
  if (count == 0) return result;
  const double d = (sum / double(count)).norm();
  Eigen::Matrix<double, 6, 1> scale;
  scale << 1.0, 1.0, 1.0, d, d, d;
  // The rotation-translation blocks grow by d and the translation block by d squared: with d = 2
  // by 2 and 4.
  const Eigen::Matrix<double, 6, 6> A = scale.asDiagonal() * information * scale.asDiagonal();
  const Eigen::JacobiSVD<Eigen::Matrix<double, 6, 6>> svd(A, Eigen::ComputeFullU | Eigen::ComputeFullV);
  for (int k = 0; k < 6; ++k) result.values[std::size_t(k)] = svd.singularValues()[k];
  return result;
}

}  // namespace KRV
