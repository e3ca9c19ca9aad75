#pragma once

#include <Geom_BSplineCurve.hxx>

#include <cstddef>

#include "kit/ModelData/ModelData_Curve.h"

namespace ferrox {

// A B-spline curve of space, over Geom_BSplineCurve.
class FERROX_EXPORT ModelData_BSplineCurve : public ModelData_Curve {
public:
  ModelData_BSplineCurve() = default;
  // Takes the handle as it is (an empty handle gives an empty curve).
  explicit ModelData_BSplineCurve(const Handle(Geom_BSplineCurve)& curve) noexcept : ModelData_Curve(curve) {}
  // A non-rational curve, checked as Algo_MakeBSplineHelper checks (the
  // knot vector must be periodic when periodic is true, and not otherwise);
  // bad values are refused with a Base_Exception giving the reason.
  ModelData_BSplineCurve(const ModelData_Point* poles, std::size_t poleCount, const double* knots,
                         std::size_t knotCount, const int* multiplicities, int degree, bool periodic);
  explicit ModelData_BSplineCurve(const ModelData_Curve& curve) noexcept;

  Handle(Geom_BSplineCurve) BSplineCurve() const noexcept { return Handle(Geom_BSplineCurve)::DownCast(myCurve); }
};

}  // namespace ferrox
