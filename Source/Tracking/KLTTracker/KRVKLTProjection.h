#pragma once

// The projective model of the KLT samplers: a patch offset (dx, dy) maps
// through the row-major homography H to ((h0·dx + h1·dy + h2)·s,
// (h3·dx + h4·dy + h5)·s) with w = h6·dx + h7·dy + h8 and s = 1/w, except
// that w equal to 1 or of magnitude up to the single-precision 1e-15 is not
// divided by.

#include <cmath>
#include <cstdint>

namespace KRV::KLTDetail {

inline constexpr double kSmallW = static_cast<double>(1.0e-15f);

template <typename Real>
inline Real projectiveW(const Real* H, Real dx, Real dy) {
  return H[6] * dx + H[7] * dy + H[8];
}

template <typename Real>
inline void projectOffset(const Real* H, Real dx, Real dy, Real& x, Real& y) {
  const Real w = projectiveW(H, dx, dy);
  Real s = Real(1);
  if (w != Real(1) && std::abs(static_cast<double>(w)) > kSmallW) s = Real(1) / w;
  x = (H[0] * dx + H[1] * dy + H[2]) * s;
  y = (H[3] * dx + H[4] * dy + H[5]) * s;
}

/// Bilinear value of an 8-bit row-major image at integer corner (X, Y) with
/// fractions fx, fy, in single precision; neighbours beyond the last column
/// or row have weight zero and are not read.
inline float bilinearBounded(const uint8_t* data, int64_t width, int64_t height, int64_t X, int64_t Y, float fx,
                             float fy) {
  const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy), w01 = (1.0f - fx) * fy, w11 = fx * fy;
  const bool right = X + 1 <= width - 1;
  const bool down = Y + 1 <= height - 1;
  const uint8_t* p = data + Y * width + X;
  float v = w00 * static_cast<float>(p[0]);
  if (right) v += w10 * static_cast<float>(p[1]);
  if (down) v += w01 * static_cast<float>(p[width]);
  if (right && down) v += w11 * static_cast<float>(p[width + 1]);
  return v;
}

}  // namespace KRV::KLTDetail
