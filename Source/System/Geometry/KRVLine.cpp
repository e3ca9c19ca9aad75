/*
 * Implements line geometry on two stored end points, and a plane kept as three vectors. The line
 * methods read the end points through helpers that give 0 for a missing value, so planar and 3-D
 * lines can be combined. fitLineSVD overwrites the end points and returns coefficients in the form
 * the static intersect takes; angleTo builds on the member intersect. Plane routes its nine named
 * attributes through accessors to the same vectors that its setters replace.
 */
#include "Geometry/KRVLine.h"

#include <cmath>

#include "Base/KRVLog.h"
#include "Math/KRVMatrixFunctions.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/Geometry/KRVLine";
constexpr double kTiny = static_cast<double>(1e-15f);

double px(const Primitive::Coordinates& v) { return v.size() > 0 ? v[0] : 0.0; }
double py(const Primitive::Coordinates& v) { return v.size() > 1 ? v[1] : 0.0; }
double pz(const Primitive::Coordinates& v) { return v.size() > 2 ? v[2] : 0.0; }

}  // namespace

Line::Line() : Primitive(2, 4) { kind = KIND_LINE; }

Line::Line(double x1, double y1, double x2, double y2) : Primitive() {
  kind = KIND_LINE;
  coordinates = {{x1, y1}, {x2, y2}};
}

Line::Line(double x1, double y1, double z1, double x2, double y2, double z2) : Primitive() {
  kind = KIND_LINE;
  coordinates = {{x1, y1, z1, 1.0}, {x2, y2, z2, 1.0}};
}

Line::Line(const Line& other) : Line() { *this = other; }

void Line::read(XMLSupport& xml) {
  Primitive::read(xml);
  // Primitive::read starts by clearing the coordinates, and the methods here index entries 0 and 1
  // unchecked, so both must exist again afterwards.
  keepLayout(2, {0.0, 0.0});
}

Line& Line::operator=(const Line& other) {
  if (this == &other) return *this;
  const Coordinates& a = other.coordinates[0];
  const Coordinates& b = other.coordinates[1];
  // The first end point alone decides the layout of both. Any size other than 2 gives four values
  // with w forced to 1, so copying a default line turns (0, 0, 0, 0) into (0, 0, 0, 1).
  if (a.size() == 2)
    coordinates = {{px(a), py(a)}, {px(b), py(b)}};
  else
    coordinates = {{px(a), py(a), pz(a), 1.0}, {px(b), py(b), pz(b), 1.0}};
  setColor(other.r, other.g, other.b);
  return *this;
}

Line::~Line() = default;

void Line::setPoints(double x1, double y1, double x2, double y2) { coordinates = {{x1, y1}, {x2, y2}}; }

void Line::setPoints(double x1, double y1, double z1, double x2, double y2, double z2) {
  coordinates = {{x1, y1, z1, 1.0}, {x2, y2, z2, 1.0}};
}

std::vector<double> Line::fitLineSVD(const CoordinateList& points, float* meanError, float* stdDeviation,
                                     float* maxError) {
  const std::size_t n = points.size();
  // This return comes before any write, so the end points and the error outputs keep their old
  // values.
  if (n < 3) {
    KRV_LOG(LOG_WARNING, kSource, "Line::fitLineSVD expected at least 3 points (%d found)!\n", static_cast<int>(n));
    return {0.0, 0.0, 0.0};
  }
  DynamicMatrix design(static_cast<int>(n), 3);
  for (std::size_t i = 0; i < n; ++i) {
    // A row (x, y, 1) times (a, b, c) is zero for a point on the line, so the fit looks for the
    // vector that brings all rows closest to zero.
    design[i * 3 + 0] = px(points[i]);
    design[i * 3 + 1] = py(points[i]);
    design[i * 3 + 2] = 1.0;
  }
  const std::vector<double> v = MatrixFunctions::solveHomogeneous(design);
  double norm = std::hypot(v[0], v[1]);
  if (norm <= kTiny) {
    KRV_LOG(LOG_WARNING, kSource, "Line: fitSVD norm is %f setting to 0.01\n", norm);
    norm = 0.01;
  }
  // Dividing by the length of (a, b) turns a·x + b·y + c into a signed distance. For example (3,
  // 4, -10) has norm 5 and becomes (0.6, 0.8, -2); the point (5, 5) then gives 3 + 4 - 2 = 5.
  const double a = v[0] / norm, b = v[1] / norm, c = v[2] / norm;
  const double x0 = px(points.front());
  const double xn = px(points.back());
  for (Coordinates& end : coordinates)
    if (end.size() < 2) end.resize(2, 0.0);
  coordinates[0][0] = x0;
  coordinates[0][1] = (-a * x0 - c) / b;
  coordinates[1][0] = xn;
  coordinates[1][1] = (-a * xn - c) / b;

  if (meanError && stdDeviation && maxError) {
    double sumAbs = 0.0, sumSq = 0.0, largest = 0.0;
    for (const Coordinates& p : points) {
      const double d = a * px(p) + b * py(p) + c;
      sumAbs += std::fabs(d);
      sumSq += d * d;
      if (std::fabs(d) > largest) largest = std::fabs(d);
    }
    *maxError = static_cast<float>(largest);
    *meanError = static_cast<float>(sumAbs) / static_cast<float>(n);
    // The deviation is that of the absolute distances, computed from their sums. Distances 1, -1
    // and 4 give mean 2 and sumSq 18, so (18 - 4·3) / 2 = 3 and the result is about 1.73.
    const float meanSquaredTimesN = *meanError * *meanError * static_cast<float>(n);
    *stdDeviation = static_cast<float>(std::sqrt((sumSq - meanSquaredTimesN) / static_cast<double>(n - 1)));
  }
  return {a, b, c};
}

