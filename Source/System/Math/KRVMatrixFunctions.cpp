/*
 * Computes determinants, inverses, singular value decompositions and null vectors of row-major
 * matrices. Inputs are copied into column-major buffers, factorised there and copied back, so
 * LAPACK never works on the caller's storage. Small sizes go through the fixed-size dispatch,
 * which reports whether it handled n; otherwise the LAPACK code below it runs. solveHomogeneous
 * builds on svdThin, inv on invert, and orthonormalizeRotation on the full svd.
 */
#include "Math/KRVMatrixFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Math/KRVFixedHomogeneousSolve.h"
#include "Math/KRVFixedLU.h"
#include "Math/KRVFixedSizeDispatch.h"
#include "Math/KRVLapack.h"

namespace {

namespace FixedSize = KRV::FixedSize;

// Element (r, c) moves from r * cols + c to c * rows + r; in a 2 x 3 matrix, (0, 1) goes from
// index 1 to index 2.
std::vector<double> toColumnMajor(const DynamicMatrix& a) {
  std::vector<double> out(a.size());
  for (int32_t r = 0; r < a.rows; ++r)
    for (int32_t c = 0; c < a.cols; ++c) out[std::size_t(c) * a.rows + r] = a(r, c);
  return out;
}

// Indexes the elements with N as the row length, so the matrix must be N x N; out needs room for N
// * N values.
template <int N>
void toColumnMajor(const DynamicMatrix& a, double* out) {
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c) out[c * N + r] = a.elements[std::size_t(r * N + c)];
}

void fromColumnMajor(DynamicMatrix& a, const double* values, int32_t rows, int32_t cols) {
  a.resize(rows, cols);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) a(r, c) = values[std::size_t(c) * rows + r];
}

}  // namespace

namespace MatrixFunctions {

double det(const DynamicMatrix& a) {
  if (a.rows == 1 && a.cols == 1) return a.elements[0];
  const int n = a.rows;
  if (n <= 0) return 1.0;
  double result = 0.0;
  // The kernel copy assumes a square matrix, so the column count is checked before the dispatch.
  if (a.cols == n && FixedSize::dispatch(n, [&](auto size) {
        constexpr int N = size();
        double lu[N * N];
        toColumnMajor<N>(a, lu);
        result = FixedSize::luDeterminant<N>(lu);
      }))
    return result;
  std::vector<double> lu = toColumnMajor(a);
  std::vector<int> pivots(std::size_t(n), 0);
  int info = 0;
  LAPACK_dgetrf(&n, &n, lu.data(), &n, pivots.data(), &info);
  // A positive info reports an exact zero on the diagonal of U, so the product would be zero.
  if (info > 0) return 0.0;
  double d = 1.0;
  for (int i = 0; i < n; ++i) {
    d *= lu[std::size_t(i) * n + i];
    // LAPACK pivots count from 1, so a value other than i + 1 is a real row exchange, and each
    // exchange flips the sign.
    if (pivots[std::size_t(i)] != i + 1) d = -d;
  }
  return d;
}

int svdThin(DynamicMatrix& a, double* w, DynamicMatrix& v) {
  const int m = a.rows, n = a.cols;
  if (m <= 0 || n <= 0) return 0;
  std::vector<double> col = toColumnMajor(a);
  const int mn = std::min(m, n);
  // Three times the minimum that dgesvd documents, which saves a workspace query. For 12 x 10 this
  // is 3 * max(12 + 30, 50) = 150.
  const int lwork = 3 * std::max(std::max(m, n) + 3 * mn, 5 * mn);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  v.resize(n, n);
  std::vector<double> vt(std::size_t(n) * n, 0.0);
  double dummyU = 0;
  const int ldu = m;
  int info = 0;
  LAPACK_dgesvd("O", "S", &m, &n, col.data(), &m, w, &dummyU, &ldu, vt.data(), &n, work.data(), &lwork, &info);
  // Column-major V^T read row by row: element (i, k) of V is vt[i * n + k].
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) v(i, k) = vt[std::size_t(i) * n + k];
  for (int r = 0; r < m; ++r)
    for (int c = 0; c < n; ++c) a(r, c) = col[std::size_t(c) * m + r];
  return info;
}

// Takes the kernel when the matrix is tall enough and n is small, else the column of V with the
// smallest singular value. The sign of the vector is not normalised, as x and -x minimise equally
// well.
std::vector<double> solveHomogeneous(const DynamicMatrix& a) {
  const int32_t n = a.cols;
  if (n <= 0) return {};
  if (a.rows >= n) {
    std::vector<double> x(static_cast<std::size_t>(n));
    if (FixedSize::dispatch(
            n, [&](auto size) { FixedSize::smallestRightSingularVector<size()>(a.data(), a.rows, x.data()); }))
      return x;
  }
  DynamicMatrix v(n, n);
  std::vector<double> w(std::size_t(std::max(n, a.rows)), 0.0);
  // svdThin overwrites its argument, so it works on a copy.
  DynamicMatrix copy = a;
  svdThin(copy, w.data(), v);
  // The scan starts at the last index and moves only for a strictly smaller value, which keeps the
  // highest index among equal ones.
  int32_t k = n - 1;
  double smallest = w[std::size_t(k)];
  for (int32_t i = n - 2; i >= 0; --i)
    if (w[std::size_t(i)] < smallest) {
      smallest = w[std::size_t(i)];
      k = i;
    }
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int32_t i = 0; i < n; ++i) x[std::size_t(i)] = v(i, k);
  return x;
}

