/*
 * Minimises a weighted robust error over small fixed-size parameter and measurement dimensions,
 * with damped Gauss-Newton steps or, when the initial damping is not positive, undamped steps with
 * a line search. Each measurement first picks its nearest candidate and keeps that error; the
 * optimiser turns the kept errors into residuals, residuals into a threshold and optional weights,
 * and these into normal equations whose solution is the trial step. The order matters: after the
 * parameter changes, the intermediates must be recomputed, then the measurement states, and only
 * then may errors or thresholds be read. Scratch buffers are members shared by several methods, so
 * their contents last only within one call.
 */
#include "LMOptimization/KRVLMOptimizer2.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <sstream>
#include <type_traits>

#include <immintrin.h>

#include "Base/KRVCpuFeatures.h"
#include "Base/KRVLog.h"
#include "LMOptimization/KRVOrderStatistic.h"
#include "Math/KRVMathUtils.h"

namespace KRV {

namespace {
const char* const kSource = "Source/System/Math/LMOptimization/KRVLMOptimizer2";

/// Logs one DEBUG line and writes the same text to standard output.
void logAndPrint(const std::string& line, int sourceLine) {
  Log::the().logMessage(line + "\n", LOG_DEBUG, kSource, sourceLine);
  std::cout << line << std::endl;
}
}  // namespace

// ---- measurement ------------------------------------------------------------------

namespace {
/// sqrt(e * e), the norm of a one-component error. The square root of the
/// rounded square of a binary floating-point number rounds back to its
/// magnitude whenever the square neither underflows nor overflows, so |e| is
/// that value there; outside, and for zero, infinity and NaN, the square root
/// is taken.
inline double magnitude(double e) {
  const double a = std::fabs(e);
  // The bounds keep the square between 2^-1000 and 2^1000, inside the normal range of a double. A
  // NaN fails both comparisons and so reaches the square root, which returns NaN.
  return a > 0x1p-500 && a < 0x1p500 ? a : std::sqrt(e * e);
}
}  // namespace

// Chooses the candidate with the smallest error norm and stores its index and its error together.
// residual() later reads the stored error instead of evaluating again, so this must run after each
// change of the parameter or the intermediates.
template <int DIM_M>
void OptimizationMeasurementT<DIM_M>::updateState() {
  if (isRobust) {
    const auto norm = [](const double* e) {
      double sum = 0;
      for (int i = 0; i < DIM_M; ++i) sum += e[i] * e[i];
      return std::sqrt(sum);
    };
    selectedCandidate = 0;
    // Up to this many candidates are evaluated in one call when the
    // measurement has a function for it; more, one by one.
    constexpr std::size_t kBatch = 32;
    // Candidate k occupies DIM_M consecutive values starting at k * DIM_M. The array is left unset
    // and read only when the batched call has filled it.
    double batch[kBatch * DIM_M];
    const bool batched = robustErrorsFunction && candidates.size() >= 2 && candidates.size() <= kBatch;
    if (batched) robustErrorsFunction(values1(), values2(), getData(), candidates.data(), candidates.size(), batch);
    if (DIM_M == 1 && batched) {
      // The norms first, then the first smallest one picked without
      // branches: which candidate is nearest changes from one measurement to
      // the next, so a branch per candidate is mostly mispredicted.
      const std::size_t count = candidates.size();
      double norms[kBatch];
      for (std::size_t k = 0; k < count; ++k) norms[k] = magnitude(batch[k]);
      double best = norms[0];
      std::size_t selected = 0;
      for (std::size_t k = 1; k < count; ++k) {
        // The strict comparison keeps the first of equal candidates: norms 2, 1, 1 select index 1.
        // A NaN norm never replaces the best one, but a NaN at index 0 stays selected because
        // nothing compares less than it.
        const bool nearer = norms[k] < best;
        best = nearer ? norms[k] : best;
        selected = nearer ? k : selected;
      }
      selectedCandidate = int32_t(selected);
      robustError[0] = batch[selected];
      return;
    }
    const auto errorOf = [&](std::size_t k, double* out) {
      if (batched)
        std::copy(batch + k * DIM_M, batch + (k + 1) * DIM_M, out);
      else
        computeRobustError(out, k);
    };
    // Candidate 0 is written straight into robustError, so a single candidate needs no norm at
    // all. Later candidates go to trial first and overwrite the result only when strictly nearer.
    errorOf(0, robustError);
    if (candidates.size() >= 2) {
      double best = norm(robustError);
      double trial[DIM_M];
      for (std::size_t k = 1; k < candidates.size(); ++k) {
        errorOf(k, trial);
        const double n = norm(trial);
        if (n < best) {
          best = n;
          selectedCandidate = int32_t(k);
          std::copy(trial, trial + DIM_M, robustError);
        }
      }
    }
    return;
  }
  // Without robust functions nothing is selected here: several candidates are only reported, and
  // selectedCandidate keeps the value it had.
  if (candidates.size() > 1) {
    const char* message =
        "SLMOMeasurement::updateState, best measurement selection not implemented in the case that there the delta "
        "measurement is not projected.";
    Log::the().logMessage(message, LOG_ERROR, "Source/System/Math/LMOptimization/KRVOptimizationMeasurementT", 36);
    std::cout << message << std::endl;
  }
}

// The member definitions live in this source file, so a further measurement dimension needs its
// own instantiation here to link.
template class OptimizationMeasurementT<1>;
template class OptimizationMeasurementT<2>;
template class OptimizationMeasurementT<3>;

// ---- optimiser ------------------------------------------------------------------------

template <int DIM_P, int DIM_M>
LMOptimizer2<DIM_P, DIM_M>::~LMOptimizer2() = default;

// The measurements are emptied along with both lists of intermediates; the parameter and the
// scratch buffers are left as they are.
template <int DIM_P, int DIM_M>
void LMOptimizer2<DIM_P, DIM_M>::clear() {
  measurements.clear();
  intermediates.clear();
  iterationIntermediates.clear();
}

// Returns observed minus predicted. For robust measurements this is the stored error with its sign
// turned, so it is only as recent as the last updateState(); the others are evaluated afresh at
// the current parameter. Neither residualScale nor the weight is applied, so callers that need
// them do it themselves.
template <int DIM_P, int DIM_M>
typename LMOptimizer2<DIM_P, DIM_M>::Residual LMOptimizer2<DIM_P, DIM_M>::residual(
    OptimizationMeasurementT<DIM_M>& m) {
  Residual r;
  if (m.hasRobustFunctions()) {
    for (int i = 0; i < DIM_M; ++i) r[i] = -m.robustError[i];
    return r;
  }
  double predicted[DIM_M];
  m.computeError(predicted);
  const double* observed = m.getSelectedCandidate();
  for (int i = 0; i < DIM_M; ++i) r[i] = observed[i] - predicted[i];
  return r;
}

// Refreshes the validity of each measurement and stores the number of valid ones. Errors and
// normal equations skip the invalid ones, so the flags must not change between building an error
// and comparing another with it.
template <int DIM_P, int DIM_M>
void LMOptimizer2<DIM_P, DIM_M>::updateValidities() {
  std::size_t n = 0;
  for (auto& m : measurements) {
    m.updateValidity();
    n += m.isValid() ? 1 : 0;
  }
  validMeasurements = n;
}

template <int DIM_P, int DIM_M>
double LMOptimizer2<DIM_P, DIM_M>::medianAbsoluteResidual() {
  // The scratch list keeps its capacity, so iterations do not allocate.
  std::vector<double>& values = residualScratch;
  const std::size_t n = measurements.size();
  if (n == 0) return 0;
  // The first half holds the residual norms and the second half is the extra buffer handed to
  // orderStatistic.
  values.resize(2 * n);
  bool anyNaN = false;
  for (std::size_t i = 0; i < n; ++i) {
    if constexpr (DIM_M == 1)
      values[i] = magnitude(residual(measurements[i])[0]);
    else
      values[i] = residual(measurements[i]).norm();
    anyNaN |= std::isnan(values[i]);
  }
  // For an even count this is the upper of the two middle values, not their mean: norms 1, 2, 3, 4
  // give index 2 and so the value 3.
  const std::size_t middle = n / 2;
  // With a NaN the order is not strict, and the value found depends on the
  // way of searching: the standard selection then, as always.
  if (anyNaN) {
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.begin() + std::ptrdiff_t(n));
    return values[middle];
  }
  return orderStatistic(values.data(), values.data() + n, n, middle);
}

