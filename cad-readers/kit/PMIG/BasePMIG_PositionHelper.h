#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Box2d.h"
#include "kit/PMIG/BasePMIG_PositionPoint.h"

namespace ferrox {

class FERROX_EXPORT BasePMIG_PositionHelper {
public:
  // The point of the box at the position; a position outside 0 to 8 gives
  // the centre.
  static ModelData_Point2d Apply(const ModelData_Box2d& box, BasePMIG_Position position) noexcept;
  // The centre of the square of side size whose position lies at the point.
  static ModelData_Point2d ComputeCenterOfSquareBox(const BasePMIG_PositionPoint& point, double size) noexcept;
};

}  // namespace ferrox
