/*
 * Works on a copy, so the caller's curve keeps its shape, and answers an Open CASCADE exception
 * with a null handle.
 */
#include "kit/Algo/AlgoContinuity_GeomUpgrader.h"

#include <GeomConvert.hxx>
#include <Standard_Failure.hxx>

namespace ferrox {

Handle(Geom_BSplineCurve) AlgoContinuity_GeomUpgrader::UpgradeToG1(const Handle(Geom_BSplineCurve)& curve,
                                                                  double tolerance, double,
                                                                  double angularTolerance) {
  if (curve.IsNull()) return nullptr;
  try {
    Handle(Geom_BSplineCurve) copy = Handle(Geom_BSplineCurve)::DownCast(curve->Copy());
    // The conversion takes the handle by reference and may put another curve in it, so the result
    // is judged afterwards.
    GeomConvert::C0BSplineToC1BSplineCurve(copy, tolerance, angularTolerance);
    if (copy.IsNull() || copy->Continuity() == GeomAbs_C0) return nullptr;
    return copy;
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

}  // namespace ferrox
