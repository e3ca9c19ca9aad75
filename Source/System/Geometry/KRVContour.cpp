// Ellipse fit: R. Halir and J. Flusser, "Numerically stable direct least
// squares fitting of ellipses" (1998).

#include "Geometry/KRVContour.h"

#include <cmath>

#include "Math/KRVLapack.h"

#include "Geometry/KRVLine.h"

namespace KRV {
namespace {

constexpr float kParallelLimit = 0.9f;
// An eigenvector (A, B, C) of unit length is an ellipse when 4AC − B² exceeds
// this. The measure does not depend on the points' scale (it is about 4/r² for
// an ellipse of axis ratio r ≫ 1); smaller values are line pairs and parabolas
// within rounding, as the fit of points on two parallel lines gives.
constexpr double kMinEllipseDiscriminant = 1e-10;
constexpr float kOppositeLimit = 0.1f;

struct Fit {
  std::vector<double> line;
  float meanError = 0, stdDeviation = 0, maxError = 0;
};

double X(const Primitive::Coordinates& p) { return p.empty() ? 0.0 : p[0]; }
double Y(const Primitive::Coordinates& p) { return p.size() < 2 ? 0.0 : p[1]; }

double squaredDistance(const Primitive::Coordinates& a, const Primitive::Coordinates& b) {
  const double dx = X(a) - X(b), dy = Y(a) - Y(b);
  return dx * dx + dy * dy;
}

Fit fitSide(const Primitive::CoordinateList& points) {
  Fit fit;
  Line line;
  fit.line = line.fitLineSVD(points, &fit.meanError, &fit.stdDeviation, &fit.maxError);
  return fit;
}

double dot2(const std::vector<double>& a, const std::vector<double>& b) { return a[0] * b[0] + a[1] * b[1]; }

// Opposite sides pass when both are near-vertical, both near-horizontal, or
// not perpendicular.
bool oppositeSidesPass(const std::vector<double>& l1, const std::vector<double>& l2) {
  if (l1[0] < kOppositeLimit && l2[0] < kOppositeLimit) return true;
  if (l1[1] < kOppositeLimit && l2[1] < kOppositeLimit) return true;
  return std::fabs(dot2(l1, l2)) >= static_cast<double>(kOppositeLimit);
}

bool ratioWithin(double a, double b) {
  const double r = a / b;
  return !(r > 100.0 || r < 0.01);
}

// 3×3 helpers, row-major.
using M3 = std::array<double, 9>;

M3 multiply(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
  return r;
}

M3 transpose(const M3& a) {
  return {a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]};
}

M3 inverse(const M3& m) {
  const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5], g = m[6], h = m[7], i = m[8];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  return {A / det, -(b * i - c * h) / det, (b * f - c * e) / det,
          B / det, (a * i - c * g) / det,  -(a * f - c * d) / det,
          C / det, -(a * h - b * g) / det, (a * e - b * d) / det};
}

}  // namespace

Contour::Contour() { kind = KIND_CONTOUR; }

Contour::Contour(const Contour& other) : Primitive(other) { kind = KIND_CONTOUR; }

Contour& Contour::operator=(const Contour& other) {
  if (this == &other) return *this;
  Primitive::operator=(other);
  kind = KIND_CONTOUR;
  return *this;
}

Contour::~Contour() = default;