// Derives the estimator's threshold from the current residuals, so states must be up to date. With
// T = 2, residual norms 1 and 3 and unit weights, the adaptive mode gives 4 * 4 / 2 = 8; a median
// of 1.5 gives 4 * 1.5 = 6 in the median mode. Other modes return T unchanged. Both adaptive modes
// take in all measurements, valid or not, and the mean needs a non-empty list.
template <int DIM_P, int DIM_M>
double LMOptimizer2<DIM_P, DIM_M>::computeThreshold(const MEstimatorSettingsT<DIM_M>& settings) {
  const double T = settings.threshold;
  if (settings.parameterMode == PARAMETER_ADAPTIVE) {
    double sum = 0;
    for (auto& m : measurements) sum += residual(m).norm() * m.getSelectedWeight();
    return T * T * sum / double(measurements.size());
  }
  if (settings.parameterMode == PARAMETER_ADAPTIVEMEDIAN) return T * T * medianAbsoluteResidual();
  return T;
}

// Fixes one weight per measurement for the reweighted mode. The list is indexed like measurements,
// with entries for invalid ones too, so the loops that skip those can still look up weights by the
// same index. The weights depend on t and must be renewed after it changes.
template <int DIM_P, int DIM_M>
void LMOptimizer2<DIM_P, DIM_M>::reweight(double t, MEstimator<DIM_M>& estimator) {
  irlsWeights.assign(measurements.size(), 1.0);
  for (std::size_t i = 0; i < measurements.size(); ++i) {
    const Residual r = residual(measurements[i]);
    irlsWeights[i] = estimator.weight(r.data(), t);
  }
}

namespace {
// Reads the scale as row-major, whatever the storage order of the Eigen matrix: for two components
// s[1] is row 0, column 1.
template <int DIM_M>
Eigen::Matrix<double, DIM_M, DIM_M> scaleOf(const double* s) {
  Eigen::Matrix<double, DIM_M, DIM_M> S;
  for (int r = 0; r < DIM_M; ++r)
    for (int c = 0; c < DIM_M; ++c) S(r, c) = s[r * DIM_M + c];
  return S;
}

/// Most measurements keep the identity scale; multiplying by it changes no
/// finite value, so it is skipped.
template <int DIM_M>
bool isIdentityScale(const double* s) {
  // The comparison is exact, so a scale that differs only by rounding still goes through the
  // multiplication, and a NaN entry counts as not identity.
  for (int r = 0; r < DIM_M; ++r)
    for (int c = 0; c < DIM_M; ++c)
      if (s[r * DIM_M + c] != (r == c ? 1.0 : 0.0)) return false;
  return true;
}
}  // namespace

