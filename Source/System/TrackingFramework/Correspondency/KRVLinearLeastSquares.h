#pragma once

// Dense linear least squares: the minimum-norm solution of A x = b by LAPACK
// dgelss (SVD based; singular values below 1e-15 in single precision times the
// largest count as zero), so over-, underdetermined and rank-deficient systems
// all have a definite answer.

#include <vector>

#include "Base/KRVExport.h"
#include "Math/KRVDynamicMatrix.h"

namespace KRV {

/// x with one entry per column of A. Throws InternalError
/// "solveLinearLeastSquares: least-squares solve failed (LAPACK info <n>)"
/// when LAPACK reports a failure.
KW_EXPORT std::vector<double> solveLinearLeastSquares(const DynamicMatrix& a, const std::vector<double>& b);

/// The dgelss call itself: writes the first x.size() entries of the solution
/// into x and returns LAPACK's info (0 on success). b and x have at most
/// max(rows, cols) entries.
KW_EXPORT int solveLeastSquaresLapack(const DynamicMatrix& a, const std::vector<double>& b, std::vector<double>& x);

/// The minimum-norm least-squares solutions of A x = b for one A and many
/// right-hand sides: A's pseudo-inverse is formed once from its singular
/// value decomposition with the rank rule of solveLinearLeastSquares
/// (singular values at or below the same rcond times the largest count as
/// zero), so that each solve is one product with a cols x rows matrix. The
/// solutions are those of solveLinearLeastSquares up to rounding.
class KW_EXPORT LeastSquaresPseudoInverse {
 public:
  explicit LeastSquaresPseudoInverse(const DynamicMatrix& a);

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  /// x (cols() values) = A⁺ b (rows() values).
  void solve(const double* b, double* x) const;

 private:
  int rows_ = 0;
  int cols_ = 0;
  std::vector<double> pseudoInverse_;  // cols x rows, row by row
};

}  // namespace KRV
