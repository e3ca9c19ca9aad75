/*
 * Estimates a homography from point pairs. Both solve overloads end in the one taking pairs, which
 * either hands the points straight to the linear solver or first centres and scales each side,
 * then undoes that on the result. The linear solver fixes the scale and sign of its solution, and
 * the last step on both paths divides by entry (2, 2), so that entry must not be zero.
 */
#include "Math/KRVCollineation.h"

#include <cmath>

#include "Base/KRVException.h"
#include "Math/KRVMatrixFunctions.h"

namespace KRV {

namespace {

constexpr double kSqrt2 = static_cast<double>(1.41421356f);
constexpr double kEpsilon15 = static_cast<double>(1e-15f);

/// The DLT system scaled to |det H| = 1 and signed by the vote of the pairs.
DynamicMatrix solveLinearSystem(const std::vector<Collineation::PointPair>& pairs) {
  const int32_t n = int32_t(pairs.size());
  // Four pairs fill only 8 rows; the minimum of 9 keeps at least as many rows as columns, and the
  // spare row stays zero, adding no constraint.
  DynamicMatrix A(std::max(2 * n, 9), 9);
  for (int32_t i = 0; i < n; ++i) {
    const HomgPoint2T<double>& s = pairs[std::size_t(i)].first;
    const HomgPoint2T<double>& m = pairs[std::size_t(i)].second;
    double* r0 = &A(2 * i, 0);
    double* r1 = &A(2 * i + 1, 0);
    // Multiplying out m.x = (row 0 · s) / (row 2 · s) gives row 0 · s - m.x (row 2 · s) = 0, which
    // is linear in the entries of H. The second row does the same for m.y.
    r0[0] = s.x(), r0[1] = s.y(), r0[2] = s.w();
    r0[6] = -m.x() * s.x(), r0[7] = -m.x() * s.y(), r0[8] = -m.x() * s.w();
    r1[3] = s.x(), r1[4] = s.y(), r1[5] = s.w();
    r1[6] = -m.y() * s.x(), r1[7] = -m.y() * s.y(), r1[8] = -m.y() * s.w();
  }
  const std::vector<double> h = MatrixFunctions::solveHomogeneous(A);
  if (h.empty()) throw InternalError("solveLinearSystem: Singular Value Decomposition returned an empty vector");
  DynamicMatrix H(3, 3, h);
  const double d = MatrixFunctions::det(H);
  if (d == 0.0) throw InternalError("Collineation::solve Determinant of the resulting matrix is zero.");
  // Scaling a 3x3 matrix by k scales its determinant by k cubed, hence the cube root: a
  // determinant of 8 means dividing by 2.
  const double scale = std::pow(std::fabs(d), 1.0 / 3.0);
  for (double& e : H.elements) e /= scale;
  int32_t negative = 0;
  for (const auto& [s, m] : pairs) {
    double dot = 0;
    for (int r = 0; r < 3; ++r) dot += m[std::size_t(r)] * (H(r, 0) * s.x() + H(r, 1) * s.y() + H(r, 2) * s.w());
    if (dot < 0) ++negative;
  }
  // The solved vector is equally valid with either sign, so it is flipped when most pairs map to
  // the opposite direction. With 4 pairs, 2 negatives are a tie and keep the sign; 3 flip it.
  if (negative > n / 2)
    for (double& e : H.elements) e = -e;
  return H;
}

// Matrix form of scale * (x - cx), so it must match the arithmetic solve applies to the points:
// scale 0.5, cx 10, x 14 gives 7 - 5 = 2.
DynamicMatrix conditioningTransform(double scale, double cx, double cy) {
  return DynamicMatrix(3, 3, {scale, 0, -scale * cx, 0, scale, -scale * cy, 0, 0, 1});
}

}  // namespace

Collineation::Collineation(const DynamicMatrix& m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) (*this)(std::size_t(r), std::size_t(c)) = m.elements[std::size_t(r * m.cols + c)];
}

Collineation::~Collineation() = default;

void Collineation::normalize(DynamicMatrix& H) {
  // Copied first because the loop overwrites entry (2, 2) with 1 on its last pass.
  const double h22 = H(2, 2);
  if (h22 == 0.0) throw InternalError("Collineation: Matrix can't be normalized, entry at index (2, 2) is zero");
  for (double& e : H.elements) e /= h22;
}

Collineation Collineation::solve(const std::vector<HomgPoint2T<double>>& sourcePoints,
                                 const std::vector<HomgPoint2T<double>>& imagePoints, bool skipNormalization) {
  if (sourcePoints.size() != imagePoints.size())
    throw InternalError("Collineation::solve received a different number of source and image points.");
  std::vector<PointPair> pairs;
  pairs.reserve(sourcePoints.size());
  for (std::size_t i = 0; i < sourcePoints.size(); ++i) pairs.emplace_back(sourcePoints[i], imagePoints[i]);
  return solve(pairs, skipNormalization);
}

Collineation Collineation::solve(const std::vector<PointPair>& input, bool skipNormalization) {
  if (input.size() < 4)
    throw InternalError("Collineation::solve received too few point correspondences (at least four are needed).");
  if (skipNormalization) {
    DynamicMatrix H = solveLinearSystem(input);
    normalize(H);
    return Collineation(H);
  }
  std::vector<PointPair> pairs = input;
  const double n = double(uint32_t(pairs.size()));
  double csx = 0, csy = 0, cmx = 0, cmy = 0;
  for (const auto& [s, m] : pairs) {
    csx += s.x(), csy += s.y();
    cmx += m.x(), cmy += m.y();
  }
  csx *= 1.0 / n, csy *= 1.0 / n, cmx *= 1.0 / n, cmy *= 1.0 / n;
  double ds = 0, dm = 0;
  for (auto& [s, m] : pairs) {
    s.x() -= csx, s.y() -= csy;
    m.x() -= cmx, m.y() -= cmy;
    ds += std::hypot(s.x(), s.y());
    dm += std::hypot(m.x(), m.y());
  }
  // Points that all coincide have a distance sum of 0; a scale of 1 then avoids dividing by it.
  const double ss = ds > kEpsilon15 ? kSqrt2 / ds : 1.0;
  const double sm = dm > kEpsilon15 ? kSqrt2 / dm : 1.0;
  for (auto& [s, m] : pairs) {
    s.x() *= ss, s.y() *= ss;
    m.x() *= sm, m.y() *= sm;
  }
  const DynamicMatrix Ts = conditioningTransform(ss, csx, csy);
  const DynamicMatrix Tm = conditioningTransform(sm, cmx, cmy);
  const DynamicMatrix Hn = solveLinearSystem(pairs);
  DynamicMatrix TmInverse;
  MatrixFunctions::invert(TmInverse, Tm);
  // Hn maps Ts·s to Tm·m, so the original points are related by the inverse of Tm, times Hn, times
  // Ts. The order matters.
  DynamicMatrix H = (TmInverse * Hn) * Ts;
  normalize(H);
  return Collineation(H);
}

}  // namespace KRV