namespace {
/// The sums of the normal equations of six parameters over n terms laid out
/// as J[0 .. 6) then f, four (and for rows 4 and 5 two pairs of columns) sums
/// per instruction. Every element takes the same products, rounded alike, in
/// the same order as the scalar loop: H(r, c) += J[c] (f J[r] q2), g[r] +=
/// (f J[r]) q1, with q2 = 1 taken as f J[r] itself when there is no second
/// derivative. H is column-major.
template <bool kSecondDerivative>
[[gnu::target("avx2")]] void accumulateSixAVX2(const double* terms, std::size_t n, const double* second,
                                               const double* q, double* H, double* g) {
  // Register hc collects rows 0 to 3 of column c. Rows 4 and 5 do not fit in it and are summed
  // separately, two columns to a register.
  __m256d h0 = _mm256_setzero_pd(), h1 = h0, h2 = h0, h3 = h0, h4 = h0, h5 = h0;
  // Rows 4 and 5 of columns (0, 1), (2, 3) and (4, 5).
  __m256d p01 = h0, p23 = h0, p45 = h0;
  __m256d g03 = h0;
  __m128d g45 = _mm_setzero_pd();
  for (std::size_t i = 0; i < n; ++i) {
    // Each term is seven doubles, J[0] to J[5] followed by the factor f, so J starts at t and f
    // sits at t + 6.
    const double* t = terms + 7 * i;
    const __m256d J03 = _mm256_loadu_pd(t);
    const __m128d J45 = _mm_loadu_pd(t + 4);
    const __m256d f = _mm256_broadcast_sd(t + 6);
    const __m256d fJ03 = _mm256_mul_pd(f, J03);
    const __m128d fJ45 = _mm_mul_pd(_mm256_castpd256_pd128(f), J45);
    __m256d u03 = fJ03;
    __m128d u45 = fJ45;
    if constexpr (kSecondDerivative) {
      const __m256d s = _mm256_broadcast_sd(second + i);
      u03 = _mm256_mul_pd(fJ03, s);
      u45 = _mm_mul_pd(fJ45, _mm256_castpd256_pd128(s));
    }
    // Multiplication and addition stay separate instructions. A fused operation would round once
    // instead of twice and could change the last bits compared with the scalar loop.
    h0 = _mm256_add_pd(h0, _mm256_mul_pd(_mm256_broadcast_sd(t + 0), u03));
    h1 = _mm256_add_pd(h1, _mm256_mul_pd(_mm256_broadcast_sd(t + 1), u03));
    h2 = _mm256_add_pd(h2, _mm256_mul_pd(_mm256_broadcast_sd(t + 2), u03));
    h3 = _mm256_add_pd(h3, _mm256_mul_pd(_mm256_broadcast_sd(t + 3), u03));
    h4 = _mm256_add_pd(h4, _mm256_mul_pd(_mm256_broadcast_sd(t + 4), u03));
    h5 = _mm256_add_pd(h5, _mm256_mul_pd(_mm256_broadcast_sd(t + 5), u03));
    // Rows 4 and 5 are repeated in both halves, so one multiplication by (J[c], J[c], J[c + 1],
    // J[c + 1]) yields both rows for two neighbouring columns.
    const __m256d u4545 = _mm256_insertf128_pd(_mm256_castpd128_pd256(u45), u45, 1);
    // (J[c], J[c], J[c + 1], J[c + 1]).
    const __m256d J0011 = _mm256_permute4x64_pd(J03, 0x50);
    const __m256d J2233 = _mm256_permute4x64_pd(J03, 0xFA);
    // The upper half of the widened register is undefined, but the selector 0x50 reads only
    // elements 0, 0, 1, 1, all from the lower half.
    const __m256d J4455 = _mm256_permute4x64_pd(_mm256_castpd128_pd256(J45), 0x50);
    p01 = _mm256_add_pd(p01, _mm256_mul_pd(J0011, u4545));
    p23 = _mm256_add_pd(p23, _mm256_mul_pd(J2233, u4545));
    p45 = _mm256_add_pd(p45, _mm256_mul_pd(J4455, u4545));
    const __m256d qi = _mm256_broadcast_sd(q + i);
    g03 = _mm256_add_pd(g03, _mm256_mul_pd(fJ03, qi));
    g45 = _mm_add_pd(g45, _mm_mul_pd(fJ45, _mm256_castpd256_pd128(qi)));
  }
  const __m256d columns[6] = {h0, h1, h2, h3, h4, h5};
  const __m256d lower[3] = {p01, p23, p45};
  // The sums overwrite H and g instead of adding to them. Each column gets rows 0 to 3 here and
  // rows 4 and 5 below: column 1 fills H[6] to H[9], then H[10] and H[11].
  for (int c = 0; c < 6; ++c) _mm256_storeu_pd(H + 6 * c, columns[c]);
  for (int c = 0; c < 3; ++c) {
    _mm_storeu_pd(H + 6 * (2 * c) + 4, _mm256_castpd256_pd128(lower[c]));
    _mm_storeu_pd(H + 6 * (2 * c + 1) + 4, _mm256_extractf128_pd(lower[c], 1));
  }
  _mm256_storeu_pd(g, g03);
  _mm_storeu_pd(g + 4, g45);
}
}  // namespace

