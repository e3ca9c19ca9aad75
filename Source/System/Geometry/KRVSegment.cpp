/*
 * Measures a traced outline from its chain code and reduces it to four corners. Points and
 * direction codes are appended separately; the shape measures use only the codes, the
 * quadrilateral fit only the coordinates, and the extreme corner search needs both, paired by
 * index. The fit picks corner candidates by distance from a diagonal, fits a line to each run of
 * points between them and intersects neighbouring lines, so the final corners need not be outline
 * points. The chain code is held by pointer and may belong to the segment or to a caller, which
 * decides who deletes it.
 */
#include "Geometry/KRVSegment.h"

#include <cmath>

#include "Geometry/KRVLine.h"

namespace KRV {
namespace {

constexpr double kDiagonal = 1.41;

// Short vectors are allowed: a missing x or y counts as 0 and a missing fourth value as 1, so a
// two-value outline point (5, 7) acts as (5, 7) with weight 1.
double X(const Primitive::Coordinates& p) { return p.empty() ? 0.0 : p[0]; }
double Y(const Primitive::Coordinates& p) { return p.size() < 2 ? 0.0 : p[1]; }
double W(const Primitive::Coordinates& p) { return p.size() < 4 ? 1.0 : p[3]; }

double squaredDistance(const Primitive::Coordinates& a, const Primitive::Coordinates& b) {
  const double dx = X(a) - X(b), dy = Y(a) - Y(b);
  return dx * dx + dy * dy;
}

// Takes a ratio of squared lengths, so 0.01 to 100 lets the lengths themselves differ by a factor
// of 10. Sides of 5 and 60 give 25/3600 = 0.007 and fail. NaN fails both comparisons and is
// refused too.
bool ratioWithin(float r) { return r >= 0.01f && r <= 100.0f; }

using M3 = std::array<double, 9>;

M3 mul(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
  return r;
}

M3 transposed(const M3& a) { return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]}; }

// Row-major matrix whose product with a vector u is the cross product v × u.
M3 crossMatrix(const double* v) { return {0, -v[2], v[1], v[2], 0, -v[0], -v[1], v[0], 0}; }

void toUnit(double* v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n != 0.0)
    for (int i = 0; i < 3; ++i) v[i] /= n;
}

// Copies the part that fits into 3×3 and leaves the rest 0, so a smaller matrix is never indexed
// past its end.
M3 fixed(const DynamicMatrix& m) {
  M3 r{};
  for (int i = 0; i < 3 && i < m.rows; ++i)
    for (int j = 0; j < 3 && j < m.cols; ++j) r[i * 3 + j] = m(i, j);
  return r;
}

