#pragma once

#include <gp_Dir.hxx>
#include <gp_XYZ.hxx>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// A direction of space: the coordinates are divided by their length when it
// exceeds the smallest normal number and kept as they are otherwise, so a
// zero direction stays zero; Dir(), and every placement built on it, refuse
// such a direction with a Base_Exception.
class FERROX_EXPORT ModelData_Direction {
public:
  ModelData_Direction() noexcept : myXYZ(0.0, 0.0, 1.0) {}
  ModelData_Direction(double x, double y, double z) noexcept;
  explicit ModelData_Direction(const gp_Dir& direction) noexcept : myXYZ(direction.XYZ()) {}

  double X() const noexcept { return myXYZ.X(); }
  double Y() const noexcept { return myXYZ.Y(); }
  double Z() const noexcept { return myXYZ.Z(); }
  const gp_XYZ& XYZ() const noexcept { return myXYZ; }

  gp_Dir Dir() const;

private:
  gp_XYZ myXYZ;
};

}  // namespace ferrox
