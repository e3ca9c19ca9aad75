#pragma once

// The drawable point primitive and, at the same time, the small homogeneous
// 3-D vector (x, y, z, w) the geometry code computes with.

#include <iosfwd>

#include "Geometry/KRVPrimitive.h"

namespace KRV {

template <typename T>
class HomgPoint2T;
template <typename T>
class HomgPoint3T;

class KW_EXPORT Point : public Primitive {
 public:
  Point();
  Point(double x, double y, double z, double w);
  explicit Point(const Coordinates& values);
  /// (x, y, z, w), divided by w when w > 1e-15 and w != 1.
  explicit Point(const HomgPoint3T<double>& p);
  /// (x, y, 1, w), divided by w when w > 1e-15 and w != 1.
  explicit Point(const HomgPoint2T<double>& p);
  Point(const Point& other);
  ~Point() override;
  /// Primitive's XML form; a file with fewer or shorter "point" children
  /// still leaves the fixed layout the accessors rely on.
  void read(XMLSupport& xml) override;

  Point& operator=(const Point& other);
  Point& operator=(const HomgPoint3T<double>& p);
  Point& operator=(const HomgPoint2T<double>& p);
  Point& operator=(const Coordinates& values);

  double getX() const { return value(0); }
  double getY() const { return value(1); }
  double getZ() const { return value(2); }
  double getW() const { return value(3); }
  void setX(double v) { at(0) = v; }
  void setY(double v) { at(1) = v; }
  void setZ(double v) { at(2) = v; }
  void setW(double v) { at(3) = v; }
  double getValue(int i) const { return value(static_cast<std::size_t>(i)); }
  double& operator[](int i) { return at(static_cast<std::size_t>(i)); }
  /// Sets the first four values to 0.
  void reset();

  Point& operator+=(const Point& o);
  Point& operator-=(const Point& o);
  Point& operator*=(double s);
  Point& operator/=(double s);

  /// sqrt(x² + y² + z²).
  double norm() const;
  /// x² + y² (planar).
  double squaredNorm() const;
  /// Divides x, y, z by norm(); a norm below 1e-15 gives (1, 0, 0). w stays.
  void normalize();

 private:
  double value(std::size_t i) const;
  double& at(std::size_t i);
};

KW_EXPORT Point operator+(const Point& a, const Point& b);
KW_EXPORT Point operator-(const Point& a, const Point& b);
/// Element-wise product with w = 1.
KW_EXPORT Point operator*(const Point& a, const Point& b);
KW_EXPORT Point cross(const Point& a, const Point& b);
KW_EXPORT double distance(const Point& a, const Point& b);
KW_EXPORT bool operator==(const Point& a, const Point& b);
/// Planar angular order about the origin; nearer first among collinear points.
KW_EXPORT bool operator<(const Point& a, const Point& b);
/// "(x,y,z,w)" with the stream's formatting.
KW_EXPORT std::ostream& operator<<(std::ostream& out, const Point& p);
KW_EXPORT std::istream& operator>>(std::istream& in, Point& p);

}  // namespace KRV
