/*
 * Measures the rotation angle and the relative shift between two poses and tests them against
 * limits, where exceeding either one is enough.
 */
#include "ModelTracker/KRVPoseOffset.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KRV {

PoseOffset offsetOf(const SimilarityTransform& a, const SimilarityTransform& b) {
  const auto Ra = a.getEuclideanTransform().getRotationMatrix(), Rb = b.getEuclideanTransform().getRotationMatrix();
  // The angle of Ra Rb^T from its trace, the sum of the elementwise products.
  double trace = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) trace += Ra(r, c) * Rb(r, c);
  PoseOffset offset;
  // Rounding can push the cosine just past 1, where acos gives NaN and every limit test would
  // fail; hence the clamp. A 90 degree turn has trace 1, cosine 0.
  offset.degrees = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
  const auto ta = a.getTranslation(), tb = b.getTranslation();
  double moved = 0.0, distance = 0.0;
  for (int i = 0; i < 3; ++i) {
    moved += (ta[i] - tb[i]) * (ta[i] - tb[i]);
    distance += tb[i] * tb[i];
  }
  // With b at distance 100, a shift of 6 gives 0.06. With b at the origin, any shift is infinite
  // and exceeds every finite limit.
  offset.relative = distance > 0.0 ? std::sqrt(moved / distance)
                    : moved > 0.0    ? std::numeric_limits<double>::infinity()
                                     : 0.0;
  return offset;
}

bool movedMoreThan(const SimilarityTransform& a, const SimilarityTransform& b, double maxDegrees,
                   double maxRelative) {
  const PoseOffset offset = offsetOf(a, b);
  return offset.degrees > maxDegrees || offset.relative > maxRelative;
}

bool jumpsAway(const SimilarityTransform& a, const SimilarityTransform& b) {
  return movedMoreThan(a, b, kEdgeJumpDeg, kEdgeJumpRelative);
}

}  // namespace KRV
