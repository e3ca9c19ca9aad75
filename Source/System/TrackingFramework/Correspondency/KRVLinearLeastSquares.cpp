/*
 * Solves dense linear least-squares systems in two ways that share one relative cut-off for
 * negligible singular values. For a single right-hand side, solveLinearLeastSquares sizes the
 * solution, lets LAPACK do the work and turns a nonzero status into an exception. For many
 * right-hand sides, the constructor forms the pseudo-inverse once with Eigen, and solve only
 * multiplies by it.
 */
#include "TrackingFramework/Correspondency/KRVLinearLeastSquares.h"

#include <Eigen/Dense>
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
  // dgelss needs at least 3 min(m, n) + max(2 min(m, n), max(m, n), nrhs) doubles, which 5 max(m,
  // n) covers: for 4 x 3 it needs 9 + 6 = 15 and gets 20.
  lapack_int lwork = std::max<lapack_int>(5 * std::max(m, n), 1);
  // dgelss reads b from this buffer and overwrites it with x, so it must hold the longer of the
  // two; entries b does not supply stay zero.
  std::vector<double> rhs(static_cast<std::size_t>(ldb), 0.0);
  std::copy(b.begin(), b.begin() + std::min<std::ptrdiff_t>(b.size(), ldb), rhs.begin());
  // LAPACK expects column-major storage and destroys its input, hence a transposed copy instead of
  // a's own data.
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

LeastSquaresPseudoInverse::LeastSquaresPseudoInverse(const DynamicMatrix& a)
    : rows_(std::max(a.rows, 0)), cols_(std::max(a.cols, 0)),
      pseudoInverse_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), 0.0) {
  // With no rows the matrix stays empty, and solve then writes a zero for each column.
  if (pseudoInverse_.empty()) return;
  const Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> matrix(a.data(), rows_,
                                                                                                      cols_);
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(matrix, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::VectorXd& sigma = svd.singularValues();
  // Eigen sorts singular values in descending order, so the first is the largest. For an all-zero
  // matrix the cut is 0, no value exceeds it and the pseudo-inverse stays zero.
  const double cut = kRcond * sigma[0];
  Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>> out(pseudoInverse_.data(), cols_,
                                                                                        rows_);
  out.setZero();
  for (Eigen::Index i = 0; i < sigma.size(); ++i) {
    if (!(sigma[i] > cut)) break;  // descending: the rest count as zero too
    // Adds one rank-one piece v u^T / sigma of V S^-1 U^T.
    out.noalias() += (svd.matrixV().col(i) / sigma[i]) * svd.matrixU().col(i).transpose();
  }
}

// b and x must not overlap: x[c] is written while later rows still read all of b.
void LeastSquaresPseudoInverse::solve(const double* b, double* x) const {
  const double* row = pseudoInverse_.data();
  for (int c = 0; c < cols_; ++c, row += rows_) {
    double sum = 0.0;
    for (int r = 0; r < rows_; ++r) sum += row[r] * b[r];
    x[c] = sum;
  }
}

}  // namespace KRV
