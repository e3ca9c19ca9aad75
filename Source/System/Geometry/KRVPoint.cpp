/*
 * Stores a point as the first coordinate vector of a Primitive and builds small vector arithmetic
 * on it. Homogeneous points are divided by their weight on assignment, while plain values are kept
 * as given. The in-place operators work on the stored values including w; the free arithmetic
 * operators compute x, y and z and return a new point with w = 1. The accessors index without a
 * check, so the first vector must hold the component asked for.
 */
#include "Geometry/KRVPoint.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "Math/KRVHomgPoint.h"

namespace KRV {
namespace {

constexpr double kTiny = static_cast<double>(1e-15f);

// Divides x, y, z by w when w is a usable positive weight other than 1.
void normaliseHomogeneous(Primitive::Coordinates& v) {
  // Needs four values. A zero, tiny or negative weight leaves them as they are, while (4, 6, 2, 2)
  // becomes (2, 3, 1, 1).
  const double w = v[3];
  if (w > kTiny && w != 1.0) {
    v[0] /= w;
    v[1] /= w;
    v[2] /= w;
    v[3] = 1.0;
  }
}

}  // namespace

Point::Point() : Primitive(1, 4) {
  kind = KIND_POINT;
  coordinates[0][3] = 1.0;
}

Point::Point(double x, double y, double z, double w) : Primitive() {
  kind = KIND_POINT;
  coordinates.push_back({x, y, z, w});
}

Point::Point(const Coordinates& values) : Primitive() {
  kind = KIND_POINT;
  coordinates.push_back(values);
}

Point::Point(const HomgPoint3T<double>& p) : Point() { *this = p; }

Point::Point(const HomgPoint2T<double>& p) : Point() { *this = p; }

// The base copies the source's kind, which is KIND_TEXT when a Text is copied into a plain Point,
// so it is set again here.
Point::Point(const Point& other) : Primitive(other) { kind = KIND_POINT; }

Point::~Point() = default;

Point& Point::operator=(const Point& other) {
  Primitive::operator=(other);
  return *this;
}

Point& Point::operator=(const HomgPoint3T<double>& p) {
  if (coordinates.empty()) coordinates.emplace_back();
  coordinates[0] = {p.x(), p.y(), p.z(), p.w()};
  normaliseHomogeneous(coordinates[0]);
  return *this;
}

Point& Point::operator=(const HomgPoint2T<double>& p) {
  if (coordinates.empty()) coordinates.emplace_back();
  // The z of 1 is divided as well: x = 4, y = 6, w = 2 ends up as (2, 3, 0.5, 1).
  coordinates[0] = {p.x(), p.y(), 1.0, p.w()};
  normaliseHomogeneous(coordinates[0]);
  return *this;
}

Point& Point::operator=(const Coordinates& values) {
  if (coordinates.empty()) coordinates.emplace_back();
  coordinates[0] = values;
  return *this;
}

void Point::read(XMLSupport& xml) {
  Primitive::read(xml);
  keepLayout(1, {0.0, 0.0, 0.0, 1.0});
}

double Point::value(std::size_t i) const { return coordinates[0][i]; }
double& Point::at(std::size_t i) { return coordinates[0][i]; }

void Point::reset() {
  // This clears w too, whereas a default point has w = 1.
  for (std::size_t i = 0; i < 4 && i < coordinates[0].size(); ++i) coordinates[0][i] = 0.0;
}

Point& Point::operator+=(const Point& o) {
  Coordinates& v = coordinates[0];
  // The shorter vector sets the range, and w is summed too: adding two points with w = 1 leaves w
  // = 2 here, but 1 with the free operator+.
  for (std::size_t i = 0; i < v.size() && i < o.coordinates[0].size(); ++i) v[i] += o.coordinates[0][i];
  return *this;
}

Point& Point::operator-=(const Point& o) {
  Coordinates& v = coordinates[0];
  for (std::size_t i = 0; i < v.size() && i < o.coordinates[0].size(); ++i) v[i] -= o.coordinates[0][i];
  return *this;
}

Point& Point::operator*=(double s) {
  for (double& x : coordinates[0]) x *= s;
  return *this;
}

Point& Point::operator/=(double s) {
  for (double& x : coordinates[0]) x /= s;
  return *this;
}

double Point::norm() const { return std::sqrt(getX() * getX() + getY() * getY() + getZ() * getZ()); }

double Point::squaredNorm() const { return getX() * getX() + getY() * getY(); }

void Point::normalize() {
  const double n = norm();
  // Without this branch a zero vector would be divided by zero and become NaN.
  if (n < kTiny) {
    setX(1.0);
    setY(0.0);
    setZ(0.0);
    return;
  }
  setX(getX() / n);
  setY(getY() / n);
  setZ(getZ() / n);
}

Point operator+(const Point& a, const Point& b) {
  return Point(a.getX() + b.getX(), a.getY() + b.getY(), a.getZ() + b.getZ(), 1.0);
}

Point operator-(const Point& a, const Point& b) {
  return Point(a.getX() - b.getX(), a.getY() - b.getY(), a.getZ() - b.getZ(), 1.0);
}

Point operator*(const Point& a, const Point& b) {
  return Point(a.getX() * b.getX(), a.getY() * b.getY(), a.getZ() * b.getZ(), 1.0);
}

Point cross(const Point& a, const Point& b) {
  return Point(a.getY() * b.getZ() - b.getY() * a.getZ(), a.getZ() * b.getX() - b.getZ() * a.getX(),
               a.getX() * b.getY() - b.getX() * a.getY(), 1.0);
}

double distance(const Point& a, const Point& b) {
  const double dx = a.getX() - b.getX(), dy = a.getY() - b.getY(), dz = a.getZ() - b.getZ();
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool operator==(const Point& a, const Point& b) {
  const auto& ca = a.getCoordinates();
  const auto& cb = b.getCoordinates();
  if (ca.size() != cb.size()) return false;
  for (std::size_t i = 0; i < ca.size(); ++i) {
    if (cb[i].size() < ca[i].size()) return false;
    for (std::size_t j = 0; j < ca[i].size(); ++j)
      if (!(ca[i][j] == cb[i][j])) return false;
  }
  return true;
}

bool operator<(const Point& a, const Point& b) {
  // A positive cross product means b lies counter-clockwise from a, so (1, 0) sorts before (0, 1).
  // For (1, 0) and (2, 0) it is 0 and the squared lengths decide, 4 > 1. The order is consistent
  // only for points within less than half a turn about the origin.
  const double c = a.getX() * b.getY() - a.getY() * b.getX();
  if (c > 0) return true;
  if (!(c == 0)) return false;
  return b.getX() * b.getX() + b.getY() * b.getY() > a.getX() * a.getX() + a.getY() * a.getY();
}

std::ostream& operator<<(std::ostream& out, const Point& p) {
  return out << "(" << p.getX() << "," << p.getY() << "," << p.getZ() << "," << p.getW() << ")";
}

std::istream& operator>>(std::istream& in, Point& p) {
  char c = 0;
  double x = 0, y = 0, z = 0, w = 0;
  in >> c >> x >> c >> y >> c >> z >> c >> w >> c;
  // Assigning a fresh point replaces the colour of p as well as its coordinates.
  p = Point(x, y, z, w);
  return in;
}

}  // namespace KRV
