/*
 * Provides numeric helpers that keep no state between calls. The approximations, angle conversions
 * and geometry are direct formulas, while the linear solvers choose their route by system size. A
 * solve first offers n to the fixed-size dispatch and goes to LAPACK when that declines. The const
 * overloads pass through solveOnCopies, which hands copies to the overwriting overloads, so both
 * forms share one numerical path.
 */
#include "Math/KRVMathUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "Math/KRVFixedBunchKaufman.h"
#include "Math/KRVFixedCholesky.h"
#include "Math/KRVFixedSizeDispatch.h"
#include "Math/KRVLapack.h"
#include "Math/KRVRotationFunctions.h"

namespace KRV {

// Builds the upper 32 bits of a double directly: the factor is 2^20 / ln 2, so x lands in the
// exponent field and its fraction spills into the mantissa as a linear interpolation. For x = 0
// the high word is 1072632447, which reads back as about 0.971. The exponent field stays in its
// normal range for x from about -708 to 709.
double fastExp(double x) {
  const int32_t high = static_cast<int32_t>(x * 1512775.3951951857 + 1072632447.0);
  const uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32;
  double result;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

namespace {
template <typename T>
T fastAtan2Impl(T y, T x, T halfPi, T pi, T k) {
  if (x == T(0)) {
    if (y > T(0)) return halfPi;
    if (y == T(0)) return T(0);
    return -halfPi;
  }
  // From here x is not zero. For |z| below 1 the quotient formula gives an angle near 0, which is
  // moved by pi when x is negative.
  const T z = y / x;
  if (std::fabs(static_cast<float>(z)) < 1.0f) {
    const T a = z / (T(1) + k * z * z);
    if (x < T(0)) return y < T(0) ? a - pi : a + pi;
    return a;
  }
  // For steep directions the complement is approximated instead, which gives an angle between 0
  // and pi for either sign of z; a negative y then moves it down by pi. With y = x = 1 this is
  // 1.5708 - 1 / 1.28 = 0.7896, against the exact 0.7854.
  const T a = halfPi - z / (z * z + k);
  return y < T(0) ? a - pi : a;
}
}  // namespace

float fastAtan2(float y, float x) { return fastAtan2Impl<float>(y, x, 1.5707963f, 3.14159265f, 0.28f); }

double fastAtan2(double y, double x) {
  // The constant is widened from single precision so that both overloads use the same k.
  return fastAtan2Impl<double>(y, x, 1.5707963, 3.14159265, static_cast<double>(0.28f));
}

void cartesianToSpherical(const double& x, const double& y, const double& z, double& azimuth, double& polar) {
  polar = std::acos(z);
  // At the poles the azimuth is undefined and the division below would be by zero, so it is set to
  // 0.
  if (std::fabs(z) == 1.0) {
    azimuth = 0;
    return;
  }
  azimuth = std::acos(x / std::sqrt(1 - z * z));
  // acos covers only the half circle with positive y, so other directions are mirrored: (0, -1, 0)
  // gives pi / 2 first and then 3 pi / 2.
  if (!(y > 0)) azimuth = 6.283185307179586 - azimuth;
}

void sphericalToCartesian(double& x, double& y, double& z, double azimuth, double polar) {
  x = std::cos(azimuth) * std::sin(polar);
  y = std::sin(azimuth) * std::sin(polar);
  z = std::cos(polar);
}

// Puts zero at the smallest component and swaps the other two with one sign changed, which makes
// the dot product vanish: (3, 1, 2) gives (-2, 0, 3), and -6 + 6 = 0. Leaving out the smallest
// component keeps the result from being tiny. v needs at least three elements and must not be the
// same object as out, which is cleared before v is read for the last time.
void perpendicularVector(const std::vector<double>& v, std::vector<double>& out) {
  const double ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
  // Smallest component; ties prefer z to y and y to x.
  int axis = 2;
  if (ay < az) axis = 1;
  if (ax < (axis == 1 ? ay : az)) axis = 0;
  double squaredNorm = 0;
  for (double e : v) squaredNorm += e * e;
  out.assign(3, 0.0);
  if (std::sqrt(squaredNorm) < kRotationEpsilon15) {
    out[std::size_t(axis)] = 1.0;
    return;
  }
  if (axis == 0) {
    out[1] = -v[2];
    out[2] = v[1];
  } else if (axis == 1) {
    out[0] = -v[2];
    out[2] = v[0];
  } else {
    out[0] = -v[1];
    out[1] = v[0];
  }
}

namespace {
// Points inside the circle are lifted to the half sphere with negative z; points on or outside it
// are pulled to the rim with z = 0. With radius 100, an offset of (60, 0) becomes (0.6, 0, -0.8).
// The radius must not be zero.
OXM::Math::VectorF<double, 3> onSphere(int x, int y, int cx, int cy, int radius) {
  const float px = static_cast<float>(x - cx) / static_cast<float>(radius);
  const float py = static_cast<float>(y - cy) / static_cast<float>(radius);
  const float squared = px * px + py * py;
  if (squared >= 1.0f) {
    const float n = std::sqrt(squared);
    return OXM::Math::VectorF<double, 3>(px / n, py / n, 0.0f);
  }
  return OXM::Math::VectorF<double, 3>(px, py, -std::sqrt(1.0f - squared));
}
}  // namespace

DynamicMatrix arcballRotation(int x1, int y1, int x2, int y2, int cx, int cy, int radius) {
  const OXM::Math::VectorF<double, 3> p1 = onSphere(x1, y1, cx, cy, radius);
  const OXM::Math::VectorF<double, 3> p2 = onSphere(x2, y2, cx, cy, radius);
  const OXM::Math::VectorF<double, 3> d = p2 - p1;
  double length = d.norm();
  // Coinciding points would divide zero by zero; with a divisor of 1 the rotation vector becomes
  // zero instead.
  const double divisor = length == 0 ? 1.0 : length;
  const OXM::Math::VectorF<double, 3> r = p1.cross(d / divisor) * length;
  return DynamicMatrix(rotationMatrixFromRotationVector(r));
}

void projectPointOntoLine(double& x, double& y, const std::vector<double>& line) {
  const double a = line[0], b = line[1], c = line[2];
  const double d = a * a + b * b;
  // Both results need the original coordinates, and x is overwritten before y is computed. The
  // line needs a or b different from zero. For the line (1, 0, -2) the point (5, 3) moves to (2,
  // 3).
  const double px = x, py = y;
  x = (b * b * px - a * b * py - a * c) / d;
  y = (a * a * py - a * b * px - b * c) / d;
}

namespace {
// Systems up to this size are solved with workspaces on the stack: the
// per-iteration solves of the optimisers then cost no allocation and no
// workspace query. Those of at most FixedSize::kLargestSize unknowns run the
// fixed-size kernels, which take LAPACK's pivots and report failures as it does.
constexpr int kSmallSystem = 16;
// The block size LAPACK's symmetric factorisation asks for; with at least
// n times this much workspace it takes the same path as after a query.
constexpr int kSymmetricBlock = 64;

int lapackBunchKaufman(double* a, int n, double* b, int* pivots) {
  const int nrhs = 1;
  int info = 0;
  if (n >= 1 && n <= kSmallSystem) {
    double work[kSymmetricBlock * kSmallSystem];
    int lwork = kSymmetricBlock * n;
    // The row-major matrix needs no transposition because it is symmetric; the "U" triangle of
    // LAPACK is the lower one in row-major order.
    LAPACK_dsysv("U", &n, &nrhs, a, &n, pivots, b, &n, work, &lwork, &info);
    return info;
  }
  // A length of -1 asks only for the best workspace size, returned in query, and leaves a and b
  // untouched for the real call.
  int lwork = -1;
  double query = 0;
  LAPACK_dsysv("U", &n, &nrhs, a, &n, pivots, b, &n, &query, &lwork, &info);
  if (info != 0) return info;
  lwork = std::max(1, static_cast<int>(query));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  LAPACK_dsysv("U", &n, &nrhs, a, &n, pivots, b, &n, work.data(), &lwork, &info);
  return info;
}

// Runs `solve` (one of the in-place solvers) on copies of A and b, writing the
// solution back only on success.
template <typename Solve>
int solveOnCopies(const double* a, int n, double* b, Solve&& solve) {
  if (n >= 1 && n <= kSmallSystem) {
    double factor[kSmallSystem * kSmallSystem];
    double x[kSmallSystem];
    std::copy(a, a + std::size_t(n) * n, factor);
    std::copy(b, b + n, x);
    // A failed solver may leave partial results in x, so b is written only for info 0. Pivots are
    // not copied and can change even on failure.
    const int info = solve(factor, x);
    if (info == 0) std::copy(x, x + n, b);
    return info;
  }
  std::vector<double> factor(a, a + std::size_t(std::max(0, n)) * std::max(0, n));
  std::vector<double> x(b, b + std::max(0, n));
  const int info = solve(factor.data(), x.data());
  if (info == 0) std::copy(x.begin(), x.end(), b);
  return info;
}
}  // namespace

int solveBunchKaufman(double* a, int n, double* b, int* pivots) {
  int info = 0;
  if (FixedSize::dispatch(n, [&](auto size) { info = FixedSize::bunchKaufmanSolve<size()>(a, pivots, b); }))
    return info;
  return lapackBunchKaufman(a, n, b, pivots);
}

int solveBunchKaufman(const double* a, int n, double* b, int* pivots) {
  // The non-const pointers given to the lambda select the overwriting overload; const ones would
  // call this function again without end.
  return solveOnCopies(a, n, b, [&](double* factor, double* x) { return solveBunchKaufman(factor, n, x, pivots); });
}

int solveBunchKaufman(DynamicMatrix& a, std::vector<double>& b, std::vector<int>& pivots) {
  pivots.resize(std::size_t(std::max(0, a.rows)));
  return solveBunchKaufman(a.data(), a.rows, b.data(), pivots.data());
}

int solveCholesky(double* a, int n, double* b) {
  int info = 0;
  if (FixedSize::dispatch(n, [&](auto size) { info = FixedSize::choleskySolve<size()>(a, b); })) return info;
  const int nrhs = 1;
  // The "L" triangle of LAPACK is the upper one of the row-major matrix. A positive info means
  // that a leading minor is not positive definite, and no solution is computed.
  LAPACK_dposv("L", &n, &nrhs, a, &n, b, &n, &info);
  return info;
}

int solveCholesky(const double* a, int n, double* b) {
  return solveOnCopies(a, n, b, [&](double* factor, double* x) { return solveCholesky(factor, n, x); });
}

int solveCholesky(DynamicMatrix& a, std::vector<double>& b) { return solveCholesky(a.data(), a.rows, b.data()); }

int complexEigenvalues(std::complex<double>* a, int n, std::complex<double>* eigenvalues,
                       std::complex<double>* rightEigenvectors) {
  const int one = 1;
  int info = 0, lwork = -1;
  auto* rwork = static_cast<double*>(std::malloc(sizeof(double) * std::size_t(std::max(1, 2 * n))));
  if (!rwork) throw std::bad_alloc();
  std::complex<double> query;
  std::complex<double> dummyLeft;
  // The first call only queries the workspace. With "N" the left eigenvectors are not computed, so
  // a dummy with leading dimension 1 is enough.
  LAPACK_zgeev("N", "V", &n, a, &n, eigenvalues, &dummyLeft, &one, rightEigenvectors, &n, &query, &lwork, rwork,
               &info);
  lwork = std::max(1, static_cast<int>(query.real()));
  auto* work = static_cast<std::complex<double>*>(std::malloc(sizeof(std::complex<double>) * std::size_t(lwork)));
  // rwork is a plain malloc block, so it has to be released by hand before the throw.
  if (!work) {
    std::free(rwork);
    throw std::bad_alloc();
  }
  LAPACK_zgeev("N", "V", &n, a, &n, eigenvalues, &dummyLeft, &one, rightEigenvectors, &n, work, &lwork, rwork,
               &info);
  std::free(work);
  std::free(rwork);
  return info;
}

}  // namespace KRV
