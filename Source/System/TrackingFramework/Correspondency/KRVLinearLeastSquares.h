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

}  // namespace KRV
