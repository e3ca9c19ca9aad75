/*
 * Minimises the robust error of measurements that each link up to two parameter blocks, one from
 * either group. LMOptimize drives each iteration: it builds the normal equations, damps them,
 * eliminates one group by a Schur complement, solves for the other group and back-substitutes. The
 * step is then applied to the parameter objects themselves, so it is bracketed by backups, and
 * refreshStates must follow every change of parameters before an error is evaluated.
 * reduceFirstGroup decides which group stays in the reduced system. The block number
 * (getUserValue) and the offset (getUserValue2) of a parameter tie it to its place in the matrices
 * of Work.
 */
#include "SBA/KRVSparseLMOptimizer2.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <utility>

#include <Eigen/QR>

#include "LMOptimization/KRVMEstimatorSettings.h"
#include "SBA/KRVLMStepControl.h"
#include "Math/KRVDynamicMatrix.h"
#include "Math/KRVMathUtils.h"
#include "Math/KRVMatrixFunctions.h"

namespace KRV {

// Matrices and scratch of a single run, sized once by LMOptimize and refilled in each iteration. U
// and V hold the diagonal blocks of the reduced and the eliminated group, W their coupling, gA and
// gB the right-hand sides.
template <int N>
struct SparseLMOptimizer2<N>::Work {
  BlockMatrices U;
  BlockMatrices V;
  BlockMatrices Vinverse;
  Eigen::MatrixXd W;
  Eigen::VectorXd gA;
  Eigen::VectorXd gB;
  Eigen::MatrixXd Y;
  Eigen::MatrixXd S;
  Eigen::VectorXd dA;
  Eigen::VectorXd dB;
  Eigen::Index nA = 0;
  Eigen::Index nB = 0;
  // When false, W, Y, gB and dB stay empty and must not be touched; the reduced system is then
  // just U.
  bool withEliminated = false;
  /// Jacobian scratch of the first and second parameter of a measurement.
  std::vector<double> jacobian1;
  std::vector<double> jacobian2;
  std::vector<int> pivots;
};

template <int N>
SparseLMOptimizer2<N>::SparseLMOptimizer2() {
  createEstimatorParameterModeEnum(EstimatorParameterMode);
}

template <int N>
SparseLMOptimizer2<N>::~SparseLMOptimizer2() = default;

// The counters go back to zero with the lists because LMOptimize relies on them, not on list
// sizes, to see whether there is work and to form mean errors.
template <int N>
void SparseLMOptimizer2<N>::resetProblem(uint64_t reserveFirst, uint64_t reserveSecond) {
  freeBlockCountFirst = 0;
  freeBlockCountSecond = 0;
  measurementCount = 0;
  firstGroup.clear();
  secondGroup.clear();
  errorIntermediates.clear();
  jacobianIntermediates.clear();
  measurements.clear();
  firstGroup.reserve(reserveFirst);
  secondGroup.reserve(reserveSecond);
}

// Adds the same absolute amount to every diagonal entry, whatever its size: with damping 2,
// entries 10 and 1000 become 12 and 1002. Has to run before reduce, which inverts the eliminated
// blocks.
template <int N>
bool SparseLMOptimizer2<N>::addDamping(BlockMatrices& reduced, BlockMatrices& eliminated, double damping) {
  for (Eigen::MatrixXd& m : reduced) m.diagonal().array() += damping;
  for (Eigen::MatrixXd& m : eliminated) m.diagonal().array() += damping;
  return true;
}

// Leaves the matrix as it is and reports that nothing was added.
template <int N>
bool SparseLMOptimizer2<N>::addRegularizer(Eigen::MatrixXd&) {
  return false;
}

// Sums the magnitudes per group for the small-step test. Fixed blocks are passed over in the
// eliminated group only.
template <int N>
void SparseLMOptimizer2<N>::computeParameterNorms(double& NA, double& NB) {
  NA = 0.0;
  NB = 0.0;
  for (const auto& p : reducedGroup()) {
    double magnitude = 0.0;
    p->computeNorm(&magnitude);
    NA += magnitude;
  }
  for (const auto& p : eliminatedGroup()) {
    if (p->getFreeDimension() == 0) continue;
    double magnitude = 0.0;
    p->computeNorm(&magnitude);
    NB += magnitude;
  }
}

// Measurements with robust functions bring their residual in robustError; the others give observed
// minus predicted. Both depend on the state left by refreshStates.
template <int N>
typename SparseLMOptimizer2<N>::Residual SparseLMOptimizer2<N>::residualOf(Measurement& m) {
  Residual r;
  if (m.hasRobustFunctions()) {
    for (int i = 0; i < N; ++i) r[i] = m.robustError[i];
    return r;
  }
  double predicted[N];
  m.computeError(predicted);
  const double* observed = m.getSelectedCandidate();
  for (int i = 0; i < N; ++i) r[i] = observed[i] - predicted[i];
  return r;
}

// Intermediates come first, since a measurement state that draws on one would otherwise see its
// old value.
template <int N>
void SparseLMOptimizer2<N>::refreshStates() {
  for (auto& i : errorIntermediates) i->compute();
  for (auto& m : measurements) m->updateState();
}

// Returns the sum of the robust losses, not a mean, under the current robustifierThreshold; errors
// are comparable only while that threshold stays the same.
template <int N>
double SparseLMOptimizer2<N>::evaluateError() {
  if (collectParameterErrors) {
    for (auto& p : firstGroup) p->resetError();
    for (auto& p : secondGroup) p->resetError();
  }
  double total = 0.0;
  for (auto& m : measurements) {
    const Residual r = residualOf(*m);
    total += robustifier->error(r.data(), robustifierThreshold);
    // Each parameter collects the plain residual length, without the robust loss: a residual of
    // (3, 4) adds 5 to both of its parameters.
    if (collectParameterErrors) {
      const double magnitude = r.norm();
      if (auto p = m->getParameter1()) p->addError(magnitude);
      if (auto p = m->getParameter2()) p->addError(magnitude);
    }
  }
  return total;
}

// Turns the residual lengths of the current state into a threshold, so refreshStates must have
// run. For lengths 1, 2, 3 and 10 with RobustifierThres = 3, the adaptive mode gives 4 * 3 = 12
// and the median mode 3 * 3 = 9.
template <int N>
double SparseLMOptimizer2<N>::deriveThreshold() {
  const int mode = EstimatorParameterMode.getId();
  if (mode == PARAMETER_FIXED) return RobustifierThres;
  if (mode != PARAMETER_ADAPTIVE && mode != PARAMETER_ADAPTIVEMEDIAN) return 0.0;
  std::vector<double> magnitudes;
  magnitudes.reserve(measurements.size());
  for (auto& m : measurements) magnitudes.push_back(residualOf(*m).norm());
  if (magnitudes.empty()) return 0.0;
  if (mode == PARAMETER_ADAPTIVE) {
    double sum = 0.0;
    for (double v : magnitudes) sum += v;
    return sum / double(magnitudes.size()) * RobustifierThres;
  }
  // An even count takes the upper of the two middle values. nth_element reorders only the local
  // list.
  const std::size_t middle = magnitudes.size() / 2;
  std::nth_element(magnitudes.begin(), magnitudes.begin() + std::ptrdiff_t(middle), magnitudes.end());
  return magnitudes[middle] * RobustifierThres;
}

// Sums each measurement's share J^T H J and J^T g into the blocks of its parameters. A missing or
// fixed parameter has dimension 0 and adds nothing, but the other one still gets its share.
template <int N>
void SparseLMOptimizer2<N>::buildNormalEquations(Work& w) {
  for (auto& u : w.U) u.setZero();
  for (auto& v : w.V) v.setZero();
  w.gA.setZero();
  if (w.withEliminated) {
    w.W.setZero();
    w.gB.setZero();
  }
  using RowMajorJacobian = Eigen::Matrix<double, N, Eigen::Dynamic, Eigen::RowMajor>;
  for (auto& m : measurements) {
    OptimizationParameter* p1 = m->getParameter1().get();
    OptimizationParameter* p2 = m->getParameter2().get();
    // The scratch is shared by all measurements, so values of the previous one must not linger.
    std::fill(w.jacobian1.begin(), w.jacobian1.end(), 0.0);
    std::fill(w.jacobian2.begin(), w.jacobian2.end(), 0.0);
    Residual r;
    if (m->hasRobustFunctions()) {
      m->computeRobustJacobian(w.jacobian1.data(), w.jacobian2.data());
      // The sign is turned so that r has the sense of observed minus predicted, as in the other
      // branch.
      for (int i = 0; i < N; ++i) r[i] = -m->robustError[i];
    } else {
      double predicted[N];
      m->computeErrorAndJacobian(predicted, w.jacobian1.data(), w.jacobian2.data());
      const double* observed = m->getSelectedCandidate();
      for (int i = 0; i < N; ++i) r[i] = observed[i] - predicted[i];
    }
    // From here on a is the reduced and b the eliminated parameter; the Jacobians have to be
    // swapped along with them.
    OptimizationParameter* a = reduceFirstGroup ? p1 : p2;
    OptimizationParameter* b = reduceFirstGroup ? p2 : p1;
    const double* ja = reduceFirstGroup ? w.jacobian1.data() : w.jacobian2.data();
    const double* jb = reduceFirstGroup ? w.jacobian2.data() : w.jacobian1.data();
    const Eigen::Index da = a ? Eigen::Index(a->getFreeDimension()) : 0;
    const Eigen::Index db = b ? Eigen::Index(b->getFreeDimension()) : 0;

    Residual g;
    Eigen::Matrix<double, N, N, Eigen::RowMajor> H;
    // The loss supplies the gradient g and the N x N weight H for this residual, so its pull
    // depends on the threshold.
    robustifier->jacobian(r.data(), g.data(), robustifierThreshold);
    robustifier->hessian(r.data(), H.data(), robustifierThreshold);

    const Eigen::Map<const RowMajorJacobian> Ja(ja, N, da);
    const Eigen::Map<const RowMajorJacobian> Jb(jb, N, db);
    if (da > 0) {
      // getUserValue must number the free blocks in group order, since U and V hold no entry for
      // fixed ones.
      w.U[a->getUserValue()].noalias() += Ja.transpose() * H * Ja;
      w.gA.segment(Eigen::Index(a->getUserValue2()), da).noalias() += Ja.transpose() * g;
    }
    if (db > 0) {
      w.V[b->getUserValue()].noalias() += Jb.transpose() * H * Jb;
      w.gB.segment(Eigen::Index(b->getUserValue2()), db).noalias() += Jb.transpose() * g;
    }
    if (da > 0 && db > 0)
      w.W.block(Eigen::Index(a->getUserValue2()), Eigen::Index(b->getUserValue2()), da, db).noalias() +=
          Ja.transpose() * H * Jb;
  }
}

namespace {

/// The inverse of a square block through the numerics' LU inverse (1 x 1
/// blocks directly); a singular block gives zeros, as that inverse does.
Eigen::MatrixXd invertBlock(const Eigen::MatrixXd& block) {
  const Eigen::Index n = block.rows();
  // A zero pivot gives 0 in place of an infinite inverse, so that block drops out of Y and gets no
  // increment.
  if (n == 1) {
    Eigen::MatrixXd inverse(1, 1);
    inverse(0, 0) = block(0, 0) != 0.0 ? 1.0 / block(0, 0) : 0.0;
    return inverse;
  }
  const int32_t size = static_cast<int32_t>(n);
  DynamicMatrix a(size, size);
  for (Eigen::Index r = 0; r < n; ++r)
    for (Eigen::Index c = 0; c < n; ++c) a(static_cast<int32_t>(r), static_cast<int32_t>(c)) = block(r, c);
  DynamicMatrix result;
  MatrixFunctions::invert(result, a);
  Eigen::MatrixXd inverse = Eigen::MatrixXd::Zero(n, n);
  // The result is copied only when it has the full size; otherwise the zeros stay.
  if (result.size() == std::size_t(n * n))
    for (Eigen::Index r = 0; r < n; ++r)
      for (Eigen::Index c = 0; c < n; ++c) inverse(r, c) = result(static_cast<int32_t>(r), static_cast<int32_t>(c));
  return inverse;
}

}  // namespace

// Forms S = U - W V^-1 W^T and leaves Y = W V^-1 for solveReduced. With scalars U = 4, V = 2 and W
// = 2, Y is 1 and S is 4 - 2 = 2.
template <int N>
void SparseLMOptimizer2<N>::reduce(Work& w) {
  for (std::size_t j = 0; j < w.V.size(); ++j) w.Vinverse[j] = invertBlock(w.V[j]);

  w.S.setZero();
  if (w.withEliminated) {
    Parameters& eliminated = eliminatedGroup();
    if (!UseSparseMult) {
      // Y = W diag(V_j^-1), column block by column block.
      for (const auto& p : eliminated) {
        const Eigen::Index d = Eigen::Index(p->getFreeDimension());
        if (d == 0) continue;
        const Eigen::Index offset = Eigen::Index(p->getUserValue2());
        w.Y.middleCols(offset, d).noalias() = w.W.middleCols(offset, d) * w.Vinverse[p->getUserValue()];
      }
      // S was zeroed before, so it now holds just the negative correction; the U blocks are added
      // at the end for both variants.
      w.S.noalias() -= w.Y * w.W.transpose();
    } else {
      // Block products over the linked pairs only. Each (reduced, eliminated)
      // pair enters once however many measurements link it, so the result
      // equals the dense products.
      std::map<OptimizationParameter*, std::set<OptimizationParameter*>> reducedOf;
      // A set, because W already sums all measurements of a pair; visiting the pair twice would
      // subtract its product twice.
      std::set<std::pair<OptimizationParameter*, OptimizationParameter*>> pairs;
      for (auto& m : measurements) {
        OptimizationParameter* a = (reduceFirstGroup ? m->getParameter1() : m->getParameter2()).get();
        OptimizationParameter* b = (reduceFirstGroup ? m->getParameter2() : m->getParameter1()).get();
        // Fixed or missing parameters own no rows or columns in W, so they form no pair.
        if (!a || !b || a->getFreeDimension() == 0 || b->getFreeDimension() == 0) continue;
        reducedOf[b].insert(a);
        pairs.emplace(a, b);
      }
      w.Y.setZero();
      for (const auto& [a, b] : pairs) {
        const Eigen::Index da = Eigen::Index(a->getFreeDimension());
        const Eigen::Index db = Eigen::Index(b->getFreeDimension());
        const Eigen::Index oa = Eigen::Index(a->getUserValue2());
        const Eigen::Index ob = Eigen::Index(b->getUserValue2());
        w.Y.block(oa, ob, da, db).noalias() = w.W.block(oa, ob, da, db) * w.Vinverse[b->getUserValue()];
        // All reduced blocks that share b couple with each other. This needs the complete
        // reducedOf, hence the separate loop before.
        for (OptimizationParameter* k : reducedOf[b]) {
          // Skips the lower half: if a0 and a1 share b, the pairs give S(0,0), S(0,1) and S(1,1),
          // and S(1,0) is mirrored below.
          if (k->getUserValue() < a->getUserValue()) continue;
          const Eigen::Index dk = Eigen::Index(k->getFreeDimension());
          const Eigen::Index ok = Eigen::Index(k->getUserValue2());
          w.S.block(oa, ok, da, dk).noalias() -= w.Y.block(oa, ob, da, db) * w.W.block(ok, ob, dk, db).transpose();
        }
      }
      // Only blocks at or after the diagonal were formed.
      for (const auto& a : reducedGroup()) {
        if (a->getFreeDimension() == 0) continue;
        for (const auto& k : reducedGroup()) {
          if (k->getFreeDimension() == 0 || k->getUserValue() <= a->getUserValue()) continue;
          const Eigen::Index oa = Eigen::Index(a->getUserValue2());
          const Eigen::Index ok = Eigen::Index(k->getUserValue2());
          const Eigen::Index da = Eigen::Index(a->getFreeDimension());
          const Eigen::Index dk = Eigen::Index(k->getFreeDimension());
          w.S.block(ok, oa, dk, da) = w.S.block(oa, ok, da, dk).transpose();
        }
      }
    }
  }
  for (const auto& p : reducedGroup()) {
    const Eigen::Index d = Eigen::Index(p->getFreeDimension());
    if (d == 0) continue;
    const Eigen::Index offset = Eigen::Index(p->getUserValue2());
    // The damping is already in U here, so S is damped without a further step.
    w.S.block(offset, offset, d, d) += w.U[p->getUserValue()];
  }
  if (regularizerEnabled && regularizerAvailable) addRegularizer(w.S);
}

// Solves S dA = gA - Y gB. With the scalars from reduce and gA = 6, gB = 2, the right side is 6 -
// 2 = 4 and dA = 4 / 2 = 2.
template <int N>
void SparseLMOptimizer2<N>::solveReduced(Work& w) {
  Eigen::VectorXd rhs = w.gA;
  if (w.withEliminated) rhs.noalias() -= w.Y * w.gB;
  const int n = int(w.nA);
  // The solvers work in place on dA, so rhs is kept for the fallback.
  w.dA = rhs;
  // Starts as a failure, so a method other than the two below goes straight to the QR solve.
  int info = -1;
  // S is symmetric, so its storage order does not matter to the solvers.
  if (inversionMethod.getId() == INVERSION_BUNCH_KAUFMAN) {
    w.pivots.assign(std::size_t(n), 0);
    info = solveBunchKaufman(static_cast<const double*>(w.S.data()), n, w.dA.data(), w.pivots.data());
  } else if (inversionMethod.getId() == INVERSION_CHOLESKY) {
    info = solveCholesky(static_cast<const double*>(w.S.data()), n, w.dA.data());
  }
  // Also reached when a factorisation reports failure. Column pivoting lets QR return a solution
  // for a rank-deficient S too.
  if (info != 0) w.dA = w.S.colPivHouseholderQr().solve(rhs);
}

// Computes dB = V^-1 (gB - W^T dA) block by block, so dA must be final. The scalars above give (2
// - 2 * 2) / 2 = -1, and 4 * 2 + 2 * (-1) = 6 confirms the first equation.
template <int N>
void SparseLMOptimizer2<N>::backSubstitute(Work& w) {
  if (!w.withEliminated) return;
  const Eigen::VectorXd t = w.gB - w.W.transpose() * w.dA;
  for (const auto& p : eliminatedGroup()) {
    const Eigen::Index d = Eigen::Index(p->getFreeDimension());
    if (d == 0) continue;
    const Eigen::Index offset = Eigen::Index(p->getUserValue2());
    w.dB.segment(offset, d).noalias() = w.Vinverse[p->getUserValue()] * t.segment(offset, d);
  }
}

// Changes the parameters in place, so callers store backups first and restore them before trying
// another scale. States and errors are stale until refreshStates runs.
template <int N>
void SparseLMOptimizer2<N>::applyStep(Work& w, double scale) {
  std::vector<double> increment;
  const auto apply = [&](Parameters& group, const Eigen::VectorXd& step) {
    for (const auto& p : group) {
      const Eigen::Index d = Eigen::Index(p->getFreeDimension());
      // Fixed blocks have no entries in the step.
      if (d == 0) continue;
      increment.resize(std::size_t(d));
      for (Eigen::Index i = 0; i < d; ++i) increment[std::size_t(i)] = scale * step[Eigen::Index(p->getUserValue2()) + i];
      p->applyUpdate(increment.data());
    }
  };
  apply(reducedGroup(), w.dA);
  if (w.withEliminated) apply(eliminatedGroup(), w.dB);
}

// Backups cover every free block of both groups, so that a rejected step
// restores exactly the values it changed.
template <int N>
void SparseLMOptimizer2<N>::storeBackups() {
  for (auto& p : firstGroup)
    if (p->getFreeDimension() != 0) p->storeBackup();
  for (auto& p : secondGroup)
    if (p->getFreeDimension() != 0) p->storeBackup();
}

// Goes back to the point before the current step and can be repeated, as the line search does.
// Only parameters are restored; the states need refreshStates before the next error.
template <int N>
void SparseLMOptimizer2<N>::restoreBackups() {
  for (auto& p : firstGroup)
    if (p->getFreeDimension() != 0) p->restoreBackup();
  for (auto& p : secondGroup)
    if (p->getFreeDimension() != 0) p->restoreBackup();
}

// A second, independent slot that holds the fallback of the undamped mode: the start of the run,
// then each accepted full step.
template <int N>
void SparseLMOptimizer2<N>::storeSecondaryBackups() {
  for (auto& p : firstGroup)
    if (p->getFreeDimension() != 0) p->storeSecondaryBackup();
  for (auto& p : secondGroup)
    if (p->getFreeDimension() != 0) p->storeSecondaryBackup();
}

template <int N>
void SparseLMOptimizer2<N>::restoreSecondaryBackups() {
  for (auto& p : firstGroup)
    if (p->getFreeDimension() != 0) p->restoreSecondaryBackup();
  for (auto& p : secondGroup)
    if (p->getFreeDimension() != 0) p->restoreSecondaryBackup();
}

// Runs the iterations and returns the stop code: 1 when the iterations run out, 2 for a small
// error change, 3 for a small step, 7 for nothing to optimise, 9 for too many rejections and 10
// for an error that is not a number. The parameters are left at the last point reached.
template <int N>
int32_t SparseLMOptimizer2<N>::LMOptimize() {
  finalMeanError = -1.0;
  stopCode = 0;
  // Only the reduced group must have free blocks; without eliminated ones the reduced system is
  // solved alone.
  const uint64_t reducedFree = reduceFirstGroup ? freeBlockCountFirst : freeBlockCountSecond;
  if (reducedFree == 0 || measurementCount == 0) {
    stopCode = 7;
    return stopCode;
  }
  storeSecondaryBackups();
  noDamping = InitDampFac <= 0.0;

  Work w;
  // Assigns offsets and creates a zero block per free parameter. Dimensions 6, 0 and 6 give
  // offsets 0, 6 and 6, two blocks, a total of 12 and maxDim 6.
  const auto makeBlocks = [](Parameters& group, BlockMatrices& blocks, uint64_t& maxDim) {
    Eigen::Index offset = 0;
    maxDim = 0;
    for (const auto& p : group) {
      const uint64_t d = p->getFreeDimension();
      p->setUserValue2(uint64_t(offset));
      offset += Eigen::Index(d);
      maxDim = std::max(maxDim, d);
      if (d != 0) blocks.push_back(Eigen::MatrixXd::Zero(Eigen::Index(d), Eigen::Index(d)));
    }
    return offset;
  };
  w.nA = makeBlocks(reducedGroup(), w.U, maxBlockDimReduced);
  w.nB = makeBlocks(eliminatedGroup(), w.V, maxBlockDimEliminated);
  w.Vinverse.resize(w.V.size());
  w.withEliminated = eliminatedFreeCount() != 0;
  w.gA = Eigen::VectorXd::Zero(w.nA);
  w.dA = Eigen::VectorXd::Zero(w.nA);
  w.S = Eigen::MatrixXd::Zero(w.nA, w.nA);
  if (w.withEliminated) {
    w.W = Eigen::MatrixXd::Zero(w.nA, w.nB);
    w.Y = Eigen::MatrixXd::Zero(w.nA, w.nB);
    w.gB = Eigen::VectorXd::Zero(w.nB);
    w.dB = Eigen::VectorXd::Zero(w.nB);
  }
  // The scratch follows the measurement's first and second parameter, not the reduced and
  // eliminated roles, so the sizes are mapped back.
  const uint64_t firstDim = reduceFirstGroup ? maxBlockDimReduced : maxBlockDimEliminated;
  const uint64_t secondDim = reduceFirstGroup ? maxBlockDimEliminated : maxBlockDimReduced;
  w.jacobian1.assign(std::size_t(N * std::max<uint64_t>(firstDim, 1)), 0.0);
  w.jacobian2.assign(std::size_t(N * std::max<uint64_t>(secondDim, 1)), 0.0);

  // The order matters: the threshold is derived from fresh states, and the first error already
  // uses that threshold.
  refreshStates();
  robustifierThreshold = deriveThreshold();
  double e = evaluateError();
  const double count = double(measurementCount);

  uint32_t it = 0;
  if (MaxLMIter != 0) {
    double lambda = 0.0;
    bool dampingInitialised = false;
    int32_t rejections = 0;
    int32_t negativeLengths = 0;
    for (; it < MaxLMIter; ++it) {
      for (auto& i : jacobianIntermediates) i->compute();
      buildNormalEquations(w);
      if (!noDamping) {
        // Done once, at the first damped iteration, which comes late when the run starts undamped.
        // With InitDampFac = 1e-3 and a largest diagonal entry of 2000, lambda starts at 2.
        if (!dampingInitialised) {
          double largest = 0.0;
          for (const auto& u : w.U) largest = std::max(largest, u.diagonal().maxCoeff());
          for (const auto& v : w.V) largest = std::max(largest, v.diagonal().maxCoeff());
          lambda = InitDampFac * largest;
          dampingInitialised = true;
        }
        addDamping(w.U, w.V, lambda);
      }
      reduce(w);
      solveReduced(w);
      backSubstitute(w);

      // Must precede applyStep, as every rejection returns to this point.
      storeBackups();
      applyStep(w, 1.0);
      refreshStates();
      const double e1 = evaluateError();

      double NA = 0.0;
      double NB = 0.0;
      computeParameterNorms(NA, NB);
      const double stepA = w.dA.squaredNorm();
      const double stepB = w.withEliminated ? w.dB.squaredNorm() : 0.0;
      // Twice the decrease predicted by the linear model, the form dampingFactorAfterSuccess
      // expects. Undamped runs have lambda = 0 here.
      double pred = lambda * (stepA + stepB) + w.dA.dot(w.gA);
      if (w.withEliminated) pred += w.dB.dot(w.gB);

      // Checked first, because a NaN fails every comparison below and would pass for a rejected
      // step.
      if (std::isnan(e1)) {
        if (Verbose)
          std::cout << "Breaking due to NAN-Values during optimization. Check for (spurious) outliers, or "
                       "no-baseline points!"
                    << std::endl;
        stopCode = 10;
        break;
      }
      // Less-or-equal lets a step of exactly zero end the run. The trial step stays applied, here
      // and in the next test.
      if (stepA <= MinParameterUpdateRatio * NA && stepB <= MinParameterUpdateRatio * NB) {
        stopCode = 3;
        break;
      }
      // Compares the change per measurement: with 1000 measurements, a total change of 0.5 counts
      // as 0.0005.
      if (std::fabs(e - e1) / count < MinErrDiff) {
        stopCode = 2;
        break;
      }
      if (e - e1 > 0.0 && pred > 0.0) {
        if (noDamping) {
          storeSecondaryBackups();
          negativeLengths = 0;
        }
        // Only this mode follows the shrinking residuals; the median threshold keeps its value
        // from the start of the run.
        if (EstimatorParameterMode.getId() == PARAMETER_ADAPTIVE) {
          if (Verbose) std::cout << "Robustifier Thres =" << robustifierThreshold;
          robustifierThreshold = deriveThreshold();
          if (Verbose) std::cout << ", new=" << robustifierThreshold << std::endl;
        }
        // The better the decrease matches the prediction, the smaller the factor, down to 1 /
        // DampFacRatio; a poor match can raise lambda even though the step is kept.
        lambda *= dampingFactorAfterSuccess(e - e1, pred, DampFacRatio);
        e = e1;
        rejections = 0;
        continue;
      }
      if (!noDamping) {
        restoreBackups();
        refreshStates();
        const int32_t k = rejections + 1;
        // The power grows with each rejection in a row: with DampFacIncr = 2 the factors are 2, 4,
        // 8 and so on, until an accepted step resets the count.
        lambda *= std::pow(DampFacIncr, k);
        rejections = k;
        if (double(k) > MaxFailureCnt) {
          stopCode = 9;
          break;
        }
        continue;
      }
      // Line search along the same step through the errors at 0, 0.5 and 1.
      restoreBackups();
      // The backup was just restored, so this is half a step from the start and not on top of the
      // full one.
      applyStep(w, 0.5);
      refreshStates();
      const double e05 = evaluateError();
      const double s = lineSearchStepLength(e, e05, e1);
      if (s < 0.0) {
        if (Verbose) std::cout << "Line-Search: step length negative! dSL=" << s << std::endl;
        // Four negative lengths in a row are still applied; the fifth goes back to the secondary
        // backup and turns damping on.
        if (negativeLengths < 4) {
          ++negativeLengths;
        } else {
          restoreSecondaryBackups();
          refreshStates();
          if (Verbose) std::cout << "No success " << negativeLengths + 1 << " times in a row. Switching to LM" << std::endl;
          // The setting itself changes, so the next run on this object starts damped too. lambda
          // is derived from it in the next iteration.
          InitDampFac = 1e-4;
          noDamping = false;
          negativeLengths = 0;
          continue;
        }
      } else {
        negativeLengths = 0;
      }
      // Removes the half step before the chosen length is applied.
      restoreBackups();
      applyStep(w, s);
      refreshStates();
      const double es = evaluateError();
      if (Verbose)
        std::cout << "Success (with linesearch)! it. nb  " << it << ", old err:" << e / count
                  << ", err05: " << e05 / count << ", err10: " << e1 / count << ", err: " << es / count
                  << ", step-length.:" << s << std::endl;
      // Taken over whether or not es is lower than e, hence the separate secondary backup.
      e = es;
    }
  }
  // A break leaves it below MaxLMIter with a code set; MaxLMIter = 0 also ends here with 1.
  if (stopCode == 0 && it >= MaxLMIter) stopCode = 1;
  // Every way out of the loop has refreshed the states after its last parameter change, so this
  // error belongs to the final parameters.
  finalMeanError = evaluateError() / count;
  return stopCode;
}

// The member definitions live in this source file, so a residual size can be linked only if it is
// instantiated here.
template class SparseLMOptimizer2<1>;
template class SparseLMOptimizer2<2>;

}  // namespace KRV