// Covariance of a fitted side's line (first and last point mapped by M).
M3 lineCovariance(const Primitive::CoordinateList& side, const M3& M) {
  const Primitive::Coordinates& first = side.front();
  const Primitive::Coordinates& last = side.back();
  auto map = [&](const Primitive::Coordinates& p, double* q) {
    const double v[3] = {X(p), Y(p), W(p)};
    for (int i = 0; i < 3; ++i) q[i] = M[i * 3 + 0] * v[0] + M[i * 3 + 1] * v[1] + M[i * 3 + 2] * v[2];
    q[0] /= q[2];
    q[1] /= q[2];
  };
  double qf[3], ql[3];
  map(first, qf);
  map(last, ql);
  double d[3] = {ql[0] - qf[0], ql[1] - qf[1], 0.0};
  const double dl = std::hypot(d[0], d[1]);
  if (dl != 0.0) {
    d[0] /= dl;
    d[1] /= dl;
  }
  double L2 = 0.0;
  for (std::size_t i = 0; i < first.size() && i < last.size(); ++i) L2 += (last[i] - first[i]) * (last[i] - first[i]);
  const double L = std::sqrt(L2);
  // The spread is a rank-one matrix along the mapped side's unit direction, while the length comes
  // from the unmapped points. Under the identity, a side from (0, 0) to (10, 0) gives 6/1000 =
  // 0.006 in the first element and 0 elsewhere.
  const double factor = 6.0 * 1.0 / (L * L * L);
  M3 sigma{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sigma[i * 3 + j] = factor * d[i] * d[j];
  return sigma;
}

std::shared_ptr<DynamicMatrix> cornerCovariance(const std::vector<double>& l1, const M3& sigma1,
                                                const std::vector<double>& l2, const M3& sigma2, const M3& M) {
  auto mapLine = [&](const std::vector<double>& l, double* out) {
    out[0] = l[0];
    out[1] = l[1];
    // Moves the line's offset along with a mapping made of one scale M[0] and the shift (M[2],
    // M[5]). The line x = 3, coefficients (1, 0, -3), under scale 2 and shift 5 gets the offset
    // -3·2 - 5 = -11, which is x = 11.
    out[2] = l[2] * M[0] - l[0] * M[2] - l[1] * M[5];
    // out[2] must be divided last, as it is here: the first two divisions still need its old
    // value.
    for (int i = 0; i < 3; ++i) out[i] /= out[2] == 0.0 ? 1.0 : out[2];
    toUnit(out);
  };
  double a[3], b[3];
  mapLine(l1, a);
  mapLine(l2, b);
  // The cross product of two homogeneous lines is their intersection point. P then removes the
  // component along that point, and each line's covariance is carried over through the cross
  // matrix of the other line.
  double x[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  toUnit(x);
  M3 P{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) P[i * 3 + j] = (i == j ? 1.0 : 0.0) - x[i] * x[j];
  const M3 cb = crossMatrix(b), ca = crossMatrix(a);
  const M3 s1 = mul(mul(cb, sigma1), transposed(cb));
  const M3 s2 = mul(mul(ca, sigma2), transposed(ca));
  M3 S{};
  for (int i = 0; i < 9; ++i) S[i] = s1[i] + s2[i];
  const M3 result = mul(mul(P, S), P);
  const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  const double divisor = dot * dot - 1.0;
  auto matrix = std::make_shared<DynamicMatrix>(3, 3);
  for (int i = 0; i < 9; ++i) (*matrix)[static_cast<std::size_t>(i)] = result[i] / divisor;
  return matrix;
}

}  // namespace

FreemanCode::FreemanCode() = default;
// The start point is default-constructed and then assigned, so Point's assignment decides what a
// copy takes over, just as in operator= below.
FreemanCode::FreemanCode(const FreemanCode& other) : startPoint(), chain(other.chain) { startPoint = other.startPoint; }
FreemanCode& FreemanCode::operator=(const FreemanCode& other) {
  startPoint = other.startPoint;
  chain = other.chain;
  return *this;
}
FreemanCode::~FreemanCode() = default;

Segment::Segment() : freemanCode(new FreemanCode()) { kind = KIND_SEGMENT; }

// The new code object belongs to the copy even when the source only borrows its own, so the two
// destructors never delete the same object. Centre and shape measures are not carried over; they
// start at their defaults.
Segment::Segment(const Segment& other) : Primitive(other), freemanCode(new FreemanCode()) {
  kind = KIND_SEGMENT;
  if (other.freemanCode) *freemanCode = *other.freemanCode;
}

Segment& Segment::operator=(const Segment& other) {
  if (this == &other) return *this;
  Primitive::operator=(other);
  if (!freemanCode) {
    freemanCode = new FreemanCode();
    ownsFreemanCode = true;
  }
  // Writes into the code object already held, so a borrowed one is changed for its owner as well.
  // Two segments may borrow the same object, hence the pointer test before the chain is copied. A
  // source without a code leaves the chain here as it was.
  if (other.freemanCode) {
    freemanCode->startPoint = other.freemanCode->startPoint;
    if (other.freemanCode != freemanCode) freemanCode->chain = other.freemanCode->chain;
  }
  return *this;
}

Segment::~Segment() {
  if (ownsFreemanCode) delete freemanCode;
}

void Segment::setFreemanCode(FreemanCode* code) {
  if (ownsFreemanCode) delete freemanCode;
  freemanCode = code;
  ownsFreemanCode = false;
}

void Segment::addPoint(const Point& p) { coordinates.push_back(p.getCoordinates()[0]); }

void Segment::addPoint(int x, int y, int code) {
  coordinates.push_back({double(x), double(y)});
  // Direction 0 has to be passed as 8, since 8 & 7 = 0; a code of 0 adds the point alone and
  // leaves the chain shorter than the coordinates.
  if (code > 0 && freemanCode) freemanCode->chain.push_back(code & 7);
}

// Follows the height y along the chain and sums it over the horizontal steps, so the area is
// signed by the tracing direction. The chain 0, 2, 4, 6 gives area -1, perimeter 4 and compactness
// 16; 2, 0, 6, 4 gives area +1. Zero area yields an infinite compactness, an empty chain NaN.
std::tuple<double, double, double> Segment::computeShape() {
  compactness = area = perimeter = 0.0;
  int y = 0;
  if (freemanCode) {
    for (int32_t code : freemanCode->chain) {
      if (code >= 1 && code <= 3) ++y;
      if (code >= 5 && code <= 7) --y;
      if (code == 0 || code == 1 || code == 7) area += y;
      if (code >= 3 && code <= 5) area -= y;
      perimeter += (code & 1) ? kDiagonal : 1.0;
    }
  }
  compactness = std::fabs(perimeter * perimeter / area);
  return {compactness, area, perimeter};
}

bool Segment::findExtremeCorners(Polygon& out) {
  computeShape();
  if (!freemanCode || freemanCode->chain.empty()) return false;
  // Written as a negation so that NaN is refused too. A 50 × 10 rectangle passes with 120²/500 =
  // 28.8, a 60 × 10 one fails with 140²/600 = 32.7.
  if (!(compactness < 30.0)) return false;
  int minX[2] = {700, 700}, minY[2] = {-1, 700}, maxY[2] = {700, -1}, maxX[2] = {-1, -1};
  const std::vector<int32_t>& chain = freemanCode->chain;
  for (std::size_t i = 1; i < chain.size() && i < coordinates.size(); ++i) {
    // Only points where the direction changes can be corners. On ties the later point wins,
    // because the comparisons below include equality.
    if (chain[i] == chain[i - 1]) continue;
    const int x = static_cast<int>(X(coordinates[i]));
    const int y = static_cast<int>(Y(coordinates[i]));
    if (minX[0] >= x) minX[0] = x, minX[1] = y;
    if (minY[1] >= y) minY[0] = x, minY[1] = y;
    if (y >= maxY[1]) maxY[0] = x, maxY[1] = y;
    if (x >= maxX[0]) maxX[0] = x, maxX[1] = y;
  }
  for (const int* c : {minX, minY, maxX, maxY}) out.getCoordinates().push_back({double(c[0]), double(c[1]), 0.0, 1.0});
  return true;
}

bool Segment::fitQuadrilateral(Polygon& out, const BoundingBox& box, float minSide, float maxMeanError,
                               float maxStdDeviation) {
  return fitQuadrilateral(out, nullptr, box, DynamicMatrix(), false, minSide, maxMeanError, maxStdDeviation);
}

// Works by elimination: each step returns false as soon as the outline cannot be a quadrilateral.
// The stored centre is updated even then, but out stays untouched until the corner step; a failure
// there leaves it with the corners found so far.
bool Segment::fitQuadrilateral(Polygon& out, std::vector<std::shared_ptr<DynamicMatrix>>* covariances,
                               const BoundingBox& box, const DynamicMatrix& transform, bool withCovariance,
                               float minSide, float maxMeanError, float maxStdDeviation) {
  const CoordinateList& p = coordinates;
  const int n = static_cast<int>(p.size());
  if (n == 0) return false;
  withCovariance = withCovariance && covariances != nullptr;
  const M3 M = fixed(transform);

  // 1. Centre and the point farthest from the first one.
  const double rx = std::trunc(X(p[0])), ry = std::trunc(Y(p[0]));
  double cx = 0.0, cy = 0.0;
  float farthest = 0.0f;
  int A = 0;
  for (int i = 1; i < n; ++i) {
    cx += X(p[i]);
    cy += Y(p[i]);
    const double dx = X(p[i]) - rx, dy = Y(p[i]) - ry;
    const float d = static_cast<float>(dx * dx + dy * dy);
    if (d > farthest) {
      farthest = d;
      A = i;
    }
  }
  cx /= n;
  cy /= n;
  centre.setX(cx);
  centre.setY(cy);

  // 2. Diagonal through the farthest point and the centre.
  const double h = std::hypot(Y(p[A]) - cy, cx - X(p[A]));
  // Unit normal and offset of the line through p[A] and the centre, so d below is a signed
  // distance. If both points coincide, h is 0 and d is NaN; no comparison succeeds, both indices
  // stay 0 and the index check refuses the outline.
  const double a = (Y(p[A]) - cy) / h, b = (cx - X(p[A])) / h, offset = (X(p[A]) * cy - cx * Y(p[A])) / h;
  int iPos = 0, iNeg = 0;
  float bestPos = 0.0f, bestNeg = 0.0f;
  for (int i = 0; i < n; ++i) {
    const double d = a * X(p[i]) + b * Y(p[i]) + offset;
    if (d >= 0 && d > bestPos) {
      bestPos = static_cast<float>(d);
      iPos = i;
    } else if (d < 0 && -d > bestNeg) {
      bestNeg = static_cast<float>(-d);
      iNeg = i;
    }
  }
  const int c1 = std::min(iPos, iNeg), c3 = std::max(iPos, iNeg);
  if (c1 + 1 >= c3) return false;

  // 3. Second corner: farthest from the chord c1-c3.
  const double na = Y(p[c1]) - Y(p[c3]), nb = X(p[c3]) - X(p[c1]);
  const double hc = std::hypot(na, nb);
  const double ca = na / hc, cb = nb / hc, cc = (Y(p[c3]) * X(p[c1]) - Y(p[c1]) * X(p[c3])) / hc;
  auto chord = [&](int i) { return std::fabs(ca * X(p[i]) + cb * Y(p[i]) + cc); };
  int c2 = -1;
  double best = 0.0;
  for (int i = c1 + 1; i < c3; ++i)
    if (chord(i) > best) best = chord(i), c2 = i;
  if (c2 < 0) return false;

  // 4. Checks on the second corner.
  const float minSide2 = minSide * minSide;
  // The index gaps are tested besides the distances, because each side also needs enough outline
  // points for its line fit.
  if (minSide > float(std::abs(c2 - c3)) || minSide > float(std::abs(c2 - c1))) return false;
  const double d12 = squaredDistance(p[c1], p[c2]), d23 = squaredDistance(p[c3], p[c2]);
  if (minSide2 > d12 || minSide2 > d23 || !ratioWithin(static_cast<float>(d12 / d23))) return false;

  auto range = [&](int from, int to) {  // from..to-1
    CoordinateList side;
    for (int i = from; i < to; ++i) side.push_back(p[static_cast<std::size_t>(i)]);
    return side;
  };
  struct Side {
    CoordinateList points;
    std::vector<double> line{};
    float mean = 0, deviation = 0, maxError = 0;
    M3 sigma{};
  };
  auto fit = [&](Side& side) {
    // The limit is clamped at 0 first, since converting a negative float to an unsigned size is
    // undefined.
    if (side.points.size() < static_cast<std::size_t>(std::max(0.0f, minSide))) return false;
    Line l;
    side.line = l.fitLineSVD(side.points, &side.mean, &side.deviation, &side.maxError);
    if (withCovariance && !side.points.empty()) side.sigma = lineCovariance(side.points, M);
    return true;
  };
  // For unit normals this is the cosine of the angle between the lines, regardless of their signs.
  // The 0.9 limit on neighbouring sides therefore refuses corners sharper than about 26 degrees.
  auto dot = [](const Side& s, const Side& t) { return std::fabs(s.line[0] * t.line[0] + s.line[1] * t.line[1]); };
  auto opposite = [&](const Side& s, const Side& t) {
    if (s.line[0] < 0.1 && t.line[0] < 0.1) return true;
    if (!(s.line[1] >= 0.1 || t.line[1] >= 0.1)) return true;
    return dot(s, t) >= static_cast<double>(0.1f);
  };

  // 5-6. Sides 1 and 2.
  Side s1{range(c1 + 1, c2)}, s2{range(c2 + 1, c3)};
  if (!fit(s1) || s1.mean > maxMeanError || s1.deviation > maxStdDeviation) return false;
  if (!fit(s2) || s2.mean > maxMeanError || s2.deviation > maxStdDeviation) return false;
  if (dot(s1, s2) > static_cast<double>(0.9f)) return false;

  // 7. Fourth corner.
  int c4 = -1;
  best = 0.0;
  // The outline is closed, so the part opposite c2 runs from c3 to the end and on from the start
  // to c1.
  for (int i = c3 + 1; i < n; ++i)
    if (chord(i) > best) best = chord(i), c4 = i;
  for (int i = 0; i < c1; ++i)
    if (chord(i) > best) best = chord(i), c4 = i;
  if (c4 < 0 || std::abs(c3 - c4) < 4) return false;
  const double d34 = squaredDistance(p[c3], p[c4]), d41 = squaredDistance(p[c1], p[c4]);
  if (minSide2 > d34 || minSide2 > d41) return false;
  if (!ratioWithin(static_cast<float>(d12 / d34)) || !ratioWithin(static_cast<float>(d23 / d34))) return false;

  // 8. Sides 3 and 4 along the closed outline.
  Side s3, s4;
  // Whichever side crosses the end of the point list is joined from two ranges. With n = 100, c1 =
  // 10 and c3 = 60, c4 = 85 gives side 3 the points 61..84 and side 4 the points 86..99 and 0..9;
  // c4 = 5 gives side 3 the points 61..99 and 0..4 and side 4 the points 6..9.
  if (c4 > c3) {
    s3.points = range(c3 + 1, c4);
    s4.points = range(c4 + 1, n);
    for (int i = 0; i < c1; ++i) s4.points.push_back(p[static_cast<std::size_t>(i)]);
  } else {
    s3.points = range(c3 + 1, n);
    for (int i = 0; i < c4; ++i) s3.points.push_back(p[static_cast<std::size_t>(i)]);
    s4.points = range(c4 + 1, c1);
  }
  // 9. Side 4.
  if (!fit(s4) || s4.mean > maxMeanError || s4.deviation > maxStdDeviation) return false;
  if (!opposite(s2, s4) || dot(s4, s1) > static_cast<double>(0.9f)) return false;
  // 10. Side 3 (both errors against the mean-error limit).
  if (!fit(s3) || s3.mean > maxMeanError || s3.deviation > maxMeanError) return false;
  if (!opposite(s1, s3) || dot(s3, s2) > static_cast<double>(0.9f)) return false;

  // 11. Corners.
  out.clear();
  if (withCovariance) covariances->clear();
  // Neighbouring sides in outline order, so the corners come out as c2, c3, c4, c1 and each
  // covariance has the index of its corner.
  const Side* pairs[4][2] = {{&s1, &s2}, {&s2, &s3}, {&s3, &s4}, {&s4, &s1}};
  Line unused;
  for (auto& pair : pairs) {
    Point corner(0, 0, 0, 1);
    if (!Line::intersect(unused, pair[0]->line, unused, pair[1]->line, corner)) return false;
    if (!box.contains(corner)) return false;
    if (withCovariance)
      covariances->push_back(cornerCovariance(pair[0]->line, pair[0]->sigma, pair[1]->line, pair[1]->sigma, M));
    out.addPoint(corner);
  }
  // 12. Orientation.
  CoordinateList& corners = out.getCoordinates();
  const double e1x = corners[1][0] - corners[0][0], e1y = corners[1][1] - corners[0][1];
  const double e2x = corners[2][0] - corners[1][0], e2y = corners[2][1] - corners[1][1];
  // A negative cross product of the first two edges means the opposite turning direction. Swapping
  // corners 1 and 3 reverses it and keeps corner 0: (0,0), (0,10), (10,10), (10,0) has -100 and
  // becomes (0,0), (10,0), (10,10), (0,10) with +100. The covariances must be swapped alike to
  // stay with their corners.
  if (static_cast<float>(e1x * e2y - e2x * e1y) < 0.0f) {
    std::swap(corners[1], corners[3]);
    if (withCovariance) std::swap((*covariances)[1], (*covariances)[3]);
  }
  return true;
}

}  // namespace KRV
