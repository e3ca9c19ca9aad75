#pragma once

#include <algorithm>
#include <limits>

#include "kit/ModelData/ModelData_Point2d.h"

namespace ferrox {

// An axis-aligned box of the plane; empty until a point is added.
class ModelData_Box2d {
public:
  ModelData_Box2d() = default;
  ModelData_Box2d(const ModelData_Point2d& minCorner, const ModelData_Point2d& maxCorner) {
    Add(minCorner);
    Add(maxCorner);
  }

  bool IsEmpty() const noexcept { return myXMin > myXMax; }
  ModelData_Point2d MinCorner() const noexcept { return ModelData_Point2d(myXMin, myYMin); }
  ModelData_Point2d MaxCorner() const noexcept { return ModelData_Point2d(myXMax, myYMax); }

  void Add(const ModelData_Point2d& point) noexcept {
    myXMin = std::min(myXMin, point.X()), myXMax = std::max(myXMax, point.X());
    myYMin = std::min(myYMin, point.Y()), myYMax = std::max(myYMax, point.Y());
  }
  bool Contains(const ModelData_Point2d& point, double tolerance = 0.0) const noexcept {
    return point.X() >= myXMin - tolerance && point.X() <= myXMax + tolerance && point.Y() >= myYMin - tolerance &&
           point.Y() <= myYMax + tolerance;
  }

private:
  static constexpr double Infinite = std::numeric_limits<double>::infinity();
  double myXMin = Infinite, myYMin = Infinite, myXMax = -Infinite, myYMax = -Infinite;
};

}  // namespace ferrox
