#pragma once

#include <gp_Pnt2d.hxx>

#include "kit/ModelData/ModelData_Transformation2d.h"
#include "kit/ModelData/ModelData_XY.h"

namespace ferrox {

// A point of the plane (a curve's or a surface's parameter plane), over gp_Pnt2d.
class ModelData_Point2d {
public:
  ModelData_Point2d() = default;
  ModelData_Point2d(double x, double y) : myPoint(x, y) {}
  explicit ModelData_Point2d(const gp_Pnt2d& point) : myPoint(point) {}
  explicit ModelData_Point2d(const ModelData_XY& xy) : myPoint(xy.XY()) {}

  double X() const noexcept { return myPoint.X(); }
  double Y() const noexcept { return myPoint.Y(); }
  const gp_Pnt2d& Point() const noexcept { return myPoint; }

  ModelData_Point2d& Transform(const ModelData_Transformation2d& transformation) noexcept {
    myPoint.SetXY(transformation.Transformed(myPoint.XY()));
    return *this;
  }

private:
  gp_Pnt2d myPoint;
};

}  // namespace ferrox
