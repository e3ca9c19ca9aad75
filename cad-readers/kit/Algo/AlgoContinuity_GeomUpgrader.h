#pragma once

#include <Geom_BSplineCurve.hxx>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// Smoothing of curves that a construction left with corners of its knots.
class FERROX_EXPORT AlgoContinuity_GeomUpgrader {
public:
  // A copy of the curve made C1 at its C0 knots where the two sides meet
  // within the tolerance and the angular tolerance
  // (GeomConvert::C0BSplineToC1BSplineCurve); the parametric tolerance is
  // accepted and not used. A null handle when the curve is empty, or when a
  // knot stays C0 (a true corner).
  static Handle(Geom_BSplineCurve) UpgradeToG1(const Handle(Geom_BSplineCurve)& curve, double tolerance,
                                               double parametricTolerance, double angularTolerance);
};

}  // namespace ferrox
