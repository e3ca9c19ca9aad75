/*
 * Wraps a gp_Vec by value and hands out its coordinates, its length and the vector itself, with no
 * way to change it after construction.
 */
#pragma once

#include <gp_Vec.hxx>

namespace ferrox {

// A vector of space, over gp_Vec.
class ModelData_Vector {
public:
  ModelData_Vector() = default;
  ModelData_Vector(double x, double y, double z) : myVector(x, y, z) {}
  explicit ModelData_Vector(const gp_Vec& vector) : myVector(vector) {}

  double X() const noexcept { return myVector.X(); }
  double Y() const noexcept { return myVector.Y(); }
  double Z() const noexcept { return myVector.Z(); }
  double Length() const noexcept { return myVector.Magnitude(); }
  const gp_Vec& Vec() const noexcept { return myVector; }

private:
  // A default-constructed vector is the zero vector, of length 0.
  gp_Vec myVector{0.0, 0.0, 0.0};
};

}  // namespace ferrox
