/*
 * Minimises a robustified sum over two-component residuals with Levenberg-Marquardt steps. Each
 * iteration of LMOptimize builds the normal equations from the model's Jacobian and the
 * robustifier's derivatives, damps the diagonal, inverts the matrix and lets the model apply the
 * resulting step. The total error then decides whether the new parameters stay or the backup
 * returns, and how the damping changes. The model is modified in place and must be set and
 * consistent beforehand. Status, iteration count and initial and final mean error are left in
 * members for the caller.
 */
#include "LMOptimization/KRVLMOptimizer.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <sstream>

#include "Base/KRVLog.h"
#include "Math/KRVLapack.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/Math/LMOptimization/KRVLMOptimizer";

void say(bool verbose, const std::string& text) {
  if (verbose) std::cout << text << "\n" << std::flush;
}

template <typename T>
std::string str(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

double norm(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x * x;
  return std::sqrt(sum);
}

}  // namespace

std::string lmStatusName(int status) {
  switch (status) {
    case LM_MAXITER_REACHED: return "MAXITER_REACHED";
    case LM_ERROR_SMALL: return "ERROR_SMALL";
    case LM_UPDATE_SMALL: return "UPDATE_SMALL";
    case LM_NO_CONVERGENCE: return "NO_CONVERGENCE";
    case LM_SINGULAR_SYSTEM: return "SINGULAR_SYSTEM";
    case LM_SIZE_MISMATCH: return "SIZE_MISMATCH";
    case LM_MEMORY_ALLOC: return "MEMORY_ALLOC";
    case LM_NOT_INITIALIZED: return "NOT_INITIALIZED";
    default: return "UNKNOWN";
  }
}

LMOptimizer<2u>::LMOptimizer() : robustifier(std::make_shared<MELeastSquares2>()) {}

LMOptimizer<2u>::~LMOptimizer() = default;

void LMOptimizer<2u>::setRobustifier(int typeId) {
  // The negative test has to come before the cast to unsigned below, which would turn -1 into a
  // huge id.
  if (typeId < 0 || typeId > ROBUSTIFIER_PSEUDOHUBERSYMFACHESS) {
    Log::the().logMessage(
        "LMOptimizerModelBase::setRobustifier(): unknown robustifier id, using ordinary least squares\n", LOG_WARNING,
        kSource, 94);
    robustifier = std::make_shared<MELeastSquares2>();
    return;
  }
  // The shared pointer takes ownership of the raw pointer that the factory returns.
  robustifier.reset(MEstimator<2>::makeEstimator(static_cast<unsigned int>(typeId)));
}

bool LMOptimizer<2u>::computeError(double& total) {
  total = 0.0;
  const uint32_t count = model->measDim == 0 ? 0 : static_cast<uint32_t>(model->measurements.size() / model->measDim);
  // Per-measurement errors and flags are a side effect kept only for a positive threshold. They
  // describe the parameters of the most recent call, whether or not that step is later accepted.
  if (outlierThres > 0.0) {
    outlierFlags.resize(count);
    measurementErrors.resize(count);
  }
  double prediction[2];
  for (uint32_t i = 0; i < count; ++i) {
    model->predict(model->params.data(), model->records.data() + static_cast<std::size_t>(i) * model->recordSize,
                   prediction);
    // Two values per measurement are assumed, so measurement 3 occupies entries 6 and 7, while its
    // record starts at 3 * recordSize.
    const double r[2] = {model->measurements[2 * i] - prediction[0], model->measurements[2 * i + 1] - prediction[1]};
    const double rho = robustifier->error(r, robustifierThres);
    total += rho;
    if (outlierThres > 0.0) {
      measurementErrors[i] = rho;
      // The threshold is compared with the robustified error rho, not with the residual length.
      outlierFlags[i] = rho > outlierThres;
    }
  }
  return true;
}

bool LMOptimizer<2u>::buildNormalEquations(std::vector<double>& h, std::vector<double>& g) {
  return buildNormalEquations(h, g, true);
}