bool Line::intersect(const Line& other, Point& result, bool infinite) const {
  const double x1 = px(coordinates[0]), y1 = py(coordinates[0]);
  const double x2 = px(coordinates[1]), y2 = py(coordinates[1]);
  const double x3 = px(other.coordinates[0]), y3 = py(other.coordinates[0]);
  const double x4 = px(other.coordinates[1]), y4 = py(other.coordinates[1]);
  // This is the cross product of the two directions, which is zero for parallel lines or a line of
  // zero length. For (0, 0)-(4, 0) and (1, -1)-(1, 1) it is 8, and t = 2 / 8 = 0.25 puts the
  // crossing at (1, 0).
  const double denominator = (y4 - y3) * (x2 - x1) - (x4 - x3) * (y2 - y1);
  if (std::fabs(denominator) < kTiny) return false;
  const double t = ((x4 - x3) * (y1 - y3) - (y4 - y3) * (x1 - x3)) / denominator;
  if (!infinite && (t < 0.0 || t > 1.0)) return false;
  // Only x and y are written; z and w of result keep what the caller had in them.
  result.setX(x1 + t * (x2 - x1));
  result.setY(y1 + t * (y2 - y1));
  return true;
}

bool Line::intersect(const Line&, const std::vector<double>& l1, const Line&, const std::vector<double>& l2,
                     Point& result) {
  // Solves the two equations by Cramer's rule. The lines x = 2 as (1, 0, -2) and y = 3 as (0, 1,
  // -3) give det 1 and the point (2, 3).
  const double det = l1[0] * l2[1] - l2[0] * l1[1];
  if (std::fabs(det) < kTiny) return false;
  result.setX((l1[1] * l2[2] - l2[1] * l1[2]) / det);
  result.setY((l2[0] * l1[2] - l1[0] * l2[2]) / det);
  return true;
}

bool Line::angleTo(const Line& other, float& angle) const {
  Point p;
  if (!intersect(other, p, true)) {
    angle = 0.0f;
    return false;
  }
  auto planar = [&](const Coordinates& v) { return std::hypot(px(v) - p.getX(), py(v) - p.getY()); };
  // Taking the end farther from the crossing gives a usable direction even when the lines meet at
  // an end point. This line is then followed towards the crossing and the other away from it: (0,
  // 0)-(4, 0) and (4, 0)-(4, 3) give about 1.571.
  const Coordinates& a = planar(coordinates[1]) > planar(coordinates[0]) ? coordinates[1] : coordinates[0];
  const Coordinates& b =
      planar(other.coordinates[1]) > planar(other.coordinates[0]) ? other.coordinates[1] : other.coordinates[0];
  const double d1x = p.getX() - px(a), d1y = p.getY() - py(a);
  const double d2x = px(b) - p.getX(), d2y = py(b) - p.getY();
  const double n1 = std::hypot(d1x, d1y);
  const double n2 = std::hypot(d2x, d2y);
  if (n1 == 0.0) {
    angle = 0.0f;
    return true;
  }
  angle = static_cast<float>(std::atan2(d2y / n2, d2x / n2) - std::atan2(d1y / n1, d1x / n1));
  // Moves negative differences up by about one full turn, so -1.571 becomes 4.712.
  if (angle < 0.0f) angle += 6.283f;
  return true;
}

