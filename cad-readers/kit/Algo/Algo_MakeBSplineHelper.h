#pragma once

#include <Geom2d_BSplineCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>

#include <span>

#include "kit/Base/Base_Array2D.h"
#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// B-spline curves and surfaces from the values a file gives, checked before
// OpenCASCADE sees them: the degree (1 to 25), finite poles, as many
// positive finite weights as poles (or none: a non-rational curve), at least
// two knots in increasing order, and multiplicities from 1 to the degree (to
// degree + 1 at the two ends) whose sum is poles + degree + 1 (a clamped or
// open curve) or, with the first multiplicity equal to the last, whose sum
// less the last is the number of poles (a periodic curve). With a tolerance
// of 0 or more, two knots closer than it are refused too; -1 checks only
// their order. Bad values give a null handle, with the reason in the error
// text when one is given; nothing throws.
class FERROX_EXPORT Algo_MakeBSplineHelper {
public:
  static Handle(Geom_BSplineCurve) MakeBSpline(int degree, std::span<const gp_Pnt> poles, std::span<const double> weights,
                                               std::span<const double> knots, std::span<const int> multiplicities,
                                               double tolerance, Base_UTF16String* error = nullptr);
  static Handle(Geom2d_BSplineCurve) MakeBSpline(int degree, std::span<const gp_Pnt2d> poles,
                                                 std::span<const double> weights, std::span<const double> knots,
                                                 std::span<const int> multiplicities, double tolerance,
                                                 Base_UTF16String* error = nullptr);
  // Poles and weights by (U index, V index). An empty weight array: none.
  static Handle(Geom_BSplineSurface) MakeBSplineSurface(int uDegree, int vDegree, const Base_Array2D<gp_Pnt>& poles,
                                                        const Base_Array2D<double>& weights,
                                                        std::span<const double> uKnots, std::span<const double> vKnots,
                                                        std::span<const int> uMultiplicities,
                                                        std::span<const int> vMultiplicities, double tolerance,
                                                        Base_UTF16String* error = nullptr);
};

}  // namespace ferrox
