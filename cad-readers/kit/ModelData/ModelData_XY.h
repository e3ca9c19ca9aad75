#pragma once

#include <gp_XY.hxx>

namespace ferrox {

// A pair of plane coordinates, over gp_XY.
class ModelData_XY {
public:
  ModelData_XY() = default;
  ModelData_XY(double x, double y) : myXY(x, y) {}
  explicit ModelData_XY(const gp_XY& xy) : myXY(xy) {}

  double X() const noexcept { return myXY.X(); }
  double Y() const noexcept { return myXY.Y(); }
  const gp_XY& XY() const noexcept { return myXY; }

private:
  gp_XY myXY;
};

}  // namespace ferrox
