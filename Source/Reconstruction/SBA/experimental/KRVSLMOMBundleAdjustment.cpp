/*
 * Supplies the projection model of a bundle adjustment over camera blocks (A) and 3D points (B):
 * prediction, derivatives, updates and norms. A camera block holds a row-major rotation in 0 to 8
 * and a translation in 9 to 11, but changes through 6 increments, rotation before translation. The
 * derivatives refer to those increments, so computeJacobians and the update methods must change
 * together. The reduced-system hook adds a gauge term built from the current camera blocks.
 */
#include "experimental/KRVSLMOMBundleAdjustment.h"

#include <Eigen/Dense>
#include <iostream>

#include "experimental/KRVMarkerBAProjection.h"

namespace KRV {

SLMOMBundleAdjustment::SLMOMBundleAdjustment() {
  dimA = 6;
  dimB = 3;
  enableReducedSystemHook = true;
}

SLMOMBundleAdjustment::~SLMOMBundleAdjustment() = default;

void SLMOMBundleAdjustment::computePrediction(const double* a, const double* b, double* prediction, const double* c,
                                              const double*) {
  double P[3];
  MarkerBA::rotate(a, b, P);
  P[0] += a[9];
  P[1] += a[10];
  P[2] += a[11];
  // The constants are ordered fx, cx, cy, fy. With 800, 320, 240, 800 and P = (0.1, 0.2, 2) the
  // prediction is (360, 320). P[2] must not be zero.
  prediction[0] = (c[0] * P[0] + c[1] * P[2]) / P[2];
  prediction[1] = (c[3] * P[1] + c[2] * P[2]) / P[2];
}

void SLMOMBundleAdjustment::computeJacobians(const double* a, const double* b, double* JA, double* JB,
                                             const double* c, const double*) {
  double Q[3];
  MarkerBA::rotate(a, b, Q);
  const double P[3] = {Q[0] + a[9], Q[1] + a[10], Q[2] + a[11]};
  const double iz = 1.0 / P[2];
  const double ax = c[0] * iz, ay = c[3] * iz;
  const double bx = -c[0] * P[0] * iz * iz, by = -c[3] * P[1] * iz * iz;
  // Chain rule through the division by depth: dP is the motion of the camera-space point for one
  // parameter, and J is stored as two rows of cols entries.
  auto put = [&](double* J, int cols, int col, const double* dP) {
    J[col] = ax * dP[0] + bx * dP[2];
    J[cols + col] = ay * dP[1] + by * dP[2];
  };
  for (int k = 0; k < 3; ++k) {
    double dP[3];
    // Uses Q, not P: the rotation increment turns the point before the translation is added.
    MarkerBA::crossUnit(k, Q, dP);
    put(JA, 6, k, dP);
    const double e[3] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0};
    put(JA, 6, 3 + k, e);
    const double column[3] = {a[k], a[3 + k], a[6 + k]};
    put(JB, 3, k, column);
  }
}

void SLMOMBundleAdjustment::updateParametersA(const double* increment, double* block) {
  MarkerBA::rotateLeft(increment, block);
  for (int k = 0; k < 3; ++k) block[9 + k] += increment[3 + k];
}

void SLMOMBundleAdjustment::updateParametersB(const double* increment, double* block) {
  for (int k = 0; k < 3; ++k) block[k] += increment[k];
}

// Adds a product of a 7-row matrix with its own transpose, so mS stays symmetric if it was. On a
// size mismatch it returns false with mS untouched.
bool SLMOMBundleAdjustment::processReducedSystem(DynamicMatrix& mS) {
  const int32_t n = mS.cols;
  if (n % 6 != 0 || std::size_t(n / 6) != paramsA.size() || mS.rows != n) {
    std::cout << "addGaugeRegulizer(), failure: size of mS not dividable by 6" << std::endl;
    return false;
  }
  const std::size_t cams = paramsA.size();
  std::vector<Eigen::Matrix<double, 4, 3>> G(cams);
  for (std::size_t i = 0; i < cams; ++i) {
    const double* a = paramsA[i].data();
    Eigen::Matrix<double, 3, 4> M;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) M(r, c) = -a[3 * r + c];
      M(r, 3) = a[9 + r];
    }
    Eigen::JacobiSVD<Eigen::Matrix<double, 3, 4>> svd(M, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix<double, 4, 3> Sinv = Eigen::Matrix<double, 4, 3>::Zero();
    // gcc 12 false positive: the SVD of a 3 x 4 matrix sets all three singular values.
    #pragma GCC diagnostic push
    #if !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    #endif
    // M is [-R | t], so with a proper rotation its singular values are sqrt(1 + |t|^2), 1 and 1,
    // and the inverses stay finite. A squared translation length of 3 gives 2, 1, 1. G becomes the
    // pseudo-inverse of M.
    for (int k = 0; k < 3; ++k) Sinv(k, k) = 1.0 / svd.singularValues()(k);
    #pragma GCC diagnostic pop
    G[i] = svd.matrixV() * Sinv * svd.matrixU().transpose();
  }
  for (std::size_t i = 0; i < cams; ++i)
    for (std::size_t j = i; j < cams; ++j) {
      const Eigen::Matrix3d T = G[i].transpose() * G[j];
      const int32_t ri = int32_t(6 * i), cj = int32_t(6 * j);
      for (int k = 0; k < 3; ++k) {
        mS(ri + k, cj + k) += 1.0;
        // Mirrors the entry into the lower triangle; on the diagonal block this would count it
        // twice.
        if (i != j) mS(cj + k, ri + k) += 1.0;
      }
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          mS(ri + 3 + r, cj + 3 + c) += T(r, c);
          if (i != j) mS(cj + 3 + c, ri + 3 + r) += T(r, c);
        }
    }
  return true;
}

void SLMOMBundleAdjustment::computeParameterNorms(double& normA, double& normB) {
  // Each rotation counts as a constant, so only translations and points vary. Both results are
  // sums of squares, without a root.
  normA = double(paramsA.size()) * MarkerBA::kRotationMagnitude;
  for (const auto& a : paramsA)
    for (int k = 9; k <= 11; ++k) normA += a[k] * a[k];
  normB = 0.0;
  for (const auto& b : paramsB)
    for (double v : b) normB += v * v;
}

}  // namespace KRV
