/*
 * Guards the way into Geom2d_TrimmedCurve: the bounds and the basis are checked first, and the
 * curve handle is set only once every check has passed. The way back, to the basis, needs a curve
 * that is not null.
 */
#include "kit/ModelData/ModelData_TrimmedCurve2d.h"

#include <Geom2d_TrimmedCurve.hxx>
#include <Precision.hxx>

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_TrimmedCurve2d::ModelData_TrimmedCurve2d(const ModelData_Curve2d& basis, double first, double last) {
  if (basis.IsNull()) ModelData_GeometryCheck::Fail("trimmed 2D curve of an empty curve");
  ModelData_GeometryCheck::Finite(first, "trim bound");
  ModelData_GeometryCheck::Finite(last, "trim bound");
  if (!(first < last)) ModelData_GeometryCheck::Fail("trimmed 2D curve with first bound not below the last");
  const Handle(Geom2d_Curve)& curve = basis.Curve();
  // A periodic basis skips the range test, as its parameters go on past one period: 6 to 7 on a
  // circle runs across 2 pi. The final false at construction keeps such bounds as given.
  if (!curve->IsPeriodic() && (first < curve->FirstParameter() - Precision::PConfusion() ||
                               last > curve->LastParameter() + Precision::PConfusion())) {
    ModelData_GeometryCheck::Fail("trimmed 2D curve with bounds outside its basis curve");
  }
  myCurve = ModelData_GeometryCheck::Guard("trimmed 2D curve", [&] {
    return Handle(Geom2d_Curve)(new Geom2d_TrimmedCurve(curve, first, last, true, false));
  });
}

ModelData_TrimmedCurve2d::ModelData_TrimmedCurve2d(const ModelData_Curve2d& curve) noexcept {
  // A curve of another type leaves this object as default-constructed, without failing.
  if (curve.Type() == 8) myCurve = curve.Curve();
}

ModelData_Curve2d ModelData_TrimmedCurve2d::BasisCurve() const {
  if (IsNull()) ModelData_GeometryCheck::Fail("empty trimmed 2D curve");
  return ModelData_Curve2d(Handle(Geom2d_TrimmedCurve)::DownCast(myCurve)->BasisCurve());
}

}  // namespace ferrox
