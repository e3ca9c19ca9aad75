/*
 * Splits correspondences into model and image point lists and passes them to
 * computePoseFromHomography.
 */
#include "TrackingFramework/PoseCalculation/KRVPoseFromCorrespondencies.h"

#include <cmath>

namespace KRV {

PoseSolutions computePoseFromCorrespondencies(const std::vector<const HomgPointsCorrespondency*>& correspondences,
                                              const IntrinsicData& intrinsics, bool inliersOnly, double scale) {
  constexpr double kTiny = static_cast<double>(1e-15f);
  std::vector<OXM::Math::VectorF<double, 3>> points3D, points2D;
  points3D.reserve(correspondences.size());
  points2D.reserve(correspondences.size());
  for (const HomgPointsCorrespondency* c : correspondences) {
    // Skips the pair in both lists, so they stay aligned by index and equally long; fewer than
    // four remaining pairs yield invalid poses.
    if (inliersOnly && !c->isInlier()) continue;
    const HomgPoint3d& p = c->get3DPoint();
    if (p.w() != 1.0)
      points3D.emplace_back(p.x() / p.w(), p.y() / p.w(), p.z() / p.w());
    else
      points3D.emplace_back(p.x(), p.y(), p.z());
    const HomgPoint2d& q = c->get2DPoint();
    // An image point (4, 6, 2) becomes (2, 3, 1); with w near zero the raw values are kept to
    // avoid the division.
    if (q.w() != 1.0 && std::fabs(q.w()) > kTiny)
      points2D.emplace_back(q.x() / q.w(), q.y() / q.w(), 1.0);
    else
      points2D.emplace_back(q.x(), q.y(), q.w());
  }
  return computePoseFromHomography(points3D, points2D, intrinsics, scale);
}

}  // namespace KRV
