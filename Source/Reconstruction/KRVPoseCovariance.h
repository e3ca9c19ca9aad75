#pragma once

// Propagation of measurement uncertainty to a camera pose, and two camera-ray
// helpers. The pose parameters are the translation t and the rotation vector
// r (in this order); the residual of a 2D-3D correspondence is the algebraic
// reprojection error e = P Xc with P = [[-fx, 0, m.x - cx], [0, -fy, m.y - cy]]
// and Xc = R X + t. Jacobian rows are [de/dt, de/dr] per residual component.
//
// The camera type needs getIntrinsicData() (getFx, getFy, getCx, getCy,
// getInverseK) and getExtrinsicData() (a EuclideanTransform); the
// correspondences are a container of elements with get2DPoint(),
// get3DPoint() and, for the covariance, getCovariance2D() (2x2, row by row)
// and getCovariance3D() (3x3, row by row).

#include <cmath>
#include <cstddef>
#include <iostream>
#include <vector>

#include "Math/KRVDynamicMatrix.h"
#include "Math/KRVEuclideanTransform.h"
#include "Base/KRVExport.h"
#include "Math/KRVHomgPoint.h"
#include "Math/KRVMatrixFunctions.h"
#include "Math/OXMMatrixF.h"

namespace KRV {

class IntrinsicData;

/// The Rodrigues derivative of a pose: the rotation vector of its quaternion
/// and the coefficients A, B, C, D of dR(r)X/dr.
struct KW_EXPORT PoseDerivative {
  explicit PoseDerivative(const EuclideanTransform& pose);
  /// E = dR(r)X/dr (3x3, row-major) for a model point X.
  OXM::Math::MatrixF<double, 3, 3> rotationDerivative(const double* X) const;
  double r[3];
  double A, B, C, D;
};

/// Rows 2i, 2i+1 of the pose Jacobian for image offset (du, dv) = m - c and
/// model point X: [P, P E] with P = [[-fx, 0, du], [0, -fy, dv]].
KW_EXPORT void poseJacobianRows(double fx, double fy, double du, double dv, const PoseDerivative& derivative,
                                const double* X, double* row0, double* row1);

/// The one-point form: J (2x6) for (du, dv), the focal lengths of the
/// intrinsics, the pose and X (taken as it is). Always true.
KW_EXPORT bool computePointPoseJacobian(const double* du, const double* dv, const IntrinsicData& intrinsics,
                                        const EuclideanTransform& pose, const double* X, DynamicMatrix& J);

/// Out = R^T (s (q0/q2, q1/q2, 1) - t) with q = K^-1 (x, y, 1).
KW_EXPORT void backprojectPixelAtDepth(const OXM::Math::MatrixF<double, 3, 3>& inverseK,
                                       const OXM::Math::MatrixF<double, 3, 3>& R, const double* t,
                                       const HomgPoint2T<double>& pixel, double* out, double depth);

namespace Detail {
template <typename Point3>
void dehomogenised(const Point3& p, double* X) {
  const double w = p[3];
  X[0] = p[0], X[1] = p[1], X[2] = p[2];
  if (w != 1.0)
    for (int k = 0; k < 3; ++k) X[k] /= w;
}
}  // namespace Detail

/// J ((2n) x 6) of the pose for every correspondence. Always true.
template <typename CameraT, typename Correspondences>
bool computePoseJacobian(const CameraT& camera, const Correspondences& correspondences, DynamicMatrix& J) {
  const auto& K = camera.getIntrinsicData();
  const double fx = K.getFx(), fy = K.getFy(), cx = K.getCx(), cy = K.getCy();
  const PoseDerivative derivative(camera.getExtrinsicData());
  J = DynamicMatrix(int32_t(2 * correspondences.size()), 6);
  int32_t i = 0;
  for (const auto& c : correspondences) {
    const auto m = c.get2DPoint();
    double X[3];
    Detail::dehomogenised(c.get3DPoint(), X);
    poseJacobianRows(fx, fy, m[0] - cx, m[1] - cy, derivative, X, &J(2 * i, 0), &J(2 * i + 1, 0));
    ++i;
  }
  return true;
}

/// The 6x6 covariance of (t, r): the inverse of J^T W J, W the inverses of
/// the residual covariances propagated from both points. False, the
/// covariance unchanged, when a propagated covariance or the information
/// matrix is singular.
template <typename CameraT, typename Correspondences>
bool computePoseCovariance(const CameraT& camera, const Correspondences& correspondences,
                           OXM::Math::MatrixF<double, 6, 6>& covariance) {
  DynamicMatrix J;
  computePoseJacobian(camera, correspondences, J);
  const std::size_t n = correspondences.size();
  DynamicMatrix W(int32_t(2 * n), int32_t(2 * n));
  const auto& K = camera.getIntrinsicData();
  const double fx = K.getFx(), fy = K.getFy(), cx = K.getCx(), cy = K.getCy();
  const EuclideanTransform& pose = camera.getExtrinsicData();
  const OXM::Math::MatrixF<double, 3, 3> R = pose.getRotationMatrix();
  const OXM::Math::VectorF<double, 3> t = pose.getTranslation();
  int32_t i = 0;
  for (const auto& c : correspondences) {
    const auto m = c.get2DPoint();
    double X[3];
    Detail::dehomogenised(c.get3DPoint(), X);
    const double du = m[0] - cx, dv = m[1] - cy;
    DynamicMatrix G(2, 3);
    for (int j = 0; j < 3; ++j) {
      G(0, j) = du * R(2, j) - fx * R(0, j);
      G(1, j) = dv * R(2, j) - fy * R(1, j);
    }
    const double z = R(2, 0) * X[0] + R(2, 1) * X[1] + R(2, 2) * X[2] + t[2];
    const auto cov2 = c.getCovariance2D();
    const auto cov3 = c.getCovariance3D();
    OXM::Math::MatrixF<double, 3, 3> sigmaX;
    OXM::Math::MatrixF<double, 2, 2> sigmaM;
    for (int k = 0; k < 9; ++k) sigmaX[std::size_t(k)] = cov3[k];
    for (int k = 0; k < 4; ++k) sigmaM[std::size_t(k)] = cov2[k];
    const DynamicMatrix Z(2, 2, {z, 0, 0, z});
    const DynamicMatrix S = (G * sigmaX) * transpose(G) + (Z * sigmaM) * transpose(Z);
    const double d = S(0, 0) * S(1, 1) - S(1, 0) * S(0, 1);
    if (d == 0.0) {
      std::cout << "Could not invert Ri..." << std::endl;
      return false;
    }
    W(2 * i, 2 * i) = S(1, 1) / d;
    W(2 * i, 2 * i + 1) = -S(0, 1) / d;
    W(2 * i + 1, 2 * i) = -S(1, 0) / d;
    W(2 * i + 1, 2 * i + 1) = S(0, 0) / d;
    ++i;
  }
  const DynamicMatrix N = (transpose(J) * W) * J;
  return MatrixFunctions::inv(N.toFixed<6, 6>(), covariance);
}

/// The unit direction of R^T K^-1 (x, y, w) (a zero vector stays zero).
template <typename CameraT>
std::vector<double> computeViewingRay(const CameraT& camera, const HomgPoint2T<double>& pixel) {
  const OXM::Math::MatrixF<double, 3, 3> R = camera.getExtrinsicData().getRotationMatrix();
  const OXM::Math::MatrixF<double, 3, 3>& inverseK = camera.getIntrinsicData().getInverseK();
  const OXM::Math::VectorF<double, 3> q = inverseK * pixel.vector();
  OXM::Math::VectorF<double, 3> v = OXM::Math::transposeTimes(R, q);
  const double n = v.norm();
  if (n != 0) v /= n;
  return {v[0], v[1], v[2]};
}

}  // namespace KRV
