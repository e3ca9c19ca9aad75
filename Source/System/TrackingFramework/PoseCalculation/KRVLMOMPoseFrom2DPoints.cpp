/*
 * Supplies the projection, its derivatives and the parameter step for a least-squares refinement
 * of a camera pose. setData must run first, because it loads the start pose, the intrinsics and
 * the point pairs that the other methods rely on. An optimiser can then call predict and
 * computeJacobian per point and updateParameters per step. The last two must agree on how a
 * rotation step is applied.
 */
#include "TrackingFramework/PoseCalculation/KRVLMOMPoseFrom2DPoints.h"

#include "Math/KRVRotationFunctions.h"

namespace KRV {

// Twelve stored values have only six degrees of freedom, as nine of them form a rotation matrix.
// Each point gives two measurements, so its Jacobian is 2 x 6.
LMOMPoseFrom2DPoints::LMOMPoseFrom2DPoints() {
  nParams = 12;
  nDof = 6;
  measDim = 2;
  recordSize = 3;
}

LMOMPoseFrom2DPoints::~LMOMPoseFrom2DPoints() = default;

void LMOMPoseFrom2DPoints::setData(const std::shared_ptr<HomgPointsCovCorrespondencyContainer>& container,
                                   const EuclideanTransform& pose, const IntrinsicData& intrinsics,
                                   bool useOnlyInliers) {
  params.assign(12, 0.0);
  const auto r = pose.getRotationMatrix();
  for (int i = 0; i < 9; ++i) params[static_cast<std::size_t>(i)] = r[i];
  const auto t = pose.getTranslation();
  for (int i = 0; i < 3; ++i) params[9 + static_cast<std::size_t>(i)] = t[i];
  const auto& k = intrinsics.getK();
  fx = k(0, 0);
  skew = k(0, 1);
  cx = k(0, 2);
  fy = k(1, 1);
  cy = k(1, 2);
  // Old points are dropped before the null check, so a null container leaves the new pose and
  // intrinsics with no points.
  measurements.clear();
  records.clear();
  count = 0;
  if (!container) return;
  measurements.reserve(2 * container->size());
  records.reserve(3 * container->size());
  for (const HomgPointsCovCorrespondency& c : *container) {
    if (useOnlyInliers && !c.isInlier()) continue;
    const HomgPoint2d& q = c.get2DPoint();
    const double qw = q.w() != 1.0 ? q.w() : 1.0;
    measurements.push_back(q.x() / qw);
    measurements.push_back(q.y() / qw);
    const HomgPoint3d& p = c.get3DPoint();
    const double pw = p.w() != 1.0 ? p.w() : 1.0;
    records.push_back(p.x() / pw);
    records.push_back(p.y() / pw);
    records.push_back(p.z() / pw);
    ++count;
  }
}

void LMOMPoseFrom2DPoints::predict(const double* p, const double* point, double* prediction) {
  const double x = p[0] * point[0] + p[1] * point[1] + p[2] * point[2] + p[9];
  const double y = p[3] * point[0] + p[4] * point[1] + p[5] * point[2] + p[10];
  const double z = p[6] * point[0] + p[7] * point[1] + p[8] * point[2] + p[11];
  // With fx = 500, cx = 320, x = 0.2 and z = 2 this gives (100 + 640) / 2 = 370 pixels.
  prediction[0] = (fx * x + cx * z) / z;
  prediction[1] = (fy * y + cy * z) / z;
}

void LMOMPoseFrom2DPoints::computeJacobian(const double* p, const double* point, double* j) {
  // The rotated point without translation is kept apart, because a rotation step turns only this
  // part.
  const double px = p[0] * point[0] + p[1] * point[1] + p[2] * point[2];
  const double py = p[3] * point[0] + p[4] * point[1] + p[5] * point[2];
  const double pz = p[6] * point[0] + p[7] * point[1] + p[8] * point[2];
  const double x = px + p[9], y = py + p[10], z = pz + p[11];
  const double z2 = z * z;
  // Row u comes first, then row v from j[6]; columns are the three rotation and three translation
  // steps. A small rotation w moves the rotated point P by w x P. The principal point adds a
  // constant and drops out.
  j[0] = -fx * x * py / z2;
  j[1] = fx * (x * px / z2 + pz / z);
  j[2] = -fx * py / z;
  j[3] = fx / z;
  j[4] = 0.0;
  j[5] = -fx * x / z2;
  j[6] = -fy * (y * py / z2 + pz / z);
  j[7] = fy * y * px / z2;
  j[8] = fy * px / z;
  j[9] = 0.0;
  j[10] = fy / z;
  j[11] = -fy * y / z2;
}

void LMOMPoseFrom2DPoints::updateParameters(const double* update, double* p) {
  OXM::Math::MatrixF<double, 3, 3> delta;
  rotationVectorToRotationMatrix(delta, OXM::Math::VectorF<double, 3>(update[0], update[1], update[2]));
  // The step multiplies from the left and leaves the translation unrotated, as the Jacobian
  // assumes; changing the order here means deriving the Jacobian anew.
  const auto r = delta * OXM::Math::MatrixF<double, 3, 3>::fromRowMajor(p);
  for (int i = 0; i < 9; ++i) p[i] = r[i];
  for (int i = 0; i < 3; ++i) p[9 + i] += update[3 + i];
}

}  // namespace KRV
