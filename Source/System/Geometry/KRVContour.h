#pragma once

// The ordered closed outline primitive (boundary pixels of a traced blob),
// with two shape fits: four sides of a roughly four-sided outline (a square
// marker in perspective) and a direct least-squares ellipse.

#include "Geometry/KRVCircle.h"
#include "Geometry/KRVPolygon.h"

namespace KRV {

class KW_EXPORT Contour : public Primitive {
 public:
  Contour();
  Contour(const Contour& other);
  Contour& operator=(const Contour& other);
  ~Contour() override;

  /// True and four corners in `out` when the outline is accepted as four-sided.
  bool fitQuadrilateral(Polygon& out) const;
  /// Halir-Flusser direct ellipse fit on the points with y negated, computed
  /// about the points' mean; true and the ellipse in `out` (and the conic A..F
  /// of (x, −y) in `conic` when not null); false and an all-zero ellipse when
  /// there are fewer than five points or no eigenvector is an ellipse (points
  /// on a line or on two parallel lines).
  bool fitEllipse(Ellipse& out, double* conic) const;
};

}  // namespace KRV
