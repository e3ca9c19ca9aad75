#pragma once

// Per-corner half window sizes for sub-pixel refinement of board corners
// (chessboard or marker-board corners): as large as the image evidence
// allows, yet small enough that the window stays inside the board squares
// meeting at the corner, inside the image and away from other board points.

#include <array>
#include <cstdint>
#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVCollineation.h"
#include "Math/KRVHomgPoint.h"

namespace KRV {

/// One half window size per plane corner:
///   trunc(trunc(min(B, A, C)) * safetyFactor), where
///   A is the half size of the largest axis-aligned square about the
///     corner's image q that stays inside the projected square of half size
///     `neighbourhood` about the plane corner (clipped to the plane corners'
///     bounding box widened by `margin`), measured along the two diagonals;
///   B is the distance of the image corner to the image border (0 on or
///     outside it);
///   C is the Chebyshev distance from q to the nearest projected other point
///     (points at exactly (0, 0) are skipped; none: no limit).
/// Sizes whose distance or product is NaN are 0, negative products 0, and
/// products of 2^32 or more 4294967295. `homography` maps board-plane points
/// (x, y, w) to image points. Throws InternalError when the two corner lists
/// differ in length.
KW_EXPORT std::vector<uint32_t> computeRefinementWindowSizes(const std::vector<HomgPoint2T<double>>& imageCorners,
                                                             uint32_t imageWidth, uint32_t imageHeight,
                                                             const std::vector<HomgPoint2T<double>>& planeCorners,
                                                             const Collineation& homography,
                                                             const std::vector<HomgPoint2T<double>>& otherPoints,
                                                             double neighbourhood, double safetyFactor, double margin);

/// A point of the image plane.
struct ImagePoint2 {
  double x = 0.0, y = 0.0;
};

/// The distance A above for the projected quadrilateral c0..c3 (in order
/// around it) and the projected corner q: the smallest min(|qx - X.x|,
/// |qy - X.y|) over the crossings X of the four edge lines with the two
/// diagonals through q (+inf when no crossing is found; NaN when q is not a
/// number or an edge has length 0).
KW_EXPORT double diagonalExtent(const std::array<ImagePoint2, 4>& quadrilateral, ImagePoint2 q);

}  // namespace KRV
