/*
 * The plane's counterpart of the B-spline curve of space: poles are converted, the helper builds
 * the curve, and only a curve of the expected periodicity is kept.
 */
#include "kit/ModelData/ModelData_BSplineCurve2d.h"

#include <vector>

#include "kit/Algo/Algo_MakeBSplineHelper.h"
#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_BSplineCurve2d::ModelData_BSplineCurve2d(const ModelData_Point2d* poles, std::size_t poleCount,
                                                   const double* knots, std::size_t knotCount,
                                                   const int* multiplicities, int degree, bool periodic) {
  std::vector<gp_Pnt2d> points;
  points.reserve(poleCount);
  // Reads exactly poleCount entries of the caller's array; the copy lets the helper work on
  // OpenCASCADE points.
  for (std::size_t i = 0; i < poleCount; ++i) points.push_back(poles[i].Point());
  Base_UTF16String error;
  Handle(Geom2d_BSplineCurve) curve = Algo_MakeBSplineHelper::MakeBSpline(
      degree, points, {}, std::span<const double>(knots, knotCount),
      std::span<const int>(multiplicities, knotCount), -1.0, &error);
  // A null handle is the helper's refusal, and error then carries the reason into the exception.
  if (curve.IsNull()) {
    throw Base_Exception(Base_UTF16String("2D B-spline curve refused: ") + error);
  }
  if (curve->IsPeriodic() != periodic) {
    ModelData_GeometryCheck::Fail(periodic ? "2D B-spline curve refused: the knot vector is not periodic"
                                           : "2D B-spline curve refused: the knot vector is periodic");
  }
  myCurve = curve;
}

ModelData_BSplineCurve2d::ModelData_BSplineCurve2d(const ModelData_Curve2d& curve) noexcept {
  // A trimmed B-spline has code 8, not 5, so it gives an empty curve here.
  if (curve.Type() == 5) myCurve = curve.Curve();
}

}  // namespace ferrox
