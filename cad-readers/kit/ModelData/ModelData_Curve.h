#pragma once

#include <Geom_Curve.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Point.h"

namespace ferrox {

// A curve of space: a thin handle over an OpenCASCADE curve; copies share it.
// Type() codes: 0 undefined (also an empty curve), 1 circle, 2 ellipse,
// 3 hyperbola, 4 parabola, 5 B-spline, 6 line, 7 offset, 8 trimmed,
// 9 Bezier. The derived classes build their kind and take a curve of their
// kind from a base curve (empty otherwise).
class FERROX_EXPORT ModelData_Curve {
public:
  ModelData_Curve() = default;
  explicit ModelData_Curve(const Handle(Geom_Curve)& curve) noexcept : myCurve(curve) {}

  bool IsNull() const noexcept { return myCurve.IsNull(); }
  int Type() const noexcept;
  const Handle(Geom_Curve)& Curve() const noexcept { return myCurve; }

  // Throw Base_Exception on an empty curve or a parameter OpenCASCADE refuses.
  ModelData_Point Value(double parameter) const;
  double UMin() const;
  double UMax() const;

  bool operator==(const ModelData_Curve& other) const noexcept { return myCurve == other.myCurve; }

  static int TypeOf(const Handle(Geom_Curve)& curve) noexcept;

protected:
  Handle(Geom_Curve) myCurve;
};

}  // namespace ferrox
