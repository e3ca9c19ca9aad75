/*
 * Computes how the algebraic reprojection error changes with a camera pose, and lifts a pixel of
 * known depth back into the world. The constructor turns the pose's quaternion into a rotation
 * vector and four coefficients once; the derivative for each model point then reuses them, and the
 * row builder chains it with the projection.
 */
#include "Reconstruction/KRVPoseCovariance.h"

#include <algorithm>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVRotationFunctions.h"

namespace KRV {

PoseDerivative::PoseDerivative(const EuclideanTransform& pose) {
  const OXM::Math::QuaternionT<double>& q = pose.getRotation();
  // A unit quaternion may exceed |w| = 1 by rounding; beyond that the
  // result is NaN as acos gives it.
  const double w = std::fabs(q.w) <= 1.0 + 1e-12 ? std::clamp(q.w, -1.0, 1.0) : q.w;
  double theta = 2 * std::acos(w);
  double axis[3] = {0, 0, 1};
  if (theta <= kRotationEpsilon6) {
    theta = 0;
  } else {
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // When the vector part is too short to give a direction, the default z axis stays in place.
    if (!(n < kRotationEpsilon6)) axis[0] = q.x / n, axis[1] = q.y / n, axis[2] = q.z / n;
  }
  for (int k = 0; k < 3; ++k) r[k] = theta * axis[k];
  theta = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  // At zero rotation B, C and D multiply only terms that contain r and vanish, so 0 serves for
  // them and E becomes -[X]x.
  if (theta == 0) {
    A = 1;
    B = C = D = 0;
  } else {
    // For a quarter turn about z, r = (0, 0, 1.571), A = 0.637 and B = 0.405.
    const double t2 = theta * theta;
    A = std::sin(theta) / theta;
    B = (1 - std::cos(theta)) / t2;
    C = (std::cos(theta) - A) / t2;
    D = (std::sin(theta) - 2 * theta * B) / (t2 * theta);
  }
}

OXM::Math::MatrixF<double, 3, 3> PoseDerivative::rotationDerivative(const double* X) const {
  using M3 = OXM::Math::MatrixF<double, 3, 3>;
  using V3 = OXM::Math::VectorF<double, 3>;
  const V3 rv(r[0], r[1], r[2]), x(X[0], X[1], X[2]);
  const V3 a = rv.cross(x), b = rv.cross(a);
  const auto cross = [](const V3& v) { return M3(0, -v[2], v[1], v[2], 0, -v[0], -v[1], v[0], 0); };
  const auto outer = [](const V3& u, const V3& v) {
    M3 m;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m(std::size_t(i), std::size_t(j)) = u[std::size_t(i)] * v[std::size_t(j)];
    return m;
  };
  // Differentiates R X = X + A a + B b by the product rule: C r^T and D r^T are the gradients of A
  // and B, while -[X]x and the last bracket are the derivatives of a and b.
  return C * outer(a, rv) + D * outer(b, rv) - A * cross(x) +
         B * (rv.dot(x) * M3::identity() - cross(a) - outer(x, rv));
}

void poseJacobianRows(double fx, double fy, double du, double dv, const PoseDerivative& derivative, const double* X,
                      double* row0, double* row1) {
  const double P[2][3] = {{-fx, 0, du}, {0, -fy, dv}};
  const OXM::Math::MatrixF<double, 3, 3> E = derivative.rotationDerivative(X);
  double* rows[2] = {row0, row1};
  for (int r = 0; r < 2; ++r) {
    // Xc = R X + t has the identity as its derivative by t, so the translation part is P itself.
    for (int c = 0; c < 3; ++c) rows[r][c] = P[r][c];
    for (int c = 0; c < 3; ++c)
      rows[r][3 + c] = P[r][0] * E(0, std::size_t(c)) + P[r][1] * E(1, std::size_t(c)) + P[r][2] * E(2, std::size_t(c));
  }
}

bool computePointPoseJacobian(const double* du, const double* dv, const IntrinsicData& intrinsics,
                              const EuclideanTransform& pose, const double* X, DynamicMatrix& J) {
  J = DynamicMatrix(2, 6);
  // Six consecutive values are written from each pointer, which relies on J storing its rows
  // contiguously.
  poseJacobianRows(intrinsics.getFx(), intrinsics.getFy(), *du, *dv, PoseDerivative(pose), X, &J(0, 0), &J(1, 0));
  return true;
}

void backprojectPixelAtDepth(const OXM::Math::MatrixF<double, 3, 3>& inverseK,
                             const OXM::Math::MatrixF<double, 3, 3>& R, const double* t,
                             const HomgPoint2T<double>& pixel, double* out, double depth) {
  const OXM::Math::VectorF<double, 3> q = inverseK * OXM::Math::VectorF<double, 3>(pixel.x(), pixel.y(), 1.0);
  // The depth is the camera z coordinate, not the distance along the ray: q = (0.1, 0.2, 1) at
  // depth 2 gives (0.2, 0.4, 2) before t is subtracted.
  const OXM::Math::VectorF<double, 3> p(depth * q[0] / q[2] - t[0], depth * q[1] / q[2] - t[1], depth - t[2]);
  const OXM::Math::VectorF<double, 3> world = OXM::Math::transposeTimes(R, p);
  for (int k = 0; k < 3; ++k) out[k] = world[std::size_t(k)];
}

}  // namespace KRV
