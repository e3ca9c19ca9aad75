/*
 * Checks the samples one by one while copying them into Open CASCADE's arrays, which count from 1,
 * and then interpolates. The first bad sample ends the work with a null handle, before the
 * interpolation has started.
 */
#include "kit/Algo/AlgoGeom_ProceduralGeometryHelper.h"

#include <GeomAPI_Interpolate.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_HArray1OfBoolean.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfVec.hxx>
#include <TColgp_HArray1OfPnt.hxx>

#include <cmath>

namespace ferrox {

namespace {
bool FiniteXYZ(const gp_XYZ& xyz) {
  return std::isfinite(xyz.X()) && std::isfinite(xyz.Y()) && std::isfinite(xyz.Z());
}
}  // namespace

Handle(Geom_Curve) AlgoGeom_ProceduralGeometryHelper::ComputeCurve3d(const AlgoBlend_PointDataVec& samples,
                                                                     int count) {
  // A negative count means all samples, and one beyond the end is cut: 10 for 4 samples gives 4.
  const std::size_t n = count < 0 ? samples.size() : std::min<std::size_t>(samples.size(), count);
  if (n < 2) return nullptr;
  const int size = static_cast<int>(n);
  Handle(TColgp_HArray1OfPnt) points = new TColgp_HArray1OfPnt(1, size);
  Handle(TColStd_HArray1OfReal) parameters = new TColStd_HArray1OfReal(1, size);
  TColgp_Array1OfVec tangents(1, size);
  Handle(TColStd_HArray1OfBoolean) flags = new TColStd_HArray1OfBoolean(1, size);
  bool anyTangent = false;
  for (int i = 0; i < size; ++i) {
    const AlgoBlend_PointData& sample = samples[i];
    if (!std::isfinite(sample.Parameter()) || !FiniteXYZ(sample.Point().XYZ()) || !FiniteXYZ(sample.Tangent().XYZ())) {
      return nullptr;
    }
    // Equal parameters are refused too, since the interpolation needs strictly rising ones.
    if (i > 0 && !(sample.Parameter() > samples[i - 1].Parameter())) {
      return nullptr;
    }
    points->SetValue(i + 1, sample.Point());
    parameters->SetValue(i + 1, sample.Parameter());
    const bool hasTangent = sample.Tangent().Magnitude() > gp::Resolution();
    // The unit vector only fills the slot; the false flag keeps it from shaping the curve.
    tangents.SetValue(i + 1, hasTangent ? sample.Tangent() : gp_Vec(1, 0, 0));
    flags->SetValue(i + 1, hasTangent);
    anyTangent = anyTangent || hasTangent;
  }
  try {
    GeomAPI_Interpolate interpolation(points, parameters, false, 0.0);
    if (anyTangent) {
      // The last argument turns scaling off, so the tangents' lengths count as derivatives.
      interpolation.Load(tangents, flags, false);
    }
    interpolation.Perform();
    return interpolation.IsDone() ? Handle(Geom_Curve)(interpolation.Curve()) : Handle(Geom_Curve)();
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

}  // namespace ferrox
