#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kit/ModelData/ModelData_Point2d.h"

namespace ferrox {

// An axis-aligned box of the plane; empty until a point is added, with its
// limits then at -/+DBL_MAX the wrong way round (xmin DBL_MAX, xmax
// -DBL_MAX). A point with a NaN coordinate makes every limit NaN, so that a
// box over such a point is never taken for a finite one.
class ModelData_Box2d {
public:
  ModelData_Box2d() = default;
  ModelData_Box2d(const ModelData_Point2d& minCorner, const ModelData_Point2d& maxCorner) {
    Add(minCorner);
    Add(maxCorner);
  }

  bool IsEmpty() const noexcept { return myXMin > myXMax; }
  // Empty, or a limit that is not a finite number below DBL_MAX.
  bool IsInfinite() const noexcept {
    return !(std::fabs(myXMin) < DBL_MAX && std::fabs(myYMin) < DBL_MAX && std::fabs(myXMax) < DBL_MAX &&
             std::fabs(myYMax) < DBL_MAX) ||
           IsEmpty();
  }
  double XMin() const noexcept { return myXMin; }
  double YMin() const noexcept { return myYMin; }
  double XMax() const noexcept { return myXMax; }
  double YMax() const noexcept { return myYMax; }
  ModelData_Point2d MinCorner() const noexcept { return ModelData_Point2d(myXMin, myYMin); }
  ModelData_Point2d MaxCorner() const noexcept { return ModelData_Point2d(myXMax, myYMax); }

  void Add(const ModelData_Point2d& point) noexcept {
    if (std::isnan(point.X()) || std::isnan(point.Y()) || std::isnan(myXMin)) {
      myXMin = myYMin = myXMax = myYMax = NAN;
      return;
    }
    myXMin = std::min(myXMin, point.X()), myXMax = std::max(myXMax, point.X());
    myYMin = std::min(myYMin, point.Y()), myYMax = std::max(myYMax, point.Y());
  }
  void Add(const ModelData_Box2d& box) noexcept {
    if (std::isnan(box.myXMin)) {
      Add(ModelData_Point2d(NAN, NAN));
    } else if (!box.IsEmpty()) {
      Add(box.MinCorner());
      Add(box.MaxCorner());
    }
  }
  bool Contains(const ModelData_Point2d& point, double tolerance = 0.0) const noexcept {
    return point.X() >= myXMin - tolerance && point.X() <= myXMax + tolerance && point.Y() >= myYMin - tolerance &&
           point.Y() <= myYMax + tolerance;
  }

private:
  double myXMin = DBL_MAX, myYMin = DBL_MAX, myXMax = -DBL_MAX, myYMax = -DBL_MAX;
};

}  // namespace ferrox
