#pragma once

// Parameter primitives: a circle (centre x, centre y, radius) and an ellipse
// (centre x, centre y, first and second semi-axis, angle of the first axis).

#include <iosfwd>

#include "Geometry/KRVPrimitive.h"

namespace KRV {

class KW_EXPORT Circle : public Primitive {
 public:
  Circle();
  Circle(double x, double y, double radius);
  Circle(const Circle& other);
  Circle& operator=(const Circle& other);
  ~Circle() override;
  /// Primitive's XML form; a file with fewer or shorter "point" children
  /// still leaves the fixed layout the accessors rely on.
  void read(XMLSupport& xml) override;

  double getX() const { return coordinates[0][0]; }
  double getY() const { return coordinates[0][1]; }
  double getRadius() const { return coordinates[0][2]; }
  void setX(double v) { coordinates[0][0] = v; }
  void setY(double v) { coordinates[0][1] = v; }
  void setRadius(double v) { coordinates[0][2] = v; }
  void reset() { coordinates[0] = {0.0, 0.0, 0.0}; }

  bool operator==(const Circle& other) const;
  double norm() const;
  double squaredNorm() const;
  void normalize();
  double distance(const Circle& other) const;
  bool operator<(const Circle& other) const;
  static std::string typeName() { return "Circle"; }
};

KW_EXPORT std::ostream& operator<<(std::ostream& out, const Circle& c);
KW_EXPORT std::istream& operator>>(std::istream& in, Circle& c);

class KW_EXPORT Ellipse : public Primitive {
 public:
  Ellipse();
  Ellipse(double centerX, double centerY, double axisA, double axisB, double angle);
  Ellipse(const Ellipse& other);
  Ellipse& operator=(const Ellipse& other);
  ~Ellipse() override;
  /// Primitive's XML form; a file with fewer or shorter "point" children
  /// still leaves the fixed layout the accessors rely on.
  void read(XMLSupport& xml) override;

  double getCenterX() const { return coordinates[0][0]; }
  double getCenterY() const { return coordinates[0][1]; }
  double getAxisA() const { return coordinates[0][2]; }
  double getAxisB() const { return coordinates[0][3]; }
  double getAngle() const { return coordinates[0][4]; }

  /// From the conic A·x² + B·x·y + C·y² + D·x + E·y + F = 0 whose y axis
  /// points the other way; the first semi-axis is the larger one.
  void setFromConic(double A, double B, double C, double D, double E, double F);
  static std::string typeName() { return "Ellipse"; }
};

}  // namespace KRV
