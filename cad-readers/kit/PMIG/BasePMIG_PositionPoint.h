#pragma once

#include "kit/ModelData/ModelData_Point2d.h"
#include "kit/PMIG/BasePMIG_Position.h"

namespace ferrox {

// A point of a drawing plane with the position of a box that goes there.
struct BasePMIG_PositionPoint {
  BasePMIG_PositionPoint() = default;
  BasePMIG_PositionPoint(const ModelData_Point2d& point, BasePMIG_Position position) noexcept
      : point(point), position(position) {}

  ModelData_Point2d point;
  BasePMIG_Position position = BasePMIG_Center;
};

}  // namespace ferrox
