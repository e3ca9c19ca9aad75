#pragma once

#include <Geom_BSplineCurve.hxx>

#include "entities/ACISGeom_Subtype.h"

namespace ferrox::internal {

// A helix given by its axis, radius vectors and pitch as a B-spline within a
// tolerance, on the helix's own parameter (so that the edges' parameters
// hold); reversed, on the negated parameter (the curve runs t → −t).
class ACISModelXDEG_Helix {
public:
  // Refuses (ACISModelXDEG_Refusal) a helix that is degenerate, out of
  // range, tapered, or that the approximation cannot follow within the
  // tolerance.
  static Handle(Geom_BSplineCurve) Approximate(const ACISGeom_Helix& helix, bool reversed, double tolerance);
};

}  // namespace ferrox::internal
