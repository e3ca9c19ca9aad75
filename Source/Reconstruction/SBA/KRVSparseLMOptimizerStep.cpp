// One Gauss-Newton step of the sparse optimiser: the block normal equations,
// their damping, the Schur complement of the B blocks, the solve of the
// reduced system and the back-substitution; and the robust error of a
// parameter set.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>

#include "Math/KRVMathUtils.h"
#include "Math/KRVMatrixFunctions.h"
#include "SBA/KRVSparseLMOptimizer.h"

namespace KRV {

namespace {

// Turns a signed count into a size; a negative count becomes 0 instead of wrapping round to a huge
// one.
std::size_t sz(int64_t v) { return v > 0 ? std::size_t(v) : 0; }

/// The data of a C or D block, or null when the list is not in use.
const double* auxiliary(const std::vector<std::vector<double>>& blocks, const std::vector<uint32_t>& index,
                        bool used, std::size_t k) {
  return used ? blocks[index[k]].data() : nullptr;
}

}  // namespace

// Sums each measurement's share into the block normal equations: J^T L J into U, V and W, and J^T
// g into eA and eB. A stop request ends it with false and leaves partial sums, so the outputs are
// usable only after true.
bool SparseLMOptimizer::buildNormalEquations(std::vector<DynamicMatrix>& U, std::vector<DynamicMatrix>& V,
                                             DynamicMatrix& W, std::vector<double>& eA, std::vector<double>& eB) {
  // Everything below is added with +=, so old sums must go first. Only the values are cleared; the
  // caller must already have given the blocks and vectors their sizes.
  for (DynamicMatrix& u : U) std::fill(u.elements.begin(), u.elements.end(), 0.0);
  for (DynamicMatrix& v : V) std::fill(v.elements.begin(), v.elements.end(), 0.0);
  std::fill(W.elements.begin(), W.elements.end(), 0.0);
  std::fill(eA.begin(), eA.end(), 0.0);
  std::fill(eB.begin(), eB.end(), 0.0);

  const std::size_t D = _iDimA;
  const std::size_t E = _iDimB;
  // Reused for every measurement without clearing: the model writes them.
  std::vector<double> JA(2 * D, 0.0);
  std::vector<double> JB(2 * E, 0.0);
  std::vector<double> LJA(2 * D);
  std::vector<double> LJB(2 * E);

  const SparseLMOptimizerModelBase& m = *model;
  const std::size_t n = m.measurements.size();
  // A list of another length is ignored: with five measurements and four entries in indexC, the
  // model gets null for both C and D.
  const bool useC = m.indexC.size() == n;
  const bool useD = useC && m.indexD.size() == n;
  const bool useSkipA = m.skipA.size() == n;
  const bool useSkipB = m.skipB.size() == n;
  MEstimator<2>& estimator = *robustEstimator;
  const std::size_t nBcols = sz(W.cols);

  for (std::size_t k = 0; k < n; ++k) {
    if (stopRequested()) return false;
    const std::size_t a = m.indexA[k];
    const std::size_t b = m.indexB[k];
    const double* pC = auxiliary(m.paramsC, m.indexC, useC, k);
    const double* pD = auxiliary(m.paramsD, m.indexD, useD, k);
    double p[2] = {0.0, 0.0};
    const double* blockA = m.paramsA[a].data();
    const double* blockB = m.paramsB[b].data();
    // A model that returns false here is asked again through the two separate calls, which write
    // the same buffers.
    if (!model->computePredictionAndJacobians(blockA, blockB, p, JA.data(), JB.data(), pC, pD)) {
      model->computePrediction(blockA, blockB, p, pC, pD);
      model->computeJacobians(blockA, blockB, JA.data(), JB.data(), pC, pD);
    }
    const double* z = m.measurements[k].data();
    // Measurement minus prediction: with this sign J^T g is the right-hand side as it stands, and
    // the solved increments are applied without negation.
    const double e[2] = {z[0] - p[0], z[1] - p[1]};
    double g[2] = {0.0, 0.0};
    // g stands in for the plain residual in the right-hand side, and L (2 x 2, row-major) is the
    // weight between the two Jacobians. Both use the same threshold as computeError.
    estimator.jacobian(e, g, RobustifierThres);
    if (stopRequested()) return false;
    double L[4] = {0.0, 0.0, 0.0, 0.0};
    estimator.hessian(e, L, RobustifierThres);
    // Free blocks come first in their list, so a and b index U, V and the rows and columns of W
    // directly. An anchored block has no place there; its skip bit is what keeps the writes below
    // in range.
    const bool sA = useSkipA && m.skipA[k];
    const bool sB = useSkipB && m.skipB[k];

    // L J (2 rows), shared by the three products.
    if (!sA)
      for (std::size_t i = 0; i < D; ++i) {
        LJA[i] = L[0] * JA[i] + L[1] * JA[D + i];
        LJA[D + i] = L[2] * JA[i] + L[3] * JA[D + i];
      }
    if (!sB)
      for (std::size_t j = 0; j < E; ++j) {
        LJB[j] = L[0] * JB[j] + L[1] * JB[E + j];
        LJB[E + j] = L[2] * JB[j] + L[3] * JB[E + j];
      }
    if (!sA && !sB) {
      for (std::size_t i = 0; i < D; ++i) {
        // W is one dense row-major matrix. With D = 6, E = 3 and 30 columns, row i = 1 of the
        // block a = 2, b = 4 starts at (2 * 6 + 1) * 30 + 4 * 3 = 402.
        double* row = W.data() + (a * D + i) * nBcols + b * E;
        for (std::size_t j = 0; j < E; ++j) row[j] += JA[i] * LJB[j] + JA[D + i] * LJB[E + j];
      }
    }
    if (!sA) {
      double* u = U[a].data();
      for (std::size_t i = 0; i < D; ++i) {
        for (std::size_t j = 0; j < D; ++j) u[i * D + j] += JA[i] * LJA[j] + JA[D + i] * LJA[D + j];
        eA[a * D + i] += JA[i] * g[0] + JA[D + i] * g[1];
      }
    }
    if (!sB) {
      double* v = V[b].data();
      for (std::size_t i = 0; i < E; ++i) {
        for (std::size_t j = 0; j < E; ++j) v[i * E + j] += JB[i] * LJB[j] + JB[E + i] * LJB[E + j];
        eB[b * E + i] += JB[i] * g[0] + JB[E + i] * g[1];
      }
    }
  }
  return true;
}

// The first call sets the damping from the largest diagonal element of all blocks; later calls use
// s.damping as they find it. With InitDampFac 0.001 and a largest element of 5000 it starts at 5.
// The blocks are changed in place, so a second call on the same blocks adds to the first.
void SparseLMOptimizer::damp(Step& s) {
  if (!s.dampingSet) {
    // The largest diagonal element; NaN never compares larger.
    double largest = 0.0;
    for (const DynamicMatrix& u : s.U)
      for (uint32_t i = 0; i < _iDimA; ++i)
        if (u(int32_t(i), int32_t(i)) > largest) largest = u(int32_t(i), int32_t(i));
    for (const DynamicMatrix& v : s.V)
      for (uint32_t i = 0; i < _iDimB; ++i)
        if (v(int32_t(i), int32_t(i)) > largest) largest = v(int32_t(i), int32_t(i));
    s.damping = InitDampFac * largest;
    s.dampingSet = true;
  }
  // A model that damps the blocks itself replaces the uniform addition below.
  if (model->addDamping(s.U, s.V, s.damping)) return;
  for (DynamicMatrix& u : s.U)
    for (uint32_t i = 0; i < _iDimA; ++i) u(int32_t(i), int32_t(i)) += s.damping;
  for (DynamicMatrix& v : s.V)
    for (uint32_t i = 0; i < _iDimB; ++i) v(int32_t(i), int32_t(i)) += s.damping;
}

// Computes Y = W Vinv and S = -Y W^T, visiting only the block pairs that share a measurement. The
// U blocks are not included; solveStep adds them afterwards, as it does for the dense products.
void SparseLMOptimizer::computeSchurComplementSparse(const std::vector<DynamicMatrix>& Vinv, const DynamicMatrix& W,
                                                     DynamicMatrix& S, DynamicMatrix& Y) {
  const std::size_t D = _iDimA;
  const std::size_t E = _iDimB;
  const std::size_t nA = sz(int64_t(_iNbA) * _iDimA);
  const std::size_t nB = sz(int64_t(_iNbB) * _iDimB);
  // The free A blocks linked to each free B block, each pair once however
  // many measurements link it, so that the result equals the dense products.
  std::vector<std::vector<uint32_t>> linked(sz(_iNbB));
  const SparseLMOptimizerModelBase& m = *model;
  // Pairs with an anchored block on either side are left out, since they have no block in W.
  for (std::size_t k = 0; k < m.measurements.size(); ++k)
    if (m.indexA[k] < uint32_t(_iNbA) && m.indexB[k] < uint32_t(_iNbB)) linked[m.indexB[k]].push_back(m.indexA[k]);
  // S is built up by subtraction and the Y blocks of unlinked pairs are never written, so both
  // rely on starting from zero.
  Y = DynamicMatrix(int32_t(nA), int32_t(nB));
  S = DynamicMatrix(int32_t(nA), int32_t(nA));
  for (std::size_t b = 0; b < linked.size(); ++b) {
    std::vector<uint32_t>& as = linked[b];
    // Links 3, 1, 3 become 1, 3. Without the removal a repeated block would be subtracted more
    // than once, and without the order a2 could lie before a and its product land below the
    // diagonal.
    std::sort(as.begin(), as.end());
    as.erase(std::unique(as.begin(), as.end()), as.end());
    const DynamicMatrix& vi = Vinv[b];
    const std::size_t viCols = sz(vi.cols);
    for (uint32_t a : as)
      for (std::size_t r = 0; r < D; ++r) {
        const double* w = W.data() + (a * D + r) * nB + b * E;
        double* y = Y.data() + (a * D + r) * nB + b * E;
        for (std::size_t c = 0; c < E && c < viCols; ++c) {
          double sum = 0.0;
          for (std::size_t j = 0; j < E; ++j) sum += w[j] * vi(int32_t(j), int32_t(c));
          y[c] = sum;
        }
      }
    // Upper triangle of S: the diagonal blocks from their diagonal on, the
    // blocks right of them whole.
    for (std::size_t i = 0; i < as.size(); ++i) {
      const std::size_t a = as[i];
      for (std::size_t i2 = i; i2 < as.size(); ++i2) {
        const std::size_t a2 = as[i2];
        for (std::size_t r = 0; r < D; ++r) {
          const double* y = Y.data() + (a * D + r) * nB + b * E;
          // In a diagonal block the elements left of the diagonal are skipped; the mirroring at
          // the end fills them.
          for (std::size_t c = (a2 == a ? r : 0); c < D; ++c) {
            const double* w = W.data() + (a2 * D + c) * nB + b * E;
            double sum = 0.0;
            for (std::size_t j = 0; j < E; ++j) sum += y[j] * w[j];
            S(int32_t(a * D + r), int32_t(a2 * D + c)) -= sum;
          }
        }
      }
    }
  }
  // Runs after all B blocks are subtracted, because it overwrites the lower triangle with the
  // finished upper one.
  for (std::size_t i = 0; i < nA; ++i)
    for (std::size_t j = i + 1; j < nA; ++j) S(int32_t(j), int32_t(i)) = S(int32_t(i), int32_t(j));
}

// Overwrites r with the solution and may overwrite S, so the caller passes copies; solveStep takes
// 0 as success. The KRV:: qualifier is needed, as the bare name would find this member instead of
// the free function.
int SparseLMOptimizer::solveBunchKaufman(DynamicMatrix& S, std::vector<double>& r, std::vector<int>& pivots) {
  pivots.assign(sz(S.rows), 0);
  return KRV::solveBunchKaufman(S.data(), S.rows, r.data(), pivots.data());
}

// Replaces S by the sum of v_i u_i^T / w_i over the kept singular values. The last
// numDroppedSingularValues ones, in the order svd returns them, are left out, so directions that S
// hardly determines do not blow up the step.
void SparseLMOptimizer::pseudoInvert(DynamicMatrix& S) {
  DynamicMatrix Us;
  DynamicMatrix Vs;
  std::vector<double> w;
  MatrixFunctions::svd(S, Us, w, Vs);
  const int64_t count = int64_t(w.size());
  if (Verbose) {
    // The nine values before the smallest, or as many as there are.
    const std::streamsize precision = std::cout.precision();
    std::cout << "svals=" << "[" << std::setprecision(17);
    // With 30 values this prints indices 20 to 28; with four it prints the first three.
    for (int64_t i = std::max<int64_t>(0, count - 10); i + 1 < count; ++i) std::cout << w[std::size_t(i)] << " ";
    std::cout << "]" << std::endl;
    std::cout.precision(precision);
  }
  std::fill(S.elements.begin(), S.elements.end(), 0.0);
  // With 12 values and 7 dropped, indices 0 to 4 remain. If as many are dropped as exist, the loop
  // does not run and S stays zero, which gives a zero A step.
  const int64_t kept = count - numDroppedSingularValues;
  for (int64_t i = 0; i < kept; ++i) {
    const double q = 1.0 / w[std::size_t(i)];
    for (int32_t row = 0; row < S.rows; ++row)
      for (int32_t col = 0; col < S.cols; ++col) S(row, col) += q * Vs(row, int32_t(i)) * Us(col, int32_t(i));
  }
}

// Eliminates the B blocks, solves S dA = eA - Y eB, then recovers dB. In scalars, with U = 4, V =
// 2, W = 2, eA = 6, eB = 2: Y = 1, S = 4 - 2 = 2, r = 6 - 2 = 4, dA = 2 and dB = (2 - 2 * 2) / 2 =
// -1. U and V are used as they stand, so damping must come before. False means S could not be
// inverted; dA and dB then keep their former contents.
bool SparseLMOptimizer::solveStep(Step& s) {
  const std::size_t D = _iDimA;
  const std::size_t E = _iDimB;
  const std::size_t nA = sz(int64_t(_iNbA) * _iDimA);
  const std::size_t nB = sz(int64_t(_iNbB) * _iDimB);

  s.Vinv.clear();
  for (const DynamicMatrix& v : s.V) {
    DynamicMatrix inverse;
    MatrixFunctions::invert(inverse, v);
    s.Vinv.push_back(std::move(inverse));
  }

  if (UseSparseMult) {
    computeSchurComplementSparse(s.Vinv, s.W, s.S, s.Y);
  } else {
    // The inverse of V is block diagonal, so each strip of E columns of Y needs only the same
    // strip of W.
    s.Y = DynamicMatrix(int32_t(nA), int32_t(nB));
    for (std::size_t b = 0; b < s.Vinv.size(); ++b) {
      const DynamicMatrix& vi = s.Vinv[b];
      for (std::size_t i = 0; i < nA; ++i) {
        const double* w = s.W.data() + i * nB + b * E;
        double* y = s.Y.data() + i * nB + b * E;
        for (int32_t c = 0; c < vi.cols; ++c) {
          double sum = 0.0;
          for (std::size_t k = 0; k < E; ++k) sum += w[k] * vi(int32_t(k), c);
          y[c] = sum;
        }
      }
    }
    s.S = DynamicMatrix(int32_t(nA), int32_t(nA));
    for (std::size_t i = 0; i < nA; ++i) {
      const double* y = s.Y.data() + i * nB;
      for (std::size_t j = 0; j < nA; ++j) {
        const double* w = s.W.data() + j * nB;
        double sum = 0.0;
        for (std::size_t k = 0; k < nB; ++k) sum += -y[k] * w[k];
        s.S(int32_t(i), int32_t(j)) = sum;
      }
    }
  }
  // Both routes leave -Y W^T in S; adding U to the diagonal blocks completes the Schur complement,
  // which must happen before the hook and the solve.
  for (std::size_t a = 0; a < s.U.size(); ++a)
    for (std::size_t r = 0; r < D; ++r)
      for (std::size_t c = 0; c < D; ++c)
        s.S(int32_t(a * D + r), int32_t(a * D + c)) += s.U[a](int32_t(r), int32_t(c));
  // Needs both the optimiser's and the model's switch. The result is not looked at, because any
  // change is made in S itself.
  if (useReducedSystemHook && model->enableReducedSystemHook) model->processReducedSystem(s.S);

  // Works on a copy, so s.eA stays intact and a failed factorisation can be followed by a fresh
  // right-hand side. Without free B blocks Y has no columns and the result is eA itself.
  const auto rightHandSide = [&] {
    std::vector<double> r = s.eA;
    if (s.Y.cols > 0)
      for (std::size_t i = 0; i < nA; ++i) {
        const double* y = s.Y.data() + i * nB;
        double sum = 0.0;
        for (std::size_t k = 0; k < nB; ++k) sum += y[k] * s.eB[k];
        r[i] -= sum;
      }
    return r;
  };
  // delta A = S^-1 r with an explicit inverse of S (replaced by it).
  const auto multiplyInverse = [&] {
    const std::vector<double> r = rightHandSide();
    s.dA.assign(sz(s.S.rows), 0.0);
    if (s.S.cols > 0) s.dA = s.S * r;
  };

  const int n = s.S.rows;
  const int method = InversionMethod.getId();
  bool solved = false;
  if (method == INVERSION_BUNCH_KAUFMAN || method == INVERSION_CHOLESKY) {
    // On a copy, so that the fallback starts from the unfactorised matrix.
    DynamicMatrix factor = s.S;
    std::vector<double> r = rightHandSide();
    const int info = method == INVERSION_BUNCH_KAUFMAN ? solveBunchKaufman(factor, r, s.pivots)
                                                       : KRV::solveCholesky(factor.data(), n, r.data());
    // r holds the solution only when info is 0; otherwise it is discarded and the Gauss-Jordan
    // route below takes over.
    if (info == 0) {
      s.dA = std::move(r);
      solved = true;
    }
  } else if (method == INVERSION_PSEUDO_INV) {
    pseudoInvert(s.S);
    multiplyInverse();
    solved = true;
  }
  if (!solved) {
    // Gauss-Jordan: the explicit inverse; a singular S leaves the step unsolved.
    DynamicMatrix inverse;
    // Reached by the remaining method ids and after a failed factorisation. s.S is replaced only
    // once the inverse exists.
    if (!MatrixFunctions::invert(inverse, s.S)) return false;
    s.S = std::move(inverse);
    multiplyInverse();
  }

  // Back-substitution: delta B_b = Vinv_b (eB - W^T delta A)_b.
  std::vector<double> u = s.eB;
  // Subtracts W^T dA row by row, which walks W in storage order and avoids forming a transpose.
  for (std::size_t i = 0; i < nA; ++i) {
    const double* w = s.W.data() + i * nB;
    const double di = s.dA[i];
    for (std::size_t j = 0; j < nB; ++j) u[j] -= di * w[j];
  }
  s.dB.assign(nB, 0.0);
  // Each B block is solved by itself with its own small inverse, since B blocks couple only
  // through A, whose increment is already known.
  for (std::size_t b = 0; b < s.Vinv.size(); ++b) {
    const DynamicMatrix& vi = s.Vinv[b];
    for (int32_t q = 0; q < vi.rows; ++q) {
      double sum = 0.0;
      for (int32_t c = 0; c < vi.cols; ++c) sum += vi(q, c) * u[b * E + std::size_t(c)];
      s.dB[b * E + std::size_t(q)] = sum;
    }
  }
  return true;
}

// Takes the parameter lists as arguments, so a trial set can be judged without touching the
// model's own. Skip bits play no part: measurements on anchored blocks count too. Without
// measurements the error is 0.
bool SparseLMOptimizer::computeError(const ParameterLists& A, const ParameterLists& B, double& error) {
  error = 0.0;
  const SparseLMOptimizerModelBase& m = *model;
  const std::size_t n = m.measurements.size();
  const bool useC = m.indexC.size() == n;
  const bool useD = useC && m.indexD.size() == n;
  for (std::size_t k = 0; k < n; ++k) {
    double p[2] = {0.0, 0.0};
    // Only the separate prediction is called here, so a model that overrides
    // computePredictionAndJacobians must also override this one; the base version would leave p at
    // zero and make the residual the measurement itself.
    model->computePrediction(A[m.indexA[k]].data(), B[m.indexB[k]].data(), p,
                             auxiliary(m.paramsC, m.indexC, useC, k), auxiliary(m.paramsD, m.indexD, useD, k));
    const double* z = m.measurements[k].data();
    const double e[2] = {z[0] - p[0], z[1] - p[1]};
    error += robustEstimator->error(e, RobustifierThres);
  }
  return true;
}

double SparseLMOptimizer::errorOf(const ParameterLists& A, const ParameterLists& B) {
  double error = 0.0;
  computeError(A, B, error);
  return error;
}

}  // namespace KRV
