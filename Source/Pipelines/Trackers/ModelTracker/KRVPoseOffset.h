#pragma once

// How far one pose lies from another, and whether the edges' optimisation
// moved a pose beyond its own refinement.

#include "Base/KRVExport.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV {

struct PoseOffset {
  double degrees = 0.0;
  /// The distance between the translations, as a share of b's distance.
  double relative = 0.0;
};

/// How far pose a lies from pose b.
KW_EXPORT PoseOffset offsetOf(const SimilarityTransform& a, const SimilarityTransform& b);

/// Whether pose a lies more than maxDegrees or maxRelative of b's distance
/// from b.
KW_EXPORT bool movedMoreThan(const SimilarityTransform& a, const SimilarityTransform& b, double maxDegrees,
                             double maxRelative);

/// Moves of the edges' pose up to these bounds (degrees, share of the
/// object's distance) are the edges' own refinement; beyond them the edges
/// jumped to another fit.
constexpr double kEdgeJumpDeg = 3.0;
constexpr double kEdgeJumpRelative = 0.05;

/// Whether pose a lies beyond the jump bounds from pose b.
KW_EXPORT bool jumpsAway(const SimilarityTransform& a, const SimilarityTransform& b);

}  // namespace KRV
