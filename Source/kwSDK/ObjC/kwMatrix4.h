#pragma once

// 4 x 4 float matrices of the binding's pose conversions: 16 floats in
// column-major order (element = column * 4 + row), the layout the delegate
// protocol fixes.

#include <cmath>

namespace kwMatrix4 {

inline void identity(float out[16]) {
  for (int i = 0; i < 16; ++i) {
    out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }
}

/// out = a * b (out may alias neither input).
inline void multiply(const float a[16], const float b[16], float out[16]) {
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) {
        sum += a[k * 4 + row] * b[column * 4 + k];
      }
      out[column * 4 + row] = sum;
    }
  }
}

/// General inverse by cofactors. A singular matrix gives the identity and false.
inline bool invert(const float m[16], float out[16]) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f || !std::isfinite(det)) {
    identity(out);
    return false;
  }
  const float scale = 1.0f / det;
  for (int i = 0; i < 16; ++i) {
    out[i] = inv[i] * scale;
  }
  return true;
}

/// The unit quaternion (x, y, z, w) of the rotation part (upper-left 3 x 3) of
/// m: the trace-based form, or the form of the largest diagonal element when
/// the trace is not positive (numerically stable for half turns).
inline void quaternionFromMatrix(const float m[16], float q[4]) {
  const float m00 = m[0], m11 = m[5], m22 = m[10];
  const float trace = m00 + m11 + m22;
  // Element (row r, column c) = m[c * 4 + r].
  auto at = [m](int r, int c) { return m[c * 4 + r]; };
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;
    q[3] = 0.25f * s;
    q[0] = (at(2, 1) - at(1, 2)) / s;
    q[1] = (at(0, 2) - at(2, 0)) / s;
    q[2] = (at(1, 0) - at(0, 1)) / s;
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q[3] = (at(2, 1) - at(1, 2)) / s;
    q[0] = 0.25f * s;
    q[1] = (at(0, 1) + at(1, 0)) / s;
    q[2] = (at(0, 2) + at(2, 0)) / s;
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q[3] = (at(0, 2) - at(2, 0)) / s;
    q[0] = (at(0, 1) + at(1, 0)) / s;
    q[1] = 0.25f * s;
    q[2] = (at(1, 2) + at(2, 1)) / s;
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q[3] = (at(1, 0) - at(0, 1)) / s;
    q[0] = (at(0, 2) + at(2, 0)) / s;
    q[1] = (at(1, 2) + at(2, 1)) / s;
    q[2] = 0.25f * s;
  }
}

/// The model-view matrix of a pose (translation t, quaternion r = x, y, z, w,
/// normalised here) in the host's convention: diag(1, -1, -1, 1) * [R(r) | t].
/// A zero quaternion gives the rotation of the identity.
inline void hostMatrixFromPose(const float t[3], const float r[4], float out[16]) {
  float x = r[0], y = r[1], z = r[2], w = r[3];
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  if (length > 0.0f && std::isfinite(length)) {
    x /= length;
    y /= length;
    z /= length;
    w /= length;
  } else {
    x = y = z = 0.0f;
    w = 1.0f;
  }
  out[0] = 1 - 2 * y * y - 2 * z * z;
  out[1] = 2 * x * y + 2 * w * z;
  out[2] = 2 * x * z - 2 * w * y;
  out[3] = 0;
  out[4] = 2 * x * y - 2 * w * z;
  out[5] = 1 - 2 * x * x - 2 * z * z;
  out[6] = 2 * y * z + 2 * w * x;
  out[7] = 0;
  out[8] = 2 * x * z + 2 * w * y;
  out[9] = 2 * y * z - 2 * w * x;
  out[10] = 1 - 2 * x * x - 2 * y * y;
  out[11] = 0;
  out[12] = t[0];
  out[13] = t[1];
  out[14] = t[2];
  out[15] = 1;
  // The flip negates the y and z rows.
  for (int column = 0; column < 4; ++column) {
    out[column * 4 + 1] = -out[column * 4 + 1];
    out[column * 4 + 2] = -out[column * 4 + 2];
  }
}

}  // namespace kwMatrix4
