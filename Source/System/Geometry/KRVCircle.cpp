/*
 * Stores circle and ellipse parameters in one coordinate vector each and adds comparison, text
 * streaming and conversion from a conic. For a circle, the norm, normalizing and ordering treat
 * the centre as a vector from the origin and ignore the radius, while equality compares every
 * value.
 */
#include "Geometry/KRVCircle.h"

#include <cmath>
#include <istream>
#include <ostream>

namespace KRV {
namespace {

constexpr double kTiny = static_cast<double>(1e-15f);
// Rounded to float before widening, so angles turned by it are off by about 4e-8.
constexpr double kQuarterTurn = static_cast<double>(1.57079632679489661923f);

}  // namespace

Circle::Circle() : Primitive(1, 3) { kind = KIND_CIRCLE; }

Circle::Circle(double x, double y, double radius) : Circle() { coordinates[0] = {x, y, radius}; }

Circle::Circle(const Circle& other) : Circle() { Primitive::operator=(other); }

void Circle::read(XMLSupport& xml) {
  Primitive::read(xml);
  keepLayout(1, {0.0, 0.0, 0.0});
}

Circle& Circle::operator=(const Circle& other) {
  Primitive::operator=(other);
  return *this;
}

Circle::~Circle() = default;

bool Circle::operator==(const Circle& other) const {
  if (coordinates.size() != other.coordinates.size()) return false;
  for (std::size_t i = 0; i < coordinates.size(); ++i) {
    if (other.coordinates[i].size() < coordinates[i].size()) return false;
    for (std::size_t j = 0; j < coordinates[i].size(); ++j)
      if (!(coordinates[i][j] == other.coordinates[i][j])) return false;
  }
  return true;
}

double Circle::norm() const { return std::sqrt(squaredNorm()); }
double Circle::squaredNorm() const { return getX() * getX() + getY() * getY(); }

void Circle::normalize() {
  const double n = norm();
  // A centre practically at the origin has no direction, so it becomes (1, 0) instead of being
  // divided by almost zero.
  if (n < kTiny) {
    setX(1.0);
    setY(0.0);
    return;
  }
  setX(getX() / n);
  setY(getY() / n);
}

double Circle::distance(const Circle& other) const { return std::hypot(getX() - other.getX(), getY() - other.getY()); }

bool Circle::operator<(const Circle& other) const {
  // The cross product's sign decides first: (1, 0) < (0, 1) since c = 1. When c is 0, the shorter
  // vector is less.
  const double c = getX() * other.getY() - getY() * other.getX();
  if (c > 0) return true;
  if (!(c == 0)) return false;
  return other.squaredNorm() > squaredNorm();
}

std::ostream& operator<<(std::ostream& out, const Circle& c) {
  return out << "(" << c.getX() << "," << c.getY() << "," << c.getRadius() << ")";
}

std::istream& operator>>(std::istream& in, Circle& c) {
  double x = 0, y = 0, radius = 0;
  // Each ignore drops one character without checking it. A failed parse still overwrites c, with 0
  // for the values not reached, so callers must test the stream.
  in.ignore(1);
  in >> x;
  in.ignore(1);
  in >> y;
  in.ignore(1);
  in >> radius;
  in.ignore(1);
  c = Circle(x, y, radius);
  return in;
}

Ellipse::Ellipse() : Primitive(1, 5) { kind = KIND_ELLIPSE; }

void Ellipse::read(XMLSupport& xml) {
  Primitive::read(xml);
  keepLayout(1, {0.0, 0.0, 0.0, 0.0, 0.0});
}

Ellipse::Ellipse(double centerX, double centerY, double axisA, double axisB, double angle) : Ellipse() {
  coordinates[0] = {centerX, centerY, axisA, axisB, angle};
}

Ellipse::Ellipse(const Ellipse& other) : Ellipse() { Primitive::operator=(other); }

Ellipse& Ellipse::operator=(const Ellipse& other) {
  Primitive::operator=(other);
  return *this;
}

Ellipse::~Ellipse() = default;

void Ellipse::setFromConic(double A, double B, double C, double D, double E, double F) {
  if (coordinates.empty()) coordinates.emplace_back();
  Coordinates& v = coordinates[0];
  v.assign(5, 0.0);
  const double det = 4.0 * A * C - B * B;
  // The zeros assigned above are the failure result. Callers must pass an ellipse (det > 0), as
  // fitEllipse ensures with its own test.
  if (std::fabs(det) < kTiny) return;
  double angle = std::atan2(B, A - C) / 2.0;
  const double x0 = (-2.0 * C / det) * D + (B / det) * E;
  const double y0 = (B / det) * D + (-2.0 * A / det) * E;
  // Scales the conic so that its quadratic part equals 1 on the curve, measured from the centre.
  const double k = 1.0 / (C * y0 * y0 + B * x0 * y0 + A * x0 * x0 - F);
  const double s = std::sin(angle), c = std::cos(angle);
  double r0 = 1.0 / std::sqrt(k * (A * s * s - B * s * c + C * c * c));
  double r1 = 1.0 / std::sqrt(k * (A * c * c + B * s * c + C * s * s));
  double first = r1, second = r0;
  // For x² + 4y² = 4 the angle starts at π/2 with r0 = 2 and r1 = 1; the swap puts 2 first and
  // turns the angle back to about 0.
  if (r0 > r1) {
    first = r0;
    second = r1;
    angle = angle >= 0 ? angle - kQuarterTurn : angle + kQuarterTurn;
  }
  v = {x0, -y0, first, second, angle};
}

}  // namespace KRV
