/*
 * Converts rotations between matrices, w-first quaternions and rotation vectors, and uses those
 * conversions to average them. Going from matrix to vector passes through the quaternion, while
 * going from vector to matrix applies Rodrigues' formula directly. The averaging loop chains both
 * directions: it turns residual rotations into vectors, averages those and maps the result back.
 * The functions share no state and hand over results by value or through reference parameters.
 */
#include "Math/KRVRotationFunctions.h"

#include <Eigen/Core>
#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>

#include "Math/KRVLapack.h"

namespace KRV {

using OXM::Math::MatrixF;
using OXM::Math::QuaternionT;
using OXM::Math::VectorF;

MatrixF<double, 3, 3> quaternionToRotationMatrix(const QuaternionT<double>& q) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  return MatrixF<double, 3, 3>(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y),  //
                               2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x),  //
                               2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y));
}

QuaternionT<double> rotationMatrixToQuaternion(const MatrixF<double, 3, 3>& rotation) {
  Eigen::Matrix3d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = rotation(r, c);
  const Eigen::Quaterniond e(m);
  QuaternionT<double> q(e.w(), e.x(), e.y(), e.z());
  q.normalize();
  return q;
}

QuaternionT<double> rotationVectorToQuaternion(const VectorF<double, 3>& r) {
  const double theta = r.norm();
  // Near zero the axis r / theta is poorly defined and the division below would break down at
  // theta = 0, so tiny vectors return early.
  if (!(theta > kRotationEpsilon6)) return QuaternionT<double>();
  const double s = std::sin(theta / 2) / theta;
  QuaternionT<double> q(std::cos(theta / 2), r[0] * s, r[1] * s, r[2] * s);
  q.normalize();
  return q;
}

void rotationVectorToRotationMatrix(MatrixF<double, 3, 3>& R, const VectorF<double, 3>& r) {
  const double theta = r.norm();
  if (!(theta > kRotationEpsilon15)) {
    R = MatrixF<double, 3, 3>::identity();
    return;
  }
  // For r = (0, 0, pi/2), a = 0.6366 and b = 0.4053, so R(0, 0) = 1 - b rz^2 = 0, R(0, 1) = -a rz
  // = -1 and R(1, 0) = 1, a quarter turn about z.
  const double a = std::sin(theta) / theta;
  const double b = (1 - std::cos(theta)) / (theta * theta);
  const double rx = r[0], ry = r[1], rz = r[2];
  R(0, 0) = 1 - b * (ry * ry + rz * rz);
  R(0, 1) = b * rx * ry - a * rz;
  R(0, 2) = b * rx * rz + a * ry;
  R(1, 0) = b * rx * ry + a * rz;
  R(1, 1) = 1 - b * (rx * rx + rz * rz);
  R(1, 2) = b * ry * rz - a * rx;
  R(2, 0) = b * rx * rz - a * ry;
  R(2, 1) = b * ry * rz + a * rx;
  R(2, 2) = 1 - b * (rx * rx + ry * ry);
}

MatrixF<double, 3, 3> rotationMatrixFromRotationVector(const VectorF<double, 3>& rotationVector) {
  MatrixF<double, 3, 3> R;
  rotationVectorToRotationMatrix(R, rotationVector);
  return R;
}

bool rotationMatrixToRotationVector(const MatrixF<double, 3, 3>& rotation, VectorF<double, 3>& out) {
  const QuaternionT<double> q = rotationMatrixToQuaternion(rotation);
  // After normalisation |w| may exceed 1 by one rounding step; acos would
  // then give NaN for a perfectly valid rotation.
  double angle = 2 * std::acos(std::clamp(q.w, -1.0, 1.0));
  // The default axis only matters when no direction can be taken from the quaternion; with angle 0
  // the output is the zero vector whatever the axis is. The sign of w is kept, so w = -0.5 gives
  // an angle of 4 pi / 3, not the equivalent 2 pi / 3 about the opposite axis.
  VectorF<double, 3> axis(0.0, 0.0, 1.0);
  if (angle <= kRotationEpsilon6) {
    angle = 0;
  } else {
    const VectorF<double, 3> v(q.x, q.y, q.z);
    const double n = v.norm();
    if (!(n < kRotationEpsilon6)) axis = n != 0 ? v / n : v;
  }
  const double axisNorm = axis.norm();
  axis /= axisNorm != 0 ? axisNorm : 1.0;
  out = axis * angle;
  return true;
}

MatrixF<double, 4, 4> makeHomogeneousMatrix(const MatrixF<double, 3, 3>& R, const VectorF<double, 3>& t) {
  MatrixF<double, 4, 4> m;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m(r, c) = R(r, c);
    m(r, 3) = t[r];
  }
  // Only this entry of the bottom row is written; the three zeros come from the
  // default-constructed matrix.
  m(3, 3) = 1;
  return m;
}

void splitHomogeneousMatrix(MatrixF<double, 3, 3>& R, VectorF<double, 3>& t, const MatrixF<double, 4, 4>& m) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) R(r, c) = m(r, c);
    t[r] = m(r, 3);
  }
}

void orthonormalizeRotation(MatrixF<double, 3, 3>& matrix, double* meanSingularValue) {
  double a[9], s[3], u[9], vt[9];
  // LAPACK expects column-major data and dgesvd overwrites its input, hence the working copy.
  matrix.toColumnMajor(a);
  const int n = 3, lwork = 45;
  int info = 0;
  std::vector<double> work(45);
  LAPACK_dgesvd("A", "A", &n, &n, a, &n, s, u, &n, vt, &n, work.data(), &lwork, &info);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      // With column-major arrays u[k * 3 + r] is U(r, k) and vt[c * 3 + k] is V^T(k, c). Leaving
      // out s[k] removes the stretch: an input of 2 R gives back R, with a mean singular value of
      // 2.
      for (int k = 0; k < 3; ++k) sum += u[k * 3 + r] * vt[c * 3 + k];
      matrix(r, c) = sum;
    }
  if (meanSingularValue) *meanSingularValue = (s[0] + s[1] + s[2]) / 3.0;
}

void averageRotations(const std::vector<MatrixF<double, 3, 3>>& rotations, MatrixF<double, 3, 3>& result) {
  const std::size_t n = rotations.size();
  if (n == 0) {
    result = MatrixF<double, 3, 3>::identity();
    return;
  }
  MatrixF<double, 3, 3> mean = rotations[0];
  if (n > 1) {
    for (int iteration = 0; iteration < 10; ++iteration) {
      VectorF<double, 3> sum;
      const MatrixF<double, 3, 3> meanT = mean.transpose();
      for (const auto& R : rotations) {
        VectorF<double, 3> r;
        // Each residual is measured relative to the current mean, so the average of the vectors is
        // the correction still to be applied on the right. For angles 0 and 0.2 about one axis the
        // first pass yields 0.1 and the second about 0.
        rotationMatrixToRotationVector(meanT * R, r);
        sum += r;
      }
      const VectorF<double, 3> a = sum / static_cast<double>(n);
      if (a.norm() > kRotationEpsilon15) mean = mean * rotationMatrixFromRotationVector(a);
      // The squared length is tested here, so iteration ends once the correction is below roughly
      // 3e-8 radians, after it has been applied.
      if (a.squaredNorm() < kRotationEpsilon15) break;
    }
  }
  result = mean;
}

}  // namespace KRV