bool Contour::fitQuadrilateral(Polygon& out) const {
  const CoordinateList& p = coordinates;
  const int n = static_cast<int>(p.size());
  if (n == 0) return false;

  // Reference centre (point 0 not added, divisor n) and the point farthest from point 0.
  double cx = 0.0, cy = 0.0, best = 0.0;
  int farthest = 0;
  for (int i = 1; i < n; ++i) {
    cx += X(p[i]);
    cy += Y(p[i]);
    const double d = squaredDistance(p[i], p[0]);
    if (d > best) {
      best = d;
      farthest = i;
    }
  }
  cx /= n;
  cy /= n;

  double a = Y(p[farthest]) - cy, b = cx - X(p[farthest]), c0 = cy * X(p[farthest]) - cx * Y(p[farthest]);
  double h = std::hypot(a, b);
  a /= h;
  b /= h;
  c0 /= h;
  int iPos = 0, iNeg = 0;
  double bestPos = 0.0, bestNeg = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = a * X(p[i]) + b * Y(p[i]) + c0;
    if (d >= 0) {
      if (d > bestPos) {
        bestPos = d;
        iPos = i;
      }
    } else if (-d > bestNeg) {
      bestNeg = -d;
      iNeg = i;
    }
  }
  const int lo = std::min(iPos, iNeg), hi = std::max(iPos, iNeg);
  if (lo + 1 >= hi) return false;

  // Chord line through the two extreme points.
  const double ca0 = Y(p[lo]) - Y(p[hi]), cb0 = X(p[hi]) - X(p[lo]);
  const double ch = std::hypot(ca0, cb0);
  const double ca = ca0 / ch, cb = cb0 / ch, cc = (X(p[lo]) * Y(p[hi]) - X(p[hi]) * Y(p[lo])) / ch;
  auto chordDistance = [&](int i) { return std::fabs(ca * X(p[i]) + cb * Y(p[i]) + cc); };

  int k = -1;
  best = 0.0;
  for (int i = lo + 1; i < hi; ++i)
    if (chordDistance(i) > best) {
      best = chordDistance(i);
      k = i;
    }
  if (k < 0) return false;
  if (std::abs(hi - k) <= 4 || std::abs(lo - k) <= 4) return false;
  const double s1 = squaredDistance(p[lo], p[k]), s2 = squaredDistance(p[hi], p[k]);
  if (s1 < 25 || s2 < 25 || !ratioWithin(s1, s2)) return false;

  auto range = [&](int from, int to) {  // points from..to-1
    CoordinateList side;
    for (int i = from; i < to; ++i) side.push_back(p[i]);
    return side;
  };
  const Fit f1 = fitSide(range(lo + 1, k));
  if (f1.meanError > 2.5f || f1.stdDeviation > 1.5f) return false;
  const Fit f2 = fitSide(range(k + 1, hi));
  if (f2.meanError > 2.5f || f2.stdDeviation > 1.5f) return false;
  if (std::fabs(dot2(f1.line, f2.line)) > static_cast<double>(kParallelLimit)) return false;

  int m = -1;
  best = 0.0;
  for (int i = hi + 1; i < n; ++i)
    if (chordDistance(i) > best) {
      best = chordDistance(i);
      m = i;
    }
  for (int i = 0; i < lo; ++i)
    if (chordDistance(i) > best) {
      best = chordDistance(i);
      m = i;
    }
  if (m < 0) return false;
  if (std::abs(m - hi) <= 4) return false;
  const double s3 = squaredDistance(p[hi], p[m]);
  if (s3 < 25 || squaredDistance(p[lo], p[m]) < 25) return false;
  if (!ratioWithin(s1, s3) || !ratioWithin(s2, s3)) return false;

  CoordinateList side3, side4;
  if (m < lo) {
    side3 = range(m + 1, lo);
    side4 = range(hi + 1, n);
    for (int i = 0; i < m; ++i) side4.push_back(p[i]);
  } else {
    side3 = range(m + 1, n);
    for (int i = 0; i < lo; ++i) side3.push_back(p[i]);
    side4 = range(hi + 1, m);
  }
  if (side3.size() < 5) return false;
  const Fit f3 = fitSide(side3);
  if (f3.meanError > 2.5f || f3.stdDeviation > 1.5f) return false;
  if (!oppositeSidesPass(f2.line, f3.line)) return false;
  if (std::fabs(dot2(f3.line, f1.line)) > static_cast<double>(kParallelLimit)) return false;
  if (side4.size() < 5) return false;
  const Fit f4 = fitSide(side4);
  if (f4.meanError > 2.5f || f4.stdDeviation > 2.5f) return false;
  if (!oppositeSidesPass(f1.line, f4.line)) return false;
  if (std::fabs(dot2(f4.line, f2.line)) > static_cast<double>(kParallelLimit)) return false;

  out.clear();
  Point corner(0.0, 0.0, 0.0, 1.0);
  const std::vector<double>* pairs[4][2] = {
      {&f1.line, &f2.line}, {&f2.line, &f4.line}, {&f4.line, &f3.line}, {&f3.line, &f1.line}};
  Line unused;
  for (auto& pair : pairs) {
    if (!Line::intersect(unused, *pair[0], unused, *pair[1], corner)) return false;
    out.getCoordinates().push_back({corner.getX(), corner.getY(), 0.0, 1.0});
  }
  CoordinateList& corners = out.getCoordinates();
  const double e1x = corners[1][0] - corners[0][0], e1y = corners[1][1] - corners[0][1];
  const double e2x = corners[2][0] - corners[1][0], e2y = corners[2][1] - corners[1][1];
  if (static_cast<float>(e1x * e2y - e2x * e1y) < 0.0f) std::swap(corners[1], corners[3]);
  return true;
}