// Sums the error over the valid measurements with the same scale, squared weight and loss as the
// normal equations use for ne.error. LMOptimize subtracts one from the other, so a change to the
// formula here must be made there too.
template <int DIM_P, int DIM_M>
double LMOptimizer2<DIM_P, DIM_M>::computeTotalError(double t, const MEstimatorSettingsT<DIM_M>& settings) {
  const bool reweighted = settings.estimationMode == ESTIMATION_REWEIGHTED;
  MEstimator<DIM_M>& estimator = *settings.estimator;
  double total = 0;
  if (DIM_M == 1 && !reweighted) {
    // The robust errors of all valid residuals in one call, then summed in
    // measurement order.
    scalarValues.resize(4 * measurements.size());
    // Three of the four blocks are used here; the buffer is sized for buildScalarNormalEquations,
    // which shares it and needs a fourth. Only valid measurements are stored, packed at the front
    // of each block.
    double* residuals = scalarValues.data();
    double* factors = residuals + measurements.size();
    double* errors = factors + measurements.size();
    std::size_t n = 0;
    for (auto& m : measurements) {
      if (!m.isValid()) continue;
      Residual r = residual(m);
      if (!isIdentityScale<DIM_M>(m.residualScale)) r = scaleOf<DIM_M>(m.residualScale) * r;
      const double w = m.getSelectedWeight();
      residuals[n] = r[0];
      factors[n] = w * w;
      ++n;
    }
    estimator.errorsOf(residuals, n, errors, t);
    for (std::size_t k = 0; k < n; ++k) total += factors[k] * errors[k];
    return total;
  }
  for (std::size_t i = 0; i < measurements.size(); ++i) {
    auto& m = measurements[i];
    if (!m.isValid()) continue;
    Residual r = residual(m);
    if (!isIdentityScale<DIM_M>(m.residualScale)) r = scaleOf<DIM_M>(m.residualScale) * r;
    const double w = m.getSelectedWeight();
    if (reweighted) {
      // Both weights enter squared because they scale the residual, not its square: w = 2, omega =
      // 0.5 and r = 3 contribute 4 * 0.25 * 9 = 9.
      const double omega = irlsWeights[i];
      total += w * w * omega * omega * r.squaredNorm();
    } else {
      total += w * w * estimator.error(r.data(), t);
    }
  }
  return total;
}

