#pragma once

// A plain 2-D point of two coordinates x, y; the element of the 2-D point
// container.

namespace OXM::Math {

template <typename T>
struct Point2T {
  T x = T(0);
  T y = T(0);
  friend bool operator==(const Point2T& a, const Point2T& b) { return a.x == b.x && a.y == b.y; }
};

using Point2d = Point2T<double>;

}  // namespace OXM::Math
