#pragma once

#include "kit/ModelData/ModelData_Curve2dImpl.h"

namespace ferrox {

// A curve of the plane (a p-curve in a surface's parameter plane): a thin
// handle over an OpenCASCADE 2D curve; copies share it. Type() codes as
// ModelData_Curve's: 0 undefined (also an empty curve), 1 circle, 2 ellipse,
// 3 hyperbola, 4 parabola, 5 B-spline, 6 line, 7 offset, 8 trimmed, 9 Bezier.
class FERROX_EXPORT ModelData_Curve2d : public ModelData_Curve2dImpl {
public:
  ModelData_Curve2d() = default;
  explicit ModelData_Curve2d(const Handle(Geom2d_Curve)& curve) noexcept : ModelData_Curve2dImpl(curve) {}

  int Type() const noexcept;
  // A reversed copy: the same points in the opposite order, the parameter
  // t of this curve at UMin + UMax - t of the copy (OpenCASCADE's Reversed).
  ModelData_Curve2d Reversed() const;

  bool operator==(const ModelData_Curve2d& other) const noexcept { return myCurve == other.myCurve; }

  static int TypeOf(const Handle(Geom2d_Curve)& curve) noexcept;
};

}  // namespace ferrox
