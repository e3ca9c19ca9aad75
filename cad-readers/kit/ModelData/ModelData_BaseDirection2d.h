#pragma once

#include <cfloat>
#include <cmath>

namespace ferrox {

// A direction of the plane: the coordinates are divided by their length when
// it exceeds the smallest normal number, and kept as they are otherwise (a
// zero direction stays zero; what is built on it refuses it).
template <class T>
class ModelData_BaseDirection2d {
public:
  ModelData_BaseDirection2d() noexcept : myX(1), myY(0) {}
  ModelData_BaseDirection2d(T x, T y) noexcept : myX(x), myY(y) { Normalize(); }

  T X() const noexcept { return myX; }
  T Y() const noexcept { return myY; }

  // Turns the direction by the angle (radians, counter-clockwise).
  ModelData_BaseDirection2d& Rotate(T angle) noexcept {
    const T c = std::cos(angle), s = std::sin(angle);
    const T x = c * myX - s * myY;
    myY = s * myX + c * myY;
    myX = x;
    Normalize();
    return *this;
  }

protected:
  void Normalize() noexcept {
    const T length = std::hypot(myX, myY);
    if (length > static_cast<T>(DBL_MIN)) {
      myX /= length;
      myY /= length;
    }
  }
  T myX, myY;
};

}  // namespace ferrox