// Builds H, g and the error for one-component measurements in three passes: Jacobians and
// residuals, then the estimator, then the sums. Term k belongs to the k-th valid measurement, so
// it matches the measurement index only when none is skipped.
template <int DIM_P, int DIM_M>
typename LMOptimizer2<DIM_P, DIM_M>::NormalEquations LMOptimizer2<DIM_P, DIM_M>::buildScalarNormalEquations(
    double t, MEstimator<DIM_M>& estimator, bool reweighted) {
  // The measurement functions first, one term per valid measurement, then
  // the estimator for all residuals at once, then the sums with nothing
  // called in between, so that H and g stay in registers. Every sum takes the
  // same products in the same order as building them term by term.
  NormalEquations ne;
  scalarTerms.clear();
  scalarTerms.reserve(measurements.size());
  scalarValues.resize(4 * measurements.size());
  double* residuals = scalarValues.data();
  // Measurements with a batched Jacobian function are gathered and computed
  // together; every Jacobian is the same as computed alone, and nothing else
  // reads it before the sums.
  constexpr std::size_t kBatch = OptimizationMeasurementBase::kJacobianBatch;
  OptimizationMeasurementBase* pending[kBatch];
  // Indices into scalarTerms are kept, and turned into pointers only when the batch is computed.
  std::size_t pendingTerms[kBatch];
  std::size_t pendingCount = 0;
  const auto computePending = [&] {
    double* jacobians[kBatch];
    for (std::size_t k = 0; k < pendingCount; ++k) jacobians[k] = scalarTerms[pendingTerms[k]].J;
    OptimizationMeasurementBase::computeRobustJacobians(pending, pendingCount, jacobians);
    pendingCount = 0;
  };
  for (std::size_t i = 0; i < measurements.size(); ++i) {
    auto& m = measurements[i];
    if (!m.isValid()) continue;
    ScalarTerm& term = scalarTerms.emplace_back();
    double r;
    if (m.hasRobustFunctions()) {
      // A deferred Jacobian is still unset when the scaling below runs, so only measurements with
      // an identity scale may wait for the batch. The residual can be taken at once because it
      // comes from the stored error.
      if (m.hasRobustJacobiansFunction() && isIdentityScale<1>(m.residualScale)) {
        // A batch goes through one shared function, so a measurement with a different one first
        // flushes those waiting. The new measurement then starts the next batch.
        if (pendingCount > 0 && !m.sharesRobustJacobiansWith(*pending[0])) computePending();
        pending[pendingCount] = &m;
        pendingTerms[pendingCount] = scalarTerms.size() - 1;
        if (++pendingCount == kBatch) computePending();
      } else {
        m.computeRobustJacobian(term.J, nullptr);
      }
      r = -m.robustError[0];
    } else {
      double predicted;
      m.computeErrorAndJacobian(&predicted, term.J, nullptr);
      r = m.getSelectedCandidate()[0] - predicted;
    }
    if (!isIdentityScale<1>(m.residualScale)) {
      // Residual and Jacobian take the same factor, which keeps g and H the derivatives of the
      // scaled error.
      const double s = m.residualScale[0];
      r = s * r;
      for (int k = 0; k < DIM_P; ++k) term.J[k] = s * term.J[k];
    }
    const double w = m.getSelectedWeight();
    term.f = w * w;
    if (reweighted) {
      const double omega = irlsWeights[i];
      term.f = term.f * omega * omega;
    }
    residuals[scalarTerms.size() - 1] = r;
  }
  // Computes the last, partly filled batch; without it those terms would enter the sums with unset
  // Jacobians.
  if (pendingCount > 0) computePending();
  const std::size_t n = scalarTerms.size();
  // The blocks are n apart, counting valid terms only. As n is at most the number of measurements,
  // the four of them fit in the buffer.
  double* errors = residuals + n;
  double* gradients = errors + n;
  double* secondDerivatives = gradients + n;
  if (reweighted) {
    // Least squares of the reweighted residuals: H takes f J alone and g the
    // residual.
    for (std::size_t k = 0; k < n; ++k) ne.error += scalarTerms[k].f * (residuals[k] * residuals[k]);
  } else {
    estimator.derivativesOf(residuals, n, errors, gradients, secondDerivatives, t);
    for (std::size_t k = 0; k < n; ++k) ne.error += scalarTerms[k].f * errors[k];
  }
  // Column-major as Normal.
  double H[DIM_P * DIM_P] = {};
  double g[DIM_P] = {};
  // The tag's type carries the choice of formula, so it is known at compile time and costs no
  // branch per term. q is the loss gradient, or the residual itself in the reweighted mode.
  const auto accumulate = [&](auto withSecondDerivative, const double* q) {
    for (std::size_t i = 0; i < n; ++i) {
      const ScalarTerm& term = scalarTerms[i];
      double fJ[DIM_P], u[DIM_P];
      for (int k = 0; k < DIM_P; ++k) {
        fJ[k] = term.f * term.J[k];
        u[k] = withSecondDerivative ? fJ[k] * secondDerivatives[i] : fJ[k];
      }
      for (int c = 0; c < DIM_P; ++c)
        for (int r = 0; r < DIM_P; ++r) H[c * DIM_P + r] += term.J[c] * u[r];
      for (int k = 0; k < DIM_P; ++k) g[k] += fJ[k] * q[i];
    }
  };
  bool summed = false;
  if constexpr (DIM_P == 6) {
    // The vector code reads the terms as a flat array of doubles, so padding or another member in
    // ScalarTerm would shift what it reads.
    static_assert(sizeof(ScalarTerm) == 7 * sizeof(double));
    // The function is compiled for AVX2 whatever the build's baseline, so the processor must be
    // asked before the call. Otherwise the scalar loop does the same sums.
    if (cpuHasAVX2()) {
      const double* terms = reinterpret_cast<const double*>(scalarTerms.data());
      if (reweighted)
        accumulateSixAVX2<false>(terms, n, nullptr, residuals, H, g);
      else
        accumulateSixAVX2<true>(terms, n, secondDerivatives, gradients, H, g);
      summed = true;
    }
  }
  if (!summed) {
    if (reweighted)
      accumulate(std::false_type{}, residuals);
    else
      accumulate(std::true_type{}, gradients);
  }
  std::copy(H, H + DIM_P * DIM_P, ne.H.data());
  std::copy(g, g + DIM_P, ne.g.data());
  return ne;
}

// Builds H, g and the error at the current parameter, term by term when there are several
// components. Only first derivatives of the prediction are used, so H is the Gauss-Newton form
// with the estimator's own second derivative in the middle. Robust measurements must have current
// states, since their residual is the stored error.
template <int DIM_P, int DIM_M>
typename LMOptimizer2<DIM_P, DIM_M>::NormalEquations LMOptimizer2<DIM_P, DIM_M>::buildNormalEquations(
    double t, MEstimator<DIM_M>& estimator, bool reweighted) {
  if constexpr (DIM_M == 1) return buildScalarNormalEquations(t, estimator, reweighted);
  NormalEquations ne;
  for (std::size_t i = 0; i < measurements.size(); ++i) {
    auto& m = measurements[i];
    if (!m.isValid()) continue;
    Residual r;
    Jacobian J;
    if (m.hasRobustFunctions()) {
      m.computeRobustJacobian(J.data(), nullptr);
      for (int k = 0; k < DIM_M; ++k) r[k] = -m.robustError[k];
    } else {
      double predicted[DIM_M];
      m.computeErrorAndJacobian(predicted, J.data(), nullptr);
      const double* observed = m.getSelectedCandidate();
      for (int k = 0; k < DIM_M; ++k) r[k] = observed[k] - predicted[k];
    }
    Residual rs = r;
    Eigen::Matrix<double, DIM_M, DIM_P> Js = J;
    if (!isIdentityScale<DIM_M>(m.residualScale)) {
      const auto S = scaleOf<DIM_M>(m.residualScale);
      rs = S * r;
      Js = S * J;
    }
    const double w = m.getSelectedWeight();
    const double c = w * w;
    if (reweighted) {
      const double omega = irlsWeights[i];
      const double f = c * omega * omega;
      ne.H.noalias() += f * Js.transpose() * Js;
      ne.g.noalias() += f * Js.transpose() * rs;
      ne.error += f * rs.squaredNorm();
    } else {
      Residual gradient;
      Eigen::Matrix<double, DIM_M, DIM_M, Eigen::RowMajor> hessian;
      // One call returns the loss and fills its gradient and Hessian, all at the scaled residual;
      // the squared weight is then applied to all three alike.
      ne.error += c * estimator.derivatives(rs.data(), gradient.data(), hessian.data(), t);
      ne.g.noalias() += c * Js.transpose() * gradient;
      ne.H.noalias() += c * Js.transpose() * hessian * Js;
    }
  }
  return ne;
}