// u and v are replaced before a is read, so neither may be the same object as a. For an m x n
// input u is m x m, v is n x n and w has min(m, n) entries.
int svd(const DynamicMatrix& a, DynamicMatrix& u, std::vector<double>& w, DynamicMatrix& v) {
  const int m = a.rows, n = a.cols;
  const int mn = std::max(0, std::min(m, n));
  w.assign(std::size_t(mn), 0.0);
  u = DynamicMatrix(m, m);
  v = DynamicMatrix(n, n);
  if (m <= 0 || n <= 0) return 0;
  std::vector<double> col = toColumnMajor(a);
  std::vector<double> uc(std::size_t(m) * m), vt(std::size_t(n) * n);
  int info = 0, lwork = -1;
  double query = 0;
  // The query leaves col intact, so the second call can factorise the same copy.
  LAPACK_dgesvd("A", "A", &m, &n, col.data(), &m, w.data(), uc.data(), &m, vt.data(), &n, &query, &lwork, &info);
  lwork = std::max(1, static_cast<int>(query));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  LAPACK_dgesvd("A", "A", &m, &n, col.data(), &m, w.data(), uc.data(), &m, vt.data(), &n, work.data(), &lwork, &info);
  fromColumnMajor(u, uc.data(), m, m);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < n; ++k) v(i, k) = vt[std::size_t(i) * n + k];
  return info;
}

// a is copied before result is assigned, so both may be the same matrix. An empty square matrix
// counts as invertible.
bool invert(DynamicMatrix& result, const DynamicMatrix& a) {
  if (a.rows != a.cols) {
    std::printf("*********>>>FATAL:MATRIX FUNCTIONS INVERT(self) rows %d != cols %d\n", a.rows, a.cols);
    result = DynamicMatrix(a.rows, a.rows);
    return false;
  }
  const int n = a.rows;
  if (n <= 0) {
    result = DynamicMatrix(a.rows, a.cols);
    return true;
  }
  bool invertible = false;
  if (FixedSize::dispatch(n, [&](auto size) {
        constexpr int N = size();
        double lu[N * N], inverse[N * N];
        toColumnMajor<N>(a, lu);
        invertible = FixedSize::luInverse<N>(lu, inverse);
        result = DynamicMatrix(n, n);
        if (invertible) fromColumnMajor(result, inverse, n, n);
      }))
    return invertible;
  std::vector<double> lu = toColumnMajor(a);
  std::vector<int> pivots(std::size_t(n), 0);
  int info = 0;
  LAPACK_dgetrf(&n, &n, lu.data(), &n, pivots.data(), &info);
  // dgetri needs a complete factorisation, so it is skipped when dgetrf reports a zero pivot; the
  // test below then covers failures of both calls.
  if (info == 0) {
    int lwork = -1;
    double query = 0;
    LAPACK_dgetri(&n, lu.data(), &n, pivots.data(), &query, &lwork, &info);
    lwork = std::max(n, static_cast<int>(query));
    std::vector<double> work(static_cast<std::size_t>(lwork));
    LAPACK_dgetri(&n, lu.data(), &n, pivots.data(), work.data(), &lwork, &info);
  }
  if (info != 0) {
    result = DynamicMatrix(n, n);
    return false;
  }
  fromColumnMajor(result, lu.data(), n, n);
  return true;
}

bool inv(const DynamicMatrix& a, DynamicMatrix& out) {
  if (a.rows != a.cols) {
    std::printf("*********>>>FATAL:MATRIX FUNCTIONS INVERT rows %d != cols %d\n", a.rows, a.cols);
    return false;
  }
  // The inverse is built in a local matrix and moved out only at the end, which keeps out
  // unchanged on failure.
  DynamicMatrix inverse;
  bool ok = invert(inverse, a);
  // A nearly singular matrix can pass the factorisation and still overflow to infinity or NaN; the
  // loop stops at the first such entry.
  for (std::size_t i = 0; ok && i < inverse.size(); ++i) ok = std::isfinite(inverse.data()[i]);
  if (!ok) {
    std::printf("MatrixFunctions::inv: Matrix not invertible!\n");
    return false;
  }
  out = std::move(inverse);
  return true;
}

bool inv(const OXM::Math::MatrixF<double, 6, 6>& a, OXM::Math::MatrixF<double, 6, 6>& out) {
  double lu[36], inverse[36];
  a.toColumnMajor(lu);
  if (!FixedSize::luInverse<6>(lu, inverse)) {
    std::printf("MatrixFunctions::inv: Matrix not invertible!\n");
    return false;
  }
  // out is assigned only after the kernel has succeeded and works from local arrays, so it may be
  // the same object as a.
  out = OXM::Math::MatrixF<double, 6, 6>::fromColumnMajor(inverse);
  return true;
}

}  // namespace MatrixFunctions

namespace KRV {

// Dropping the singular values from U diag(w) V^T removes scale and shear and leaves an orthogonal
// matrix. For twice a rotation R the singular values are 2, 2, 2, so the matrix becomes R and the
// mean is 2. A mirrored input stays mirrored, because the sign of the determinant is not changed.
void orthonormalizeRotation(DynamicMatrix& matrix, double* meanSingularValue) {
  DynamicMatrix u, v;
  std::vector<double> w;
  MatrixFunctions::svd(matrix, u, w, v);
  matrix = u * transpose(v);
  // For a matrix without exactly three singular values the mean is not written, so the caller's
  // variable keeps its old value.
  if (meanSingularValue && w.size() == 3) *meanSingularValue = (w[0] + w[1] + w[2]) / 3.0;
}

}  // namespace KRV
