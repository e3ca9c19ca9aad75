#pragma once

#include <Geom_Curve.hxx>

#include "kit/Algo/AlgoBlend_PointDataVec.h"
#include "kit/Base/Base_Export.h"

namespace ferrox {

// Curves through sampled points.
class FERROX_EXPORT AlgoGeom_ProceduralGeometryHelper {
public:
  // The cubic B-spline through the samples' points at their parameters,
  // with their tangents as the derivatives there (a zero tangent is left
  // free), by GeomAPI_Interpolate; the first count samples, or all for -1.
  // Fewer than two samples, parameters not increasing, or non-finite
  // values give a null handle (nothing throws).
  static Handle(Geom_Curve) ComputeCurve3d(const AlgoBlend_PointDataVec& samples, int count);
};

}  // namespace ferrox
