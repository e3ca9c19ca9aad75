#include "TrackingFramework/Correspondency/KRVLinearLeastSquares.h"

#include <algorithm>
#include <string>

#include "Base/KRVException.h"
#include "Math/KRVLapack.h"

namespace KRV {

namespace {

// 1e-15 rounded to single precision, as the estimators have always used it.
constexpr double kRcond = static_cast<double>(1e-15f);

}  // namespace

int solveLeastSquaresLapack(const DynamicMatrix& a, const std::vector<double>& b, std::vector<double>& x) {
  lapack_int m = a.rows;
  lapack_int n = a.cols;
  lapack_int nrhs = 1;
  lapack_int lda = std::max<lapack_int>(m, 1);
  lapack_int ldb = std::max<lapack_int>(std::max(m, n), 1);
  lapack_int lwork = std::max<lapack_int>(5 * std::max(m, n), 1);
  std::vector<double> rhs(static_cast<std::size_t>(ldb), 0.0);
  std::copy(b.begin(), b.begin() + std::min<std::ptrdiff_t>(b.size(), ldb), rhs.begin());
  std::vector<double> columnMajor(static_cast<std::size_t>(m) * static_cast<std::size_t>(n));
  for (lapack_int r = 0; r < m; ++r)
    for (lapack_int c = 0; c < n; ++c) columnMajor[static_cast<std::size_t>(c) * m + r] = a(r, c);
  std::vector<double> singular(static_cast<std::size_t>(std::max<lapack_int>(std::min(m, n), 1)));
  std::vector<double> work(static_cast<std::size_t>(lwork));
  double rcond = kRcond;
  lapack_int rank = 0;
  lapack_int info = 0;
  LAPACK_dgelss(&m, &n, &nrhs, columnMajor.data(), &lda, rhs.data(), &ldb, singular.data(), &rcond, &rank,
                work.data(), &lwork, &info);
  const std::size_t count = std::min(x.size(), rhs.size());
  std::copy(rhs.begin(), rhs.begin() + static_cast<std::ptrdiff_t>(count), x.begin());
  return info;
}

std::vector<double> solveLinearLeastSquares(const DynamicMatrix& a, const std::vector<double>& b) {
  std::vector<double> x(a.cols > 0 ? static_cast<std::size_t>(a.cols) : 0, 0.0);
  const int info = solveLeastSquaresLapack(a, b, x);
  if (info != 0)
    throw InternalError("solveLinearLeastSquares: least-squares solve failed (LAPACK info " + std::to_string(info) +
                        ")");
  return x;
}

}  // namespace KRV