bool Contour::fitEllipse(Ellipse& out, double* conic) const {
  const std::size_t n = coordinates.size();
  auto fail = [&] {
    out.getCoordinates().assign(1, Coordinates(5, 0.0));
    return false;
  };
  if (n < 5) return fail();

  // The sums are built about the points' mean: from raw pixel coordinates far
  // from the origin, M = S1 + S2·T cancels almost every significant digit. The
  // fitted ellipse does not depend on the shift; it is moved back at the end.
  double meanX = 0.0, meanY = 0.0;
  for (const Coordinates& pt : coordinates) {
    meanX += X(pt);
    meanY += Y(pt);
  }
  meanX /= static_cast<double>(n);
  meanY /= static_cast<double>(n);

  // Scatter matrices of D1 rows (x², −x·y, y²) and D2 rows (x, −y, 1) for (x, −y).
  M3 S1{}, S2{}, S3{};
  for (const Coordinates& pt : coordinates) {
    const double x = X(pt) - meanX, y = -(Y(pt) - meanY);
    const double d1[3] = {x * x, x * y, y * y};
    const double d2[3] = {x, y, 1.0};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        S1[i * 3 + j] += d1[i] * d1[j];
        S2[i * 3 + j] += d1[i] * d2[j];
        S3[i * 3 + j] += d2[i] * d2[j];
      }
  }
  const M3 S3inv = inverse(S3);
  M3 T = multiply(S3inv, transpose(S2));
  for (double& v : T) v = -v;
  M3 M = S1;
  const M3 S2T = multiply(S2, T);
  for (int i = 0; i < 9; ++i) M[i] += S2T[i];
  // Premultiply by the inverse of the constraint matrix C1.
  const M3 reduced = {M[6] / 2, M[7] / 2, M[8] / 2, -M[3], -M[4], -M[5], M[0] / 2, M[1] / 2, M[2] / 2};

  // General real eigenproblem (column-major for LAPACK).
  double a[9] = {reduced[0], reduced[3], reduced[6], reduced[1], reduced[4], reduced[7], reduced[2], reduced[5],
                 reduced[8]};
  double wr[3], wi[3], vr[9], vl[1], work[64];
  const char jobvl = 'N', jobvr = 'V';
  const int n3 = 3, ldvl = 1, lwork = 64;
  int info = 0;
  LAPACK_dgeev(&jobvl, &jobvr, &n3, a, &n3, wr, wi, vl, &ldvl, vr, &n3, work, &lwork, &info);

  for (int e = 0; e < 3; ++e) {
    // A complex conjugate pair is stored as real part (column e) and imaginary
    // part (column e + 1); both eigenvectors of the pair have that real part.
    const int column = e > 0 && wi[e] < 0.0 ? e - 1 : e;
    const double u1 = vr[column * 3 + 0], u2 = vr[column * 3 + 1], u3 = vr[column * 3 + 2];
    if (4.0 * u1 * u3 - u2 * u2 > kMinEllipseDiscriminant * (u1 * u1 + u2 * u2 + u3 * u3)) {
      const double a1[3] = {u1, u2, u3};
      double a2[3] = {0, 0, 0};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a2[i] += T[i * 3 + j] * a1[j];
      out.setFromConic(a1[0], a1[1], a1[2], a2[0], a2[1], a2[2]);
      Coordinates& ellipse = out.getCoordinates()[0];
      if (ellipse[2] != 0.0 || ellipse[3] != 0.0) {
        ellipse[0] += meanX;
        ellipse[1] += meanY;
      }
      if (conic) {
        // The same conic in (x, −y): substitute x − meanX and −y + meanY.
        const double sx = meanX, sy = -meanY;
        const double A = a1[0], B = a1[1], C = a1[2], D = a2[0], E = a2[1], F = a2[2];
        const double shifted[6] = {A,
                                   B,
                                   C,
                                   D - 2.0 * A * sx - B * sy,
                                   E - B * sx - 2.0 * C * sy,
                                   A * sx * sx + B * sx * sy + C * sy * sy - D * sx - E * sy + F};
        for (int i = 0; i < 6; ++i) conic[i] = shifted[i];
      }
      return true;
    }
  }
  return fail();
}

}  // namespace KRV