// Recomputes the values the measurements rely on for the current parameter, in list order. It has
// to run after each update or restore of the parameter and before the states are updated.
template <int DIM_P, int DIM_M>
void LMOptimizer2<DIM_P, DIM_M>::computeIntermediates() {
  for (auto& i : intermediates) i->compute();
}

// These are computed only before normal equations are built, so a trial step that needs just its
// error does not pay for them.
template <int DIM_P, int DIM_M>
void LMOptimizer2<DIM_P, DIM_M>::computeIterationIntermediates() {
  for (auto& i : iterationIntermediates) i->compute();
}

template <int DIM_P, int DIM_M>
void LMOptimizer2<DIM_P, DIM_M>::updateStates() {
  // The list holds exactly this type: the call needs no dispatch.
  for (auto& m : measurements) m.OptimizationMeasurementT<DIM_M>::updateState();
}

// Must be called before the trial step is applied, as it copies the states that belong to the
// backed-up parameter.
template <int DIM_P, int DIM_M>
void LMOptimizer2<DIM_P, DIM_M>::saveStates() {
  savedStates.resize(measurements.size());
  for (std::size_t i = 0; i < measurements.size(); ++i) savedStates[i] = measurements[i].state();
}

// Puts back the saved state where that is enough; measurements without robust functions or with a
// validity check are updated again. The parameter and the intermediates must already be restored,
// because such an update evaluates at their current values.
template <int DIM_P, int DIM_M>
void LMOptimizer2<DIM_P, DIM_M>::restoreStates() {
  for (std::size_t i = 0; i < measurements.size(); ++i) {
    auto& m = measurements[i];
    if (m.hasRobustFunctions() && !m.hasValidityCheck())
      m.restoreState(savedStates[i]);
    else
      m.OptimizationMeasurementT<DIM_M>::updateState();
  }
}

