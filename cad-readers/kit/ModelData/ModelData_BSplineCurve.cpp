/*
 * Makes a B-spline curve of space from raw arrays, or takes one out of a general curve. The handle
 * is stored only after the last check, so a refused input throws before myCurve is set.
 */
#include "kit/ModelData/ModelData_BSplineCurve.h"

#include <vector>

#include "kit/Algo/Algo_MakeBSplineHelper.h"
#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_BSplineCurve::ModelData_BSplineCurve(const ModelData_Point* poles, std::size_t poleCount,
                                               const double* knots, std::size_t knotCount,
                                               const int* multiplicities, int degree, bool periodic) {
  std::vector<gp_Pnt> points;
  points.reserve(poleCount);
  for (std::size_t i = 0; i < poleCount; ++i) points.push_back(poles[i].Point());
  Base_UTF16String error;
  // Both spans have knotCount entries, so 3 knots need 3 readable multiplicities.
  Handle(Geom_BSplineCurve) curve = Algo_MakeBSplineHelper::MakeBSpline(
      degree, points, {}, std::span<const double>(knots, knotCount),
      std::span<const int>(multiplicities, knotCount), -1.0, &error);
  if (curve.IsNull()) {
    throw Base_Exception(Base_UTF16String("B-spline curve refused: ") + error);
  }
  // The flag does not steer the construction: it is compared with the periodicity the built curve
  // reports.
  if (curve->IsPeriodic() != periodic) {
    ModelData_GeometryCheck::Fail(periodic ? "B-spline curve refused: the knot vector is not periodic"
                                           : "B-spline curve refused: the knot vector is periodic");
  }
  myCurve = curve;
}

ModelData_BSplineCurve::ModelData_BSplineCurve(const ModelData_Curve& curve) noexcept {
  // Code 5 is TypeOf's B-spline; other kinds leave the handle null.
  if (curve.Type() == 5) myCurve = curve.Curve();
}

}  // namespace ferrox
