#pragma once

#include <gp_Pnt.hxx>
#include <gp_XYZ.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Transformation.h"

namespace ferrox {

// A point in the model's space, over gp_Pnt.
class FERROX_EXPORT ModelData_Point {
public:
  ModelData_Point() = default;
  ModelData_Point(double x, double y, double z) noexcept : myPoint(x, y, z) {}
  explicit ModelData_Point(const gp_Pnt& point) noexcept : myPoint(point) {}
  explicit ModelData_Point(const gp_XYZ& coordinates) noexcept : myPoint(coordinates) {}

  double X() const noexcept { return myPoint.X(); }
  double Y() const noexcept { return myPoint.Y(); }
  double Z() const noexcept { return myPoint.Z(); }
  const gp_Pnt& Pnt() const noexcept { return myPoint; }
  const gp_XYZ& XYZ() const noexcept { return myPoint.XYZ(); }

  // Moves the point by the transformation, in place.
  ModelData_Point& Transform(const ModelData_Transformation& transformation) noexcept {
    myPoint.Transform(transformation.Trsf());
    return *this;
  }
  ModelData_Point Transformed(const ModelData_Transformation& transformation) const noexcept {
    return ModelData_Point(myPoint.Transformed(transformation.Trsf()));
  }

private:
  gp_Pnt myPoint;
};

}  // namespace ferrox