// Runs the iterations and leaves the result in the parameter. Stop codes are 1 for the iteration
// limit, 2 for a small error change, 3 for a small update, 7 for no parameter or measurements, 9
// for too many rejected steps and 10 for no valid measurement or a NaN error. The settings must
// carry an estimator, which is dereferenced before any check.
template <int DIM_P, int DIM_M>
LMOptimizerResult LMOptimizer2<DIM_P, DIM_M>::LMOptimize(const LMOptimizerSettingsT<DIM_M>& settings) {
  const MEstimatorSettingsT<DIM_M>& es = settings.mEstimatorSettings;
  const bool reweighted = es.estimationMode == ESTIMATION_REWEIGHTED;
  MEstimator<DIM_M>& estimator = *es.estimator;
  // The valid count is read at each call, so the value follows later validity changes; it divides
  // by zero if none is valid, hence the early returns.
  const auto perMeasurement = [this](double e) { return e / double(validCount()); };

  if (verbose) std::cout << " LMOptimizer2<DIM_M>::LMOptimize(), START" << std::endl;
  LMOptimizerResult result;
  if (!parameter || measurements.empty()) {
    if (verbose) {
      const char* what = parameter ? "measurement" : "parameter";
      Log::the().logMessage(std::string("LMOptimizer2::LMOptimize(): no ") + what +
                                " has been set for optimization.\n",
                            LOG_WARNING, kSource, parameter ? 191 : 179);
      std::cout << "LMOptimizer2::LMOptimize(): no " << what << " has been set for optimization!" << std::endl;
    }
    result.stopCode = 7;
    return result;
  }

  parameter->storeSecondaryBackup();
  if (reuseStatesOnRejection) savedStates.reserve(measurements.size());
  computeIntermediates();
  updateValidities();
  if (validCount() == 0) {
    result.stopCode = 10;
    return result;
  }
  updateStates();
  // The threshold needs the states just updated, and the weights need the threshold, so these
  // steps cannot be swapped.
  double t = computeThreshold(es);
  if (reweighted) reweight(t, estimator);
  if (verbose) std::cout << "initial prediction error is: " << perMeasurement(computeTotalError(t, es)) << std::endl;

  double lambda = 0;
  double d = settings.initDampFac;
  // A positive initial damping selects damped steps; zero or less starts with full undamped steps
  // and a line search when one fails.
  bool lineSearch = settings.initDampFac <= 0;
  bool dampingInitialised = false;
  int32_t failures = 0;
  int32_t lineSearchFailures = 0;
  double currentError = 0;
  uint32_t it = 0;

  // With no iterations allowed, the loop is skipped and the reported error is 0 instead of a
  // measured one.
  if (settings.maxLMIter == 0) {
    currentError = 0;
    result.stopCode = 1;
  }
  // A rejected damped step puts the parameter, the intermediates and the
  // states back as they were, and the threshold, the weights and the
  // validities change only with an accepted step: the normal equations of
  // the restored values are those already built, so the next trial reuses
  // them with the raised damping instead of building them again.
  NormalEquations ne;
  bool normalEquationsCurrent = false;
  while (result.stopCode == 0 && it < settings.maxLMIter) {
    if (!normalEquationsCurrent) {
      computeIterationIntermediates();
      ne = buildNormalEquations(t, estimator, reweighted);
    }
    // Cleared on each pass: only a rejected damped step sets it again, since every other path that
    // continues leaves the parameter somewhere else.
    normalEquationsCurrent = false;
    // Taken from the new equations, not carried over from the last trial, because the threshold,
    // weights and validities may have changed after that step was accepted.
    const double oldError = ne.error;
    if (!lineSearch && !dampingInitialised) {
      // Scales the starting damping to the problem: a factor of 0.001 and a largest diagonal entry
      // of 2000 give lambda = 2. It happens once, on the first damped iteration, which may come
      // after a switch from the line search.
      lambda = d * ne.H.diagonal().maxCoeff();
      dampingInitialised = true;
    }
    Normal A = ne.H;
    // Holds the right-hand side now and the solution after the solver. As residuals are observed
    // minus predicted, g points downhill and the step is applied without a sign change.
    Vector delta = ne.g;
    if (!lineSearch) A.diagonal().array() += lambda;
    int info = -1;
    if (settings.inversionMethod == INVERSION_BUNCH_KAUFMAN) {
      std::array<int, DIM_P> pivots{};
      info = solveBunchKaufman(static_cast<const double*>(A.data()), DIM_P, delta.data(), pivots.data());
    } else if (settings.inversionMethod == INVERSION_CHOLESKY) {
      info = solveCholesky(static_cast<const double*>(A.data()), DIM_P, delta.data());
    }
    // A failed factorisation, or an inversion method not handled above, falls back to g itself as
    // the step. It is copied again because the solver was given delta to write to.
    if (info != 0) {
      if (verbose) std::cout << "Inversion failed!" << std::endl;
      delta = ne.g;
    }

    // Only a rejected damped step can use the saved states; the line search evaluates at other
    // points and has to update them anyway.
    const bool reuseStates = reuseStatesOnRejection && !lineSearch;
    if (reuseStates) saveStates();
    parameter->storeBackup();
    parameter->applyUpdate(delta.data());
    computeIntermediates();
    updateStates();
    const double newError = computeTotalError(t, es);
    currentError = newError;
    double norm = 0.0;
    parameter->computeNorm(&norm);

    // This must come before the other tests: comparisons with NaN are false, so the step would
    // otherwise be handled as an ordinary failure and the loop would go on.
    if (std::isnan(newError)) {
      result.stopCode = 10;
      if (verbose)
        std::cout << "Breaking due to NAN-Values during optimization. Check for (spurious) outliers, or no-baseline "
                     "points!"
                  << std::endl;
      break;
    }
    // The step stays applied when this stops the loop. Equality counts, so a zero step ends the
    // run even with a ratio of 0.
    if (settings.minParameterUpdateRatio * norm >= delta.squaredNorm()) {
      result.stopCode = 3;
      if (verbose) std::cout << "Update ratio small enough. Breaking LM-Iterations." << std::endl;
      break;
    }
    const double errorChange = oldError - newError;
    // The comparison is strict, so a minErrDiff of 0 never stops the loop. A small change in
    // either direction counts, and the step is kept.
    if (settings.minErrDiff > std::fabs(errorChange) / double(validCount())) {
      result.stopCode = 2;
      if (verbose) std::cout << "Change in reprojection error small enough. Breaking LM-Iterations." << std::endl;
      break;
    }
    const double predictedGain = lambda * delta.squaredNorm() + delta.dot(ne.g);
    if (errorChange > 0 && predictedGain > 0) {
      // Sets the damping by how well the equations predicted the gain. With dampFacRatio 3, an
      // error change of half predictedGain gives x = 1 and f = 1/3; a quarter gives x = 0 and
      // leaves lambda alone; a change near zero brings x close to -1 and nearly doubles it.
      const double x = 4 * errorChange / predictedGain - 1;
      const double f = std::max(1 / settings.dampFacRatio, 1 - x * x * x);
      if (verbose) {
        std::ostringstream line;
        line << "Success! it. nb  " << it << ", old err:" << perMeasurement(oldError)
             << ", err: " << perMeasurement(newError) << ", damp incr.:" << f;
        Log::the().logMessage("LMOptimizer2<DIM_M>::LMOptimizeBase, " + line.str() + "\n", LOG_DEBUG, kSource, 404);
        std::cout << line.str();
      }
      if (lineSearch) {
        // In line-search mode the secondary backup follows each full step that succeeds, so giving
        // up later returns to the last such point, or to the start if there was none.
        parameter->storeSecondaryBackup();
        lineSearchFailures = 0;
      }
      if (verbose) std::cout << " - Robustifier Thres =" << t;
      // The states already belong to the accepted parameter, so the new threshold and weights
      // describe the point where the next equations are built.
      t = computeThreshold(es);
      if (verbose) std::cout << ", new=" << t << ". " << std::endl;
      if (reweighted) reweight(t, estimator);
      lambda *= f;
      updateValidities();
      if (validCount() == 0) {
        if (verbose)
          logAndPrint("LMOptimizer2: No valid measurements after resampling. Breaking iterations.", 435);
        result.stopCode = 10;
        result.error = -1.0;
        return result;
      }
      failures = 0;
    } else {
      if (verbose) {
        std::ostringstream line;
        line << "LMOptimizer2<DIM_M>::LMOptimizeBase, ### Failure!! it. nb  " << it
             << ", old err:" << perMeasurement(oldError) << ", err: " << perMeasurement(newError);
        logAndPrint(line.str(), 450);
      }
      if (!lineSearch) {
        parameter->restoreBackup();
        computeIntermediates();
        if (reuseStates)
          restoreStates();
        else
          updateStates();
        // Tested before the count is raised: with maxFailureCnt 2, two rejections raise the
        // damping and the third stops. With 0, the first one stops. The parameter has been
        // restored by then.
        if (failures >= settings.maxFailureCnt) {
          result.stopCode = 9;
          if (verbose) {
            std::ostringstream line;
            line << "LMOptimizer2<DIM_M>::LMOptimizeBase, No success " << settings.maxFailureCnt
                 << " times in a row. Breaking iterations";
            logAndPrint(line.str(), 571);
          }
          break;
        }
        // The growth speeds up with repeated rejections: with dampFacIncr 2 the factors are 2, 4
        // and 8, which makes 64 times the damping after three.
        lambda *= std::pow(settings.dampFacIncr, failures + 1);
        ++failures;
        normalEquationsCurrent = true;
      } else {
        // Goes back to the start of the step first, since the half step is measured from there and
        // not from the failed full step.
        parameter->restoreBackup();
        const Vector half = 0.5 * delta;
        parameter->applyUpdate(half.data());
        computeIntermediates();
        updateStates();
        const double halfError = computeTotalError(t, es);
        const double s = (3 * oldError - 4 * halfError + newError) / (2 * oldError - 4 * halfError + 2 * newError);
        int32_t newFailures = 0;
        bool switchedToDamping = false;
        if (s < 0) {
          if (verbose) std::cout << "Line-Search: step length negative! dSL=" << s << std::endl;
          newFailures = lineSearchFailures + 1;
          // Counts negative step lengths in a row. The count is 0 to 3 for the first four, so the
          // fifth restores the secondary backup and switches to damping; a length that is not
          // negative resets it to 0.
          if (lineSearchFailures > 3) {
            parameter->restoreSecondaryBackup();
            computeIntermediates();
            updateStates();
            if (verbose) std::cout << "No success " << 5 << " times in a row. Switching to LM" << std::endl;
            lineSearchFailures = 0;
            // The next iteration seeds lambda from this value, since the damping has not been
            // initialised while the line search was in use.
            d = 1.0e-4;
            lineSearch = false;
            switchedToDamping = true;
          }
        }
        if (!switchedToDamping) {
          // The parameter stands at the half step, so it is put back before the scaled step is
          // applied.
          parameter->restoreBackup();
          const Vector scaled = s * delta;
          parameter->applyUpdate(scaled.data());
          computeIntermediates();
          updateStates();
          currentError = computeTotalError(t, es);
          if (verbose)
            std::cout << "Success (with linesearch)! it. nb  " << it << ", old err:" << perMeasurement(oldError)
                      << ", err05: " << perMeasurement(halfError) << ", err10: " << perMeasurement(newError)
                      << ", err: " << perMeasurement(currentError) << ", step-length.:" << s << std::endl;
          lineSearchFailures = newFailures;
        }
      }
    }
    // Rejected steps count towards the limit as well. A break skips this, so a run that stops in
    // its first iteration reports 0 iterations.
    ++it;
  }
  // Still 0 here means that no test ended the loop and the iterations ran out.
  if (result.stopCode == 0) result.stopCode = 1;

  result.error = currentError / double(validCount());
  if (computeInformationMatrix) {
    Eigen::MatrixXd information = Eigen::MatrixXd::Zero(DIM_P, DIM_P);
    std::unique_ptr<MEstimator<DIM_M>> leastSquares(MEstimator<DIM_M>::makeEstimator(ROBUSTIFIER_LEASTSQUARES));
    // The parameter may have moved since the last equations were built, so these values are
    // refreshed first. The matrix is then built with least squares, or, in the reweighted mode,
    // with the current weights and without calling that estimator.
    computeIterationIntermediates();
    const NormalEquations ls = buildNormalEquations(t, *leastSquares, reweighted);
    information = ls.H;
    // Counts residual components, not measurements: ten valid two-component measurements and six
    // parameters give m = 20 and a factor of 14 / (2 * error).
    const double m = double(DIM_M) * double(validCount());
    // With as many components as parameters, an exact fit would make the factor 0 / 0 and fill the
    // matrix with NaN, so it is set to zero directly.
    if (m == double(DIM_P))
      information.setZero();
    else
      information *= (m - DIM_P) / (2 * ls.error);
    result.informationMatrix = information;
  }
  if (verbose) std::cout << "LM-Iterations stopped after " << it << " iterations, error: " << result.error << std::endl;
  return result;
}

// As the definitions are in this source file, only the listed pairs of parameter and measurement
// dimensions can be linked; a new pair needs a line here.
template class LMOptimizer2<1, 1>;
template class LMOptimizer2<2, 1>;
template class LMOptimizer2<3, 1>;
template class LMOptimizer2<4, 1>;
template class LMOptimizer2<5, 1>;
template class LMOptimizer2<6, 1>;
template class LMOptimizer2<1, 2>;
template class LMOptimizer2<4, 2>;
template class LMOptimizer2<6, 2>;

}  // namespace KRV
