#pragma once

#include "kit/ModelData/ModelData_Curve.h"
#include "kit/ModelData/ModelData_Direction.h"

namespace ferrox {

// A curve at a distance from a basis curve, in the plane normal to the
// direction, over Geom_OffsetCurve. An empty basis, a non-finite distance
// or a zero direction is refused with a Base_Exception.
class FERROX_EXPORT ModelData_OffsetCurve : public ModelData_Curve {
public:
  ModelData_OffsetCurve() = default;
  ModelData_OffsetCurve(const ModelData_Curve& basis, double distance, const ModelData_Direction& direction);
  explicit ModelData_OffsetCurve(const ModelData_Curve& curve) noexcept;

  double Offset() const;
  ModelData_Curve BasisCurve() const;
};

}  // namespace ferrox