bool Line::closestPoints(const Line& other, Point& onThis, Point& onOther, double& muThis, double& muOther) const {
  const Coordinates& p1 = coordinates[0];
  const Coordinates& p2 = coordinates[1];
  const Coordinates& q1 = other.coordinates[0];
  const Coordinates& q2 = other.coordinates[1];
  const double u[3] = {px(p2) - px(p1), py(p2) - py(p1), pz(p2) - pz(p1)};
  const double v[3] = {px(q2) - px(q1), py(q2) - py(q1), pz(q2) - pz(q1)};
  const double w[3] = {px(p1) - px(q1), py(p1) - py(q1), pz(p1) - pz(q1)};
  auto tiny = [](const double* d) { return std::fabs(d[0]) < kTiny && std::fabs(d[1]) < kTiny && std::fabs(d[2]) < kTiny; };
  if (tiny(v) || tiny(u)) return false;
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  const double dwv = dot(w, v), dvu = dot(v, u), dwu = dot(w, u), dvv = dot(v, v), duu = dot(u, u);
  // By Lagrange's identity this is the squared length of the cross product of u and v, so it
  // vanishes for parallel lines, which have no single closest pair.
  const double denominator = duu * dvv - dvu * dvu;
  if (std::fabs(denominator) < kTiny) return false;
  // At these parameters the connecting vector is perpendicular to both lines. With this line (0,
  // 0, 0)-(1, 0, 0) and the other (2, 0, 1)-(2, 1, 1), muThis is 2 and muOther 0, giving (2, 0, 0)
  // and (2, 0, 1). Values outside 0 to 1 lie beyond the end points.
  muThis = (dwv * dvu - dwu * dvv) / denominator;
  muOther = (dwv + muThis * dvu) / dvv;
  onThis.setX(px(p1) + muThis * u[0]);
  onThis.setY(py(p1) + muThis * u[1]);
  onThis.setZ(pz(p1) + muThis * u[2]);
  onOther.setX(px(q1) + muOther * v[0]);
  onOther.setY(py(q1) + muOther * v[1]);
  onOther.setZ(pz(q1) + muOther * v[2]);
  return true;
}

// ---- Plane ----------------------------------------------------------------

Plane::Plane() : Primitive(3, 3) {
  kind = KIND_PLANE;
  registerAttributes();
  updateTimestamp();
}

Plane::Plane(const Plane& other) : Plane() { Primitive::operator=(other); }

Plane& Plane::operator=(const Plane& other) {
  Primitive::operator=(other);
  return *this;
}

Plane::~Plane() = default;

double Plane::component(std::size_t vector, std::size_t index) const {
  // setVector stores vectors of whatever length it is given, so a component may be absent; it then
  // reads as 0.
  if (vector >= coordinates.size() || index >= coordinates[vector].size()) return 0.0;
  return coordinates[vector][index];
}

void Plane::setComponent(std::size_t vector, std::size_t index, double value) {
  if (coordinates.size() < 3) coordinates.resize(3);
  if (coordinates[vector].size() < 3) coordinates[vector].resize(3, 0.0);
  coordinates[vector][index] = value;
}

void Plane::registerAttributes() {
  // The attributes read and write the stored values through accessors, so
  // they stay valid when the coordinate vectors are replaced (XML read, copies).
  static const char* const names[9] = {"offsetX", "offsetY", "offsetZ", "normalX", "normalY",
                                       "normalZ", "principalDirX", "principalDirY", "principalDirZ"};
  static const char* const descriptions[9] = {
      "x-value of offset vector", "y-value of offset vector", "z-value of offset vector",
      "x-value of normal vector", "y-value of normal vector", "z-value of normal vector",
      "x-value of principal direction (orthogonal to normal)",
      "y-value of principal direction (orthogonal to normal)",
      "z-value of principal direction (orthogonal to normal)"};
  for (std::size_t i = 0; i < 9; ++i) {
    // For example i = 5 gives vector 1 and index 2, which is "normalZ", so both text tables must
    // keep this order.
    const std::size_t vector = i / 3, index = i % 3;
    attributes.addFunctionAttribute<double>(
        names[i], [this, vector, index] { return component(vector, index); },
        [this, vector, index](double value) { setComponent(vector, index, value); }, descriptions[i]);
  }
}

void Plane::setVector(std::size_t index, const std::vector<double>& v) {
  if (coordinates.size() < 3) coordinates.resize(3, Coordinates(3, 0.0));
  coordinates[index] = v;
  updateTimestamp();
}

void Plane::setOffset(const std::vector<double>& v) { setVector(0, v); }
void Plane::setNormal(const std::vector<double>& v) { setVector(1, v); }
void Plane::setPrincipalDirection(const std::vector<double>& v) { setVector(2, v); }

}  // namespace KRV