bool LMOptimizer<2u>::buildNormalEquations(std::vector<double>& h, std::vector<double>& g, bool exactHessian) {
  const std::size_t dof = static_cast<std::size_t>(model->nDof);
  h.assign(dof * dof, 0.0);
  g.assign(dof, 0.0);
  const uint32_t count = static_cast<uint32_t>(model->measurements.size() / model->measDim);
  // Row-major 2 x dof: the first dof entries are the derivatives of the first component, the next
  // dof those of the second.
  std::vector<double> jacobian(2 * dof);
  double prediction[2];
  for (uint32_t i = 0; i < count; ++i) {
    const double* record = model->records.data() + static_cast<std::size_t>(i) * model->recordSize;
    // A false return means prediction and Jacobian were not delivered together, so both are
    // computed separately.
    if (!model->predictWithJacobian(model->params.data(), record, prediction, jacobian.data())) {
      model->predict(model->params.data(), record, prediction);
      model->computeJacobian(model->params.data(), record, jacobian.data());
    }
    const double r[2] = {model->measurements[2 * i] - prediction[0], model->measurements[2 * i + 1] - prediction[1]};
    double psi[2], w[4];
    // psi receives the first derivatives of the loss and w its 2 x 2 second derivatives. Because r
    // is measurement minus prediction, g = J^T psi is the negative gradient, so the solved step is
    // applied without a change of sign.
    robustifier->jacobian(r, psi, robustifierThres);
    robustifier->hessian(r, w, robustifierThres);
    if (!exactHessian) {
      // Weighted Gauss-Newton: the robust weight psi_k / r_k of each
      // component on the diagonal (2 for least squares, as its Hessian);
      // at r_k = 0 the weight's limit, the curvature there.
      const double w0 = r[0] != 0.0 ? psi[0] / r[0] : w[0];
      const double w1 = r[1] != 0.0 ? psi[1] / r[1] : w[3];
      // Negative or non-finite weights become 0, which keeps the matrix positive semi-definite.
      // Such a component drops out of h but still contributes to g through psi.
      w[0] = std::isfinite(w0) ? std::max(w0, 0.0) : 0.0;
      w[3] = std::isfinite(w1) ? std::max(w1, 0.0) : 0.0;
      w[1] = w[2] = 0.0;
    }
    for (std::size_t a = 0; a < dof; ++a) {
      const double j0 = jacobian[a], j1 = jacobian[dof + a];
      // (J^T W)[a] row for both components.
      const double wj0 = j0 * w[0] + j1 * w[2];
      // With w = diag(2, 2) and j = (1, 3), the weighted row is (2, 6) and the diagonal entry
      // grows by 2 * 1 + 6 * 3 = 20.
      const double wj1 = j0 * w[1] + j1 * w[3];
      for (std::size_t b = 0; b < dof; ++b) h[a * dof + b] += wj0 * jacobian[b] + wj1 * jacobian[dof + b];
      g[a] += j0 * psi[0] + j1 * psi[1];
    }
  }
  return true;
}

bool LMOptimizer<2u>::isPositiveDefinite(const std::vector<double>& h) const {
  lapack_int n = model->nDof;
  // dpotrf overwrites its input, so it works on a copy. A nonzero info means the factorisation
  // broke down, which rejects indefinite matrices and, up to rounding, singular ones. Row-major
  // storage is fine because h is symmetric.
  std::vector<double> factor = h;
  lapack_int info = 0;
  char lower = 'L';
  LAPACK_dpotrf(&lower, &n, factor.data(), &n, &info);
  return info == 0;
}

bool LMOptimizer<2u>::invert(const std::vector<double>& h, std::vector<double>& inverse, bool verbose) const {
  lapack_int n = model->nDof;
  inverse = h;
  if (useCholeskyInversion) {
    lapack_int info = 0;
    char lower = 'L';
    LAPACK_dpotrf(&lower, &n, inverse.data(), &n, &info);
    if (info == 0) {
      LAPACK_dpotri(&lower, &n, inverse.data(), &n, &info);
      if (info == 0) {
        // The lower triangle (column-major) holds the inverse: mirror it.
        for (lapack_int c = 0; c < n; ++c)
          for (lapack_int r = c + 1; r < n; ++r) inverse[static_cast<std::size_t>(r) * n + c] = inverse[static_cast<std::size_t>(c) * n + r];
        return true;
      }
    }
    say(verbose, "Chol decomp failed");
    // The failed Cholesky attempt has overwritten part of the matrix, so LU must start again from
    // the original values.
    inverse = h;
  }
  const std::clock_t start = std::clock();
  std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
  lapack_int info = 0;
  LAPACK_dgetrf(&n, &n, inverse.data(), &n, pivots.data(), &info);
  if (info == 0) {
    lapack_int lwork = 3 * n;
    std::vector<double> work(static_cast<std::size_t>(lwork));
    LAPACK_dgetri(&n, inverse.data(), &n, pivots.data(), work.data(), &lwork, &info);
  }
  say(verbose, "inv() returned: " + str(info));
  say(verbose, "time for conventional inversion of S:" + str(std::clock() - start));
  // The inverse of the (symmetric) matrix is symmetric: the column-major
  // result reads the same row-major.
  return info == 0;
}

