#pragma once

#include "kit/ModelData/ModelData_Curve.h"
#include "kit/ModelData/ModelData_Direction.h"

namespace ferrox {

// A line of space (origin + t direction), over Geom_Line.
class FERROX_EXPORT ModelData_Line : public ModelData_Curve {
public:
  ModelData_Line() = default;
  ModelData_Line(const ModelData_Point& origin, const ModelData_Direction& direction);
  // The curve when it is a line, else empty.
  explicit ModelData_Line(const ModelData_Curve& curve) noexcept;

  ModelData_Point Origin() const;
  ModelData_Direction Direction() const;
};

}  // namespace ferrox
