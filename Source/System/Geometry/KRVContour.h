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
  /// Halir-Flusser direct ellipse fit on the points with y negated; true and
  /// the ellipse in `out` (and the conic A..F in `conic` when not null);
  /// false and an all-zero ellipse otherwise.
  bool fitEllipse(Ellipse& out, double* conic) const;
};

}  // namespace KRV
