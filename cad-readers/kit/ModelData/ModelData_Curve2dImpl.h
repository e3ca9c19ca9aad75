#pragma once

#include <Geom2d_Curve.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Point2d.h"

namespace ferrox {

// What every curve of the plane holds: the OpenCASCADE curve, shared by
// copies, and its evaluation.
class FERROX_EXPORT ModelData_Curve2dImpl {
public:
  ModelData_Curve2dImpl() = default;
  explicit ModelData_Curve2dImpl(const Handle(Geom2d_Curve)& curve) noexcept : myCurve(curve) {}

  bool IsNull() const noexcept { return myCurve.IsNull(); }
  const Handle(Geom2d_Curve)& Curve() const noexcept { return myCurve; }

  // Throw Base_Exception on an empty curve or a parameter OpenCASCADE refuses.
  ModelData_Point2d Value(double parameter) const;
  double UMin() const;
  double UMax() const;

protected:
  Handle(Geom2d_Curve) myCurve;
};

}  // namespace ferrox