int LMOptimizer<2u>::LMOptimize(bool verbose) {
  status = LM_UNKNOWN;
  if (model == nullptr) {
    Log::the().logMessage("LMOptimizer::LMOptimize(): no OptimizationModel given!", LOG_WARNING, kSource, 125);
    return status = LM_NOT_INITIALIZED;
  }
  // This check has to precede the division by measDim and the indexing in computeError and
  // buildNormalEquations, which rely on matching sizes.
  if (!model->checkConsistency()) {
    Log::the().logMessage("LMOptimizer::LMOptimize(): dimension / vector size mismatch!\n", LOG_WARNING, kSource, 131);
    return status = LM_NOT_INITIALIZED;
  }
  model->nMeas = static_cast<uint32_t>(model->measurements.size() / model->measDim);
  const double nMeas = static_cast<double>(model->nMeas);
  double errorOld = 0.0;
  computeError(errorOld);
  initialError = errorOld / nMeas;
  say(verbose, "initial reprojection error is: " + str(initialError));

  const std::size_t dof = static_cast<std::size_t>(model->nDof);
  std::vector<double> h, g, inverse, delta(dof), backup;
  double lambda = 0.0;
  uint32_t failures = 0;
  uint32_t counter = 1;
  bool stopped = false;
  for (uint32_t k = 1; k <= maxIter; ++k) {
    counter = k;
    buildNormalEquations(h, g);
    // A robust loss whose curvature turns negative (Tukey's beyond a fifth
    // of its threshold) can leave the exact Hessian indefinite; its steps
    // then go uphill and every one is rejected. Such a step uses the
    // Gauss-Newton matrix of the robust weights instead, which is positive
    // semi-definite; the gradient stays the exact one.
    if (!isPositiveDefinite(h)) buildNormalEquations(h, g, false);
    // The initial damping is scaled to the problem by the largest diagonal entry of the undamped
    // matrix: initDampFac = 0.001 and an entry of 2000 give lambda = 2. Later iterations only
    // multiply it.
    if (k == 1) {
      double largest = 0.0;
      for (std::size_t i = 0; i < dof; ++i) largest = std::max(largest, h[i * dof + i]);
      lambda = initDampFac * largest;
    }
    // A larger lambda shortens the step and turns it towards the negative gradient; a small one
    // leaves it close to the Newton step.
    for (std::size_t i = 0; i < dof; ++i) h[i * dof + i] += lambda;

    double factor = 1.0;
    bool failed = false;
    if (!invert(h, inverse, verbose)) {
      // A singular damped system gives no step: counted as a failed one.
      failed = true;
    } else {
      for (std::size_t a = 0; a < dof; ++a) {
        double sum = 0.0;
        for (std::size_t b = 0; b < dof; ++b) sum += inverse[a * dof + b] * g[b];
        delta[a] = sum;
      }
      // The model updates its parameters in place, so a rejected step can only be undone from this
      // copy.
      backup = model->params;
      model->updateParameters(delta.data(), model->params.data());
      double errorNew = 0.0;
      computeError(errorNew);
      double gain = 0.0;
      for (std::size_t a = 0; a < dof; ++a) gain += delta[a] * g[a];
      // Both convergence tests come before the accept test, so the final tiny update stays in the
      // parameters. The error test compares totals, hence the factor nMeas: 100 measurements and
      // minErrDiff = 1e-6 stop below a total change of 1e-4.
      if (norm(delta) <= minParameterUpdateRatio * norm(model->params)) {
        status = LM_UPDATE_SMALL;
        say(verbose, "Update ratio small enough. Breaking LM-Iterations.");
        stopped = true;
      } else if (std::fabs(errorOld - errorNew) < nMeas * minErrDiff) {
        status = LM_ERROR_SMALL;
        say(verbose, "Change in error small enough. Breaking LM-Iterations.");
        stopped = true;
      } else if (errorOld - errorNew <= 0.0 || gain <= 0.0) {
        model->params = backup;
        say(verbose, "### Failure!! it. nb " + str(k) + ", old err:" + str(errorOld / nMeas) +
                         " err: " + str(errorNew / nMeas));
        failed = true;
      } else {
        // For a quadratic error and little damping the expected decrease is gain / 2, which gives
        // rho = 1 and the strongest reduction, 1 / dampFacRatio. A decrease of gain / 4 gives rho
        // = 0 and leaves lambda unchanged; gain / 8 gives rho = -0.5 and raises it by 1.125.
        const double rho = 4.0 * (errorOld - errorNew) / gain - 1.0;
        factor = std::max(1.0 / dampFacRatio, 1.0 - rho * rho * rho);
        say(verbose, "Success! it. nb  " + str(k) + ", damp incr.:" + str(factor) + ", old err:" +
                         str(errorOld / nMeas) + ", err: " + str(errorNew / nMeas));
        // The reference error moves only with an accepted step, so repeated failures are all
        // judged against the same value.
        errorOld = errorNew;
        failures = 0;
      }
    }
    if (stopped) break;
    if (failed) {
      ++failures;
      // The exponent counts consecutive failures, so damping grows ever faster: with dampFacIncr =
      // 2 the factors are 2, 4 and 8, making lambda 64 times larger after three. An accepted step
      // resets the count.
      factor = std::pow(dampFacIncr, static_cast<double>(failures));
    }
    lambda *= factor;
    if (failures >= maxFailureCnt) {
      status = LM_NO_CONVERGENCE;
      stopped = true;
      break;
    }
  }
  // Running out of iterations is recorded as maxIter + 1: with maxIter = 50, a count of 51 means
  // that no stopping test fired.
  if (!stopped && maxIter > 0) counter = maxIter + 1;
  if (counter >= maxIter) status = LM_MAXITER_REACHED;
  double errorFinal = 0.0;
  // After a rejected step the stored outlier flags still belong to the discarded parameters; this
  // call refreshes them along with the final error.
  computeError(errorFinal);
  finalError = errorFinal / nMeas;
  iterations = counter;
  say(verbose, "LM-Iterations stopped after " + str(counter) + " iterations, error: " + str(finalError));
  return status;
}

}  // namespace KRV
