#pragma once

#include <Geom2d_BSplineCurve.hxx>

#include <cstddef>

#include "kit/ModelData/ModelData_Curve2d.h"

namespace ferrox {

// A B-spline curve of the plane, over Geom2d_BSplineCurve.
class FERROX_EXPORT ModelData_BSplineCurve2d : public ModelData_Curve2d {
public:
  ModelData_BSplineCurve2d() = default;
  explicit ModelData_BSplineCurve2d(const Handle(Geom2d_BSplineCurve)& curve) noexcept : ModelData_Curve2d(curve) {}
  // A non-rational curve, checked as Algo_MakeBSplineHelper checks; bad
  // values are refused with a Base_Exception giving the reason.
  ModelData_BSplineCurve2d(const ModelData_Point2d* poles, std::size_t poleCount, const double* knots,
                           std::size_t knotCount, const int* multiplicities, int degree, bool periodic);
  explicit ModelData_BSplineCurve2d(const ModelData_Curve2d& curve) noexcept;

  Handle(Geom2d_BSplineCurve) BSplineCurve() const noexcept { return Handle(Geom2d_BSplineCurve)::DownCast(myCurve); }
};

}  // namespace ferrox
