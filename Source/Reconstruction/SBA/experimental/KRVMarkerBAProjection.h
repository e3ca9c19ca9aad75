#pragma once

// The pinhole projection of a marker sample shared by the marker bundle-
// adjustment models, with its closed-form Jacobians.
//
// A marker block maps a sample X in marker coordinates to the world,
// Y = s * Rm * X + tm (s = 1 for rigid markers); a frame block maps the world
// into the camera, P = Rc * Y + tc; the pixel is
// (fx * Px / Pz + cx, fy * Py / Pz + cy). Rotations are updated by left
// multiplication with the Rodrigues rotation of the step, translations and
// the scale by addition. The Jacobians are those of the pixel with respect
// to these updates at zero update: 2 x dimA and 2 x 6, row-major.

#include <cstdint>

namespace KRV::MarkerBA {

/// Rm (9, row-major) times v.
inline void rotate(const double* R, const double* v, double* out) {
  out[0] = R[0] * v[0] + R[1] * v[1] + R[2] * v[2];
  out[1] = R[3] * v[0] + R[4] * v[1] + R[5] * v[2];
  out[2] = R[6] * v[0] + R[7] * v[1] + R[8] * v[2];
}

/// e_k x v.
inline void crossUnit(int k, const double* v, double* out) {
  switch (k) {
    case 0: out[0] = 0.0; out[1] = -v[2]; out[2] = v[1]; break;
    case 1: out[0] = v[2]; out[1] = 0.0; out[2] = -v[0]; break;
    default: out[0] = -v[1]; out[1] = v[0]; out[2] = 0.0; break;
  }
}

/// Pixel of marker sample X. `marker` points at Rm (9) then tm (3); K is
/// (fx, fy, cx, cy).
inline void predict(const double* marker, double scale, const double* camera, const double* X, const double* K,
                    double* uv) {
  double M[3];
  rotate(marker, X, M);
  const double Y[3] = {scale * M[0] + marker[9], scale * M[1] + marker[10], scale * M[2] + marker[11]};
  double P[3];
  rotate(camera, Y, P);
  P[0] += camera[9];
  P[1] += camera[10];
  P[2] += camera[11];
  uv[0] = (K[0] * P[0] + K[2] * P[2]) / P[2];
  uv[1] = (K[1] * P[1] + K[3] * P[2]) / P[2];
}

/// Prediction and Jacobians. With `withScale`, JA has 7 columns (ds, w, d),
/// else 6 (w, d); JB has 6 (w, d).
inline void predictWithJacobians(const double* marker, double scale, bool withScale, const double* camera,
                                 const double* X, const double* K, double* uv, double* JA, double* JB) {
  double M[3];
  rotate(marker, X, M);
  const double Y[3] = {scale * M[0] + marker[9], scale * M[1] + marker[10], scale * M[2] + marker[11]};
  double Q[3];
  rotate(camera, Y, Q);
  const double P[3] = {Q[0] + camera[9], Q[1] + camera[10], Q[2] + camera[11]};
  const double iz = 1.0 / P[2];
  uv[0] = (K[0] * P[0] + K[2] * P[2]) * iz;
  uv[1] = (K[1] * P[1] + K[3] * P[2]) * iz;
  const double ax = K[0] * iz, ay = K[1] * iz;
  const double bx = -K[0] * P[0] * iz * iz, by = -K[1] * P[1] * iz * iz;
  const uint32_t nA = withScale ? 7u : 6u;
  auto put = [&](double* J, uint32_t cols, uint32_t c, const double* dP) {
    J[c] = ax * dP[0] + bx * dP[2];
    J[cols + c] = ay * dP[1] + by * dP[2];
  };
  uint32_t c = 0;
  if (withScale) {
    double dP[3];
    rotate(camera, M, dP);
    put(JA, nA, c++, dP);
  }
  for (int k = 0; k < 3; ++k) {
    double e[3], dP[3];
    crossUnit(k, M, e);
    rotate(camera, e, dP);
    if (withScale) {
      dP[0] *= scale;
      dP[1] *= scale;
      dP[2] *= scale;
    }
    put(JA, nA, c++, dP);
  }
  for (int k = 0; k < 3; ++k) {
    const double dP[3] = {camera[k], camera[3 + k], camera[6 + k]};
    put(JA, nA, c++, dP);
  }
  for (int k = 0; k < 3; ++k) {
    double dP[3];
    crossUnit(k, Q, dP);
    put(JB, 6, uint32_t(k), dP);
  }
  for (int k = 0; k < 3; ++k) {
    const double dP[3] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0};
    put(JB, 6, uint32_t(3 + k), dP);
  }
}

/// R (9, row-major) becomes Rod(w) * R; the result is not re-orthonormalised.
void rotateLeft(const double* w, double* R);

/// (pi / 2)^2 in single precision: the magnitude assumed for a rotation.
inline constexpr double kRotationMagnitude = 2.4674012660980225;

}  // namespace KRV::MarkerBA
