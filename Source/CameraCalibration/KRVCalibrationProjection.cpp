/*
 * Computes pixel predictions, their derivatives and the pose update for the calibration models,
 * keeping no state between calls. Both predict and jacobians start from project and then evaluate
 * the same distortion formula, so a change to the formula in one has to be made in the other,
 * derivatives included. The pose columns of jacobians hold only for the way updatePose applies an
 * increment; the two have to change together.
 */
#include "CameraCalibration/KRVCalibrationProjection.h"

#include "Math/KRVRotationFunctions.h"

namespace KRV::CalibrationProjection {

namespace {

/// The single-precision square of the single-precision quarter turn: each
/// pose's rotation counts with this magnitude in the stopping test.
constexpr double kQuarterTurnSquared = 2.4674012660980225;

// The rotated point is kept apart from the translated one because the rotation derivatives in
// jacobians need R P without the translation.
struct Projected {
  double a[3];  // R P
  double X, Y, Z, x, y, r2, f;
};

Projected project(const double* B, const double* P) {
  Projected p;
  for (int r = 0; r < 3; ++r) p.a[r] = B[3 * r] * P[0] + B[3 * r + 1] * P[1] + B[3 * r + 2] * P[2];
  p.X = p.a[0] + B[9];
  p.Y = p.a[1] + B[10];
  p.Z = p.a[2] + B[11];
  p.x = p.X / p.Z;
  p.y = p.Y / p.Z;
  p.r2 = p.x * p.x + p.y * p.y;
  return p;
}

}  // namespace

// Example: a camera-space point (0.5, 0, 1) with fx = 1000, cx = 500, k1 = 0.1 and the other
// coefficients 0 has r2 = 0.25 and f = 1.025, so xd = 0.5125 and u = 1012.5.
void predict(const double* A, const double* B, const double* P, double* prediction) {
  const Projected p = project(B, P);
  const double k1 = A[4], k2 = A[5], p1 = A[6], p2 = A[7], k3 = A[8];
  const double x = p.x, y = p.y, r2 = p.r2;
  const double f = 1 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
  const double xd = x * f + 2 * p1 * x * y + p2 * (r2 + 2 * x * x);
  const double yd = y * f + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y;
  prediction[0] = A[0] * xd + A[2];
  prediction[1] = A[1] * yd + A[3];
}

void jacobians(const double* A, const double* B, const double* P, double* JA, unsigned columnsA, double* JB) {
  const Projected p = project(B, P);
  const double fx = A[0], fy = A[1], k1 = A[4], k2 = A[5], p1 = A[6], p2 = A[7], k3 = A[8];
  const double x = p.x, y = p.y, r2 = p.r2, Z = p.Z;
  const double f = 1 + k1 * r2 + k2 * r2 * r2 + k3 * r2 * r2 * r2;
  const double xd = x * f + 2 * p1 * x * y + p2 * (r2 + 2 * x * x);
  const double yd = y * f + p1 * (r2 + 2 * y * y) + 2 * p2 * x * y;
  const double ju[9] = {xd, 0, 1, 0, fx * x * r2, fx * x * r2 * r2, 2 * fx * x * y, fx * (r2 + 2 * x * x),
                        fx * x * r2 * r2 * r2};
  const double jv[9] = {0, yd, 0, 1, fy * y * r2, fy * y * r2 * r2, fy * (r2 + 2 * y * y), 2 * fy * x * y,
                        fy * y * r2 * r2 * r2};
  // columnsA is also the row stride: the v row starts at JA[4] for four columns and at JA[9] for
  // nine.
  for (unsigned i = 0; i < columnsA; ++i) {
    JA[i] = ju[i];
    JA[columnsA + i] = jv[i];
  }
  // d(u, v)/d(x, y) times d(x, y)/dXc times dXc/d(increment).
  const double g = 2 * (k1 + 2 * k2 * r2 + 3 * k3 * r2 * r2);
  // g * x is df/dx and g * y is df/dy. The 6 * p2 * x comes from p2 * (r2 + 2x²) = p2 * (3x² +
  // y²).
  const double D11 = fx * (f + x * x * g + 2 * p1 * y + 6 * p2 * x);
  const double D12 = fx * (x * y * g + 2 * p1 * x + 2 * p2 * y);
  const double D21 = fy * (x * y * g + 2 * p1 * x + 2 * p2 * y);
  const double D22 = fy * (f + y * y * g + 6 * p1 * y + 2 * p2 * x);
  const double N[2][3] = {{1 / Z, 0, -x / Z}, {0, 1 / Z, -y / Z}};
  const double* a = p.a;
  // The left three columns are the derivative of w × a at w = 0; the right three are the identity,
  // as the translation is simply added.
  const double M[3][6] = {{0, a[2], -a[1], 1, 0, 0}, {-a[2], 0, a[0], 0, 1, 0}, {a[1], -a[0], 0, 0, 0, 1}};
  for (int c = 0; c < 6; ++c) {
    const double n0 = N[0][0] * M[0][c] + N[0][1] * M[1][c] + N[0][2] * M[2][c];
    const double n1 = N[1][0] * M[0][c] + N[1][1] * M[1][c] + N[1][2] * M[2][c];
    JB[c] = D11 * n0 + D12 * n1;
    JB[6 + c] = D21 * n0 + D22 * n1;
  }
}

void updatePose(const double* d, double* B) {
  const OXM::Math::MatrixF<double, 3, 3> dR =
      rotationMatrixFromRotationVector(OXM::Math::VectorF<double, 3>{d[0], d[1], d[2]});
  double R[9];
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) R[3 * r + c] = dR(r, 0) * B[c] + dR(r, 1) * B[3 + c] + dR(r, 2) * B[6 + c];
  // The product is built in R first, because its later rows still need the old rotation in B.
  for (int i = 0; i < 9; ++i) B[i] = R[i];
  for (int i = 0; i < 3; ++i) B[9 + i] += d[3 + i];
}

void parameterNorms(const std::vector<std::vector<double>>& A, const std::vector<std::vector<double>>& B, double& normA,
                    double& normB) {
  normA = 0.0;
  for (const auto& block : A)
    for (double v : block) normA += v * v;
  normB = double(B.size()) * kQuarterTurnSquared;
  for (const auto& block : B)
    if (block.size() >= 12) normB += block[9] * block[9] + block[10] * block[10] + block[11] * block[11];
}

}  // namespace KRV::CalibrationProjection
