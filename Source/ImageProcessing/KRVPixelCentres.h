#pragma once

// The two pixel conventions that meet in the SDK. The SDK's own image
// coordinates (and its intrinsics) put the centre of pixel (i, j) at
// (i + 0.5, j + 0.5): the image covers [0, width] x [0, height]. OpenCV's
// detectors and the corner refiners built on the same sampling put it at
// (i, j). Points found by those algorithms are moved into the SDK's
// convention where they leave the algorithm, and back where SDK points
// enter it, so that they meet the intrinsics in one convention.

#include "Math/KRVHomgPoint.h"

namespace KRV::PixelCentres {

/// What an SDK coordinate is larger than the OpenCV one of the same place.
constexpr double kOpenCvOffset = 0.5;

/// An image point in OpenCV's convention (centres at integers) in the SDK's.
inline HomgPoint2T<double> fromOpenCv(double x, double y) {
  return HomgPoint2T<double>(x + kOpenCvOffset, y + kOpenCvOffset, 1.0);
}

/// A finite point of the SDK's convention in OpenCV's (a point at infinity
/// is kept as it is).
inline HomgPoint2T<double> toOpenCv(const HomgPoint2T<double>& p) {
  if (p.w() == 0.0) return p;
  return HomgPoint2T<double>(p.x() / p.w() - kOpenCvOffset, p.y() / p.w() - kOpenCvOffset, 1.0);
}

/// The inverse of toOpenCv.
inline HomgPoint2T<double> fromOpenCv(const HomgPoint2T<double>& p) {
  if (p.w() == 0.0) return p;
  return HomgPoint2T<double>(p.x() / p.w() + kOpenCvOffset, p.y() / p.w() + kOpenCvOffset, 1.0);
}

}  // namespace KRV::PixelCentres
