/*
 * Eigen sorts singular values in decreasing order, so the first is the largest: affine (2, 0, 0,
 * 0.5) gives 2.
 */
#include "DOTTracker/KRVMaxAffineScale.h"

#include <Eigen/SVD>

namespace KRV {

double getMaxAffineScale(const KLTCorrespondency& correspondency) {
  const auto& a = correspondency.affine;
  Eigen::Matrix2d m;
  m << a[0], a[1], a[2], a[3];
  return Eigen::JacobiSVD<Eigen::Matrix2d>(m).singularValues()[0];
}

}  // namespace KRV
