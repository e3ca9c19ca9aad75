#pragma once

#include <gp_Vec2d.hxx>

#include <cmath>

namespace ferrox {

// A vector of the plane.
template <class T>
class ModelData_BaseVector2d {
public:
  ModelData_BaseVector2d() = default;
  ModelData_BaseVector2d(T x, T y) noexcept : myX(x), myY(y) {}

  T X() const noexcept { return myX; }
  T Y() const noexcept { return myY; }
  T Length() const noexcept { return std::hypot(myX, myY); }
  gp_Vec2d Vec() const noexcept { return gp_Vec2d(myX, myY); }

  // Turns the vector by the angle (radians, counter-clockwise).
  ModelData_BaseVector2d& Rotate(T angle) noexcept {
    const T c = std::cos(angle), s = std::sin(angle);
    const T x = c * myX - s * myY;
    myY = s * myX + c * myY;
    myX = x;
    return *this;
  }

private:
  T myX = 0, myY = 0;
};

}  // namespace ferrox
