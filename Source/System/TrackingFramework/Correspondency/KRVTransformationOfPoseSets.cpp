// The similarity between two world frames from the poses the same cameras
// have in both: the rotation by averaging residual rotation vectors (ten
// steps), translation and scale by one linear least-squares solve.
#include <cmath>

#include "Math/KRVDynamicMatrix.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/Correspondency/KRVLinearLeastSquares.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

namespace KRV {

namespace {

using Matrix3 = TransformationOfPointCorrespondences::Matrix3;
using Vector3 = TransformationOfPointCorrespondences::Vector3;

// Upper end of the angle range that logRotation hands back; a larger angle is wrapped around.
constexpr double kPi = 3.141592653589793;

Matrix3 transposed(const Matrix3& m) {
  Matrix3 t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t(r, c) = m(c, r);
  return t;
}

// The rotation vector of a rotation with its angle in [0, pi].
Vector3 logRotation(const Matrix3& rotation) {
  // An angle above pi is replaced by the shorter turn about the opposite axis, which is the same
  // rotation. An angle of 3.5 gives wrapped = -2.783, so omega is flipped and has length 2.783.
  // Without this the mean in the averaging loop would mix long and short ways round. A zero angle
  // never reaches the division.
  Vector3 omega;
  rotationMatrixToRotationVector(rotation, omega);
  const double angle = std::sqrt(omega[0] * omega[0] + omega[1] * omega[1] + omega[2] * omega[2]);
  if (angle > kPi) {
    const double wrapped = angle - 2.0 * kPi;
    for (int i = 0; i < 3; ++i) omega[i] = omega[i] / angle * wrapped;
  }
  return omega;
}

}  // namespace

void TransformationOfPointCorrespondences::calculateTransformation_Iterative(
    const std::vector<Matrix3>& rotations1, const std::vector<Matrix3>& rotations2,
    const std::vector<Vector3>& translations1, const std::vector<Vector3>& translations2, Matrix3& rotation,
    Vector3& translation, double& scale, bool useCameraCenters, bool keepUnitScale) {
  const std::size_t n = rotations1.size();
  // The first list sets the number of poses. Longer other lists are cut to it, a shorter one
  // leaves the outputs unwritten.
  if (n == 0 || rotations2.size() < n || translations1.size() < n || translations2.size() < n) return;

  // Equal camera points give B x2 = A x1 up to translation and scale, so each pose alone proposes
  // R = B^T A. The first proposal is the start, and with one pose it is already the answer.
  Matrix3 r = transposed(rotations2[0]) * rotations1[0];
  if (n >= 2) {
    for (int iteration = 0; iteration < 10; ++iteration) {
      Vector3 mean(0.0, 0.0, 0.0);
      for (std::size_t i = 0; i < n; ++i) {
        // The residual is the identity when r matches pose i. It is formed with r^T on the left,
        // so the mean correction must be multiplied onto r from the right.
        const Vector3 omega = logRotation(transposed(r) * transposed(rotations2[i]) * rotations1[i]);
        for (int c = 0; c < 3; ++c) mean[c] += omega[c];
      }
      for (int c = 0; c < 3; ++c) mean[c] /= static_cast<double>(n);
      r = r * rotationMatrixFromRotationVector(mean);
    }
  }

  // One pose yields three equations, too few for translation and scale together, so the scale then
  // stays 1.
  const bool withScale = n >= 2 && !keepUnitScale;
  const int cols = withScale ? 4 : 3;
  DynamicMatrix a(static_cast<int32_t>(3 * n), cols);
  std::vector<double> b(3 * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const Matrix3& ai = rotations1[i];
    const Matrix3& bi = rotations2[i];
    const Vector3& ti1 = translations1[i];
    const Vector3& ti2 = translations2[i];
    const Vector3 cameraB = transposed(bi) * ti2;  // -c_B
    const Vector3 rotatedA = r * (transposed(ai) * ti1);  // -R c_A
    // Inserting x2 = s R x1 + t into both pose equations leaves -B t + s a = b. With noise A R^T
    // and B differ, so the coefficient of t is the negated average of the two.
    Matrix3 m = ai * transposed(r) + bi;
    m *= -0.5;
    for (int k = 0; k < 3; ++k) {
      const int32_t row = static_cast<int32_t>(3 * i + static_cast<std::size_t>(k));
      // Camera centres obey t + s R c_A = c_B, so the identity stands before t and the residual is
      // measured in the second world. The other branch measures it in camera coordinates. Both
      // agree when A R^T equals B exactly.
      if (useCameraCenters) {
        for (int c = 0; c < 3; ++c) a(row, c) = c == k ? 1.0 : 0.0;
        if (withScale) {
          a(row, 3) = -rotatedA[k];
          b[static_cast<std::size_t>(row)] = -cameraB[k];
        } else {
          b[static_cast<std::size_t>(row)] = -cameraB[k] + rotatedA[k];
        }
      } else {
        for (int c = 0; c < 3; ++c) a(row, c) = m(k, c);
        if (withScale) {
          a(row, 3) = ti1[k];
          b[static_cast<std::size_t>(row)] = ti2[k];
        } else {
          // With the scale held at 1 the term s a is known and moves to the right-hand side.
          b[static_cast<std::size_t>(row)] = ti2[k] - ti1[k];
        }
      }
    }
  }
  const std::vector<double> x = solveLinearLeastSquares(a, b);
  translation = Vector3(x[0], x[1], x[2]);
  scale = withScale ? x[3] : 1.0;
  rotation = r;
}

}  // namespace KRV
