/*
 * Gives the model's points a small value type around gp_Pnt, with read access to the coordinates
 * and a transformation in place.
 */
#pragma once

#include <gp_Pnt.hxx>

#include "kit/ModelData/ModelData_Transformation.h"

namespace ferrox {

// A point of the model, over gp_Pnt.
class ModelData_Point {
public:
  ModelData_Point() = default;
  ModelData_Point(double x, double y, double z) : myPoint(x, y, z) {}
  explicit ModelData_Point(const gp_Pnt& point) : myPoint(point) {}

  double X() const noexcept { return myPoint.X(); }
  double Y() const noexcept { return myPoint.Y(); }
  double Z() const noexcept { return myPoint.Z(); }
  const gp_Pnt& Point() const noexcept { return myPoint; }

  // Changes this point and returns it for chaining; copy the point first if the old position is
  // still needed.
  ModelData_Point& Transform(const ModelData_Transformation& transformation) {
    myPoint.Transform(transformation.Trsf());
    return *this;
  }

private:
  gp_Pnt myPoint;
};

}  // namespace ferrox
