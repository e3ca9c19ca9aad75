/*
 * Fits n parameters to m residuals with lmdif and derives statistics from what the fit leaves
 * behind. Storage is sized by the constructor or resize, and solve then runs either one plain fit
 * or rounds of rescaling, reweighting and refitting. A callback adapts the caller's function
 * object to lmdif and applies the current robust multipliers on the way. The members fvec, fjac
 * and ipvt carry the results onward: RMS and sigma read the residuals, while the covariance needs
 * the triangular factor and pivots, so it belongs after a solve.
 */
#include "Math/KRVNLLS.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

#include "Math/KRVMinpack.h"

namespace KRV::nlls {

error_function::~error_function() = default;
error_function_fptr_wrapper::~error_function_fptr_wrapper() = default;

namespace {

// What evaluate gets through lmdif's user pointer. Both pointers are borrowed, and null
// multipliers mean a plain fit.
struct CallbackState {
  error_function* function;
  const double* multipliers;
};

// The multipliers also apply to calls made for finite differences, so the Jacobian is that of the
// weighted residuals. The iflag argument and the function's return value are not used, so a
// problem function cannot stop the fit through them.
void evaluate(const int64_t* m, const int64_t* n, const double* x, double* fvec, int64_t*, void* user) {
  auto* state = static_cast<CallbackState*>(user);
  (*state->function)(int(*m), int(*n), x, fvec);
  if (state->multipliers && *m != 0)
    for (int64_t i = 0; i < *m; ++i) fvec[i] *= state->multipliers[i];
}

// Compares instead of returning a difference, which as an int would turn 0.3 - 0.1 into 0, meaning
// equal.
int compareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  if (x < y) return -1;
  if (x == y) return 0;
  return 1;
}

}  // namespace

NLLS::NLLS() = default;

NLLS::NLLS(int n_, int m_) {
  // Must come first, since the limit below reads the member n that allocate sets; three parameters
  // give 3000 calls.
  allocate(n_, m_);
  maxfev = 1000 * n;
}

NLLS::NLLS(const NLLS& o) = default;

NLLS::~NLLS() = default;

void NLLS::allocate(int n_, int m_) {
  n = n_;
  m = m_;
  // Negative sizes give empty vectors, while n and m keep the values passed in.
  const std::size_t ns = n > 0 ? std::size_t(n) : 0, ms = m > 0 ? std::size_t(m) : 0;
  fvec.assign(ms, 0.0);
  fjac.assign(ms * ns, 0.0);
  diag.assign(ns, 0.0);
  ipvt.assign(ns, 0);
  qtf.assign(ns, 0.0);
  wa1.assign(ns, 0.0);
  wa2.assign(ns, 0.0);
  wa3.assign(ns, 0.0);
  wa4.assign(ms, 0.0);
  // Columns of fjac lie m apart, which computeCovariance relies on.
  ldfjac = m;
}

void NLLS::resize(int n_, int m_) {
  allocate(n_, m_);
  rms = 0;
  covariance.clear();
}

void NLLS::setOptions(int maxfev_, int mode_, double ftol_, double xtol_, double gtol_, double epsfcn_,
                      double factor_) {
  maxfev = maxfev_;
  mode = mode_;
  ftol = ftol_;
  xtol = xtol_;
  gtol = gtol_;
  epsfcn = epsfcn_;
  factor = factor_;
}

// epsfcn of 1e-16 is below machine precision, so fdjac2 works with its own floor.
void NLLS::setDefaultOptions() { setOptions(int(1000 * n), 1, 1e-5, 1e-7, 0, 1e-16, 100); }

void NLLS::runCore(error_function& f, double* x) {
  // The state lives on this stack frame, which is enough because lmdif makes its callbacks before
  // it returns.
  CallbackState state{&f, currentWeights};
  minpack::lmdif(evaluate, &m, &n, x, fvec.data(), &ftol, &xtol, &gtol, &maxfev, &epsfcn, diag.data(), &mode,
                 &factor, &nprint, &info, &nfev, fjac.data(), &ldfjac, ipvt.data(), qtf.data(), wa1.data(),
                 wa2.data(), wa3.data(), wa4.data(), &state);
}

double NLLS::scaleOf(const std::vector<double>& values) const {
  // The scale factor (1 + 5/(m - n)) is infinite or negative for m <= n, and
  // with m = 0 there is no median at all.
  if (m <= n || m < 1) return -1.0;
  // Sorts a copy, because the order of the residuals has to keep matching the weights.
  std::vector<double> sorted(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) sorted[i] = std::fabs(values[i]);
  std::qsort(sorted.data(), sorted.size(), sizeof(double), compareDoubles);
  // Lower median: index 1 of 4 values, index 2 of 5.
  const double median = sorted[std::size_t((m - 1) / 2)];
  // With m = 10 and n = 2 the first factor is 1 + 5/8 = 1.625, so the median is multiplied by
  // about 2.409.
  return (1 + 5.0 / double(m - n)) * 1.482602218 * median;
}

void NLLS::computeSigma() { sigma = scaleOf(fvec); }

// Turns each residual into a multiplier based on its size relative to sigma. lmdif squares the
// product, so the multiplier is the square root of the effective weight.
void NLLS::computeWeights() {
  const double s = sigma;
  for (int64_t i = 0; i < m; ++i) {
    const double r = fvec[std::size_t(i)];
    double w = 1;
    switch (estimator) {
      // A residual of 4 s gives 16/2 + 1 = 9, whose square root is 3, so w is about 0.577.
      case 1: w = 1.0 / std::sqrt(std::sqrt(r * r / ((s + s) * s) + 1)); break;
      case 2: {
        const double a = std::fabs(r);
        if (r == 0)
          w = 0;
        else if (a <= s)
          w = 1;
        else if (a <= 3 * s)
          w = std::sqrt(s / a);
        else
          w = 0;  // beyond 3 s, and a NaN residual
        break;
      }
      // Falls smoothly to 0 at the cut-off; a residual of 2 s gives 1 - 4/21.95, about 0.818.
      case 3: w = std::fabs(r) <= 4.6851 * s ? 1 - r * r / (21.95016201 * s * s) : 0; break;
      default: return;
    }
    weights[std::size_t(i)] = w;
  }
  currentWeights = weights.data();
  if (nprint != 0) {
    std::cout << " Weights ";
    for (double w : weights) std::cout << " " << w;
    std::cout << std::endl;
  }
}

// The robust path re-evaluates at the current x each round, takes a new scale, derives new weights
// and refits from that x.
void NLLS::solve(error_function& f, double* x) {
  // In mode 2 lmdif uses diag as given and rejects non-positive entries, so unit scales are filled
  // in here.
  if (mode == 2) diag.assign(diag.size(), 1.0);
  sigma = -1;
  if (estimator == 0) {
    runCore(f, x);
    return;
  }
  if (estimator < 1 || estimator > 3) return;
  // The default is stored in the member, so later solves see 50 as well.
  if (maxIterations == 0) maxIterations = 50;
  weights.assign(m > 0 ? std::size_t(m) : 0, 0.0);
  currentWeights = nullptr;
  if (maxIterations < 0) {
    weights.clear();
    return;
  }
  double previousSigma = 1, change = 1;
  for (int32_t pass = 0;; ++pass) {
    f(int(m), int(n), x, fvec.data());
    // Applies the multipliers of the previous round, so from the second round on the scale is
    // measured on weighted residuals.
    if (currentWeights)
      for (int64_t i = 0; i < m; ++i) fvec[std::size_t(i)] *= currentWeights[i];
    sigma = scaleOf(fvec);
    if (sigma < 0) break;  // no scale for m <= n
    if (pass == 0) {
      if (sigma == 0) change = 1e-6;
    } else {
      // The scale is compared in the units of the residuals: a first scale of 0.4 ends the loop
      // here after one fit.
      if (previousSigma < 1.0) break;
      change = std::fabs(sigma - previousSigma) / previousSigma;
      if (change <= 1e-6) break;
    }
    previousSigma = sigma;
    computeWeights();
    runCore(f, x);
    if (pass + 1 >= maxIterations || change <= 1e-6) break;
  }
  // Later plain fits must not pick up these multipliers through runCore.
  weights.clear();
  currentWeights = nullptr;
}

double NLLS::computeRMS() {
  if (m < 1) return 0;
  double sum = 0;
  int64_t count = 0;
  // Zero residuals are left out of the count as well, among them those a robust multiplier set to
  // 0. Values 3, 0 and 4 give sqrt(25/2), about 3.54.
  for (double v : fvec)
    if (v != 0) {
      sum += v * v;
      ++count;
    }
  if (count == 0) return 0;
  rms = std::sqrt(sum / double(count));
  return rms;
}

int NLLS::computeCovariance() {
  const std::size_t N = n > 0 ? std::size_t(n) : 0;
  covariance.assign(N * N, 0.0);
  std::vector<double> Rinv(N * N, 0.0);
  // lmpar uses the area below the diagonal as work space, so only the upper triangle is read as R
  // and the rest counts as zero.
  const auto R = [this](std::size_t i, std::size_t j) { return i <= j ? fjac[i + std::size_t(m) * j] : 0.0; };
  for (std::size_t i = 0; i < N; ++i) {
    Rinv[i * N + i] = 1.0 / R(i, i);
    // Builds row i of the inverse from left to right; each entry needs those before it in the row,
    // so the order matters.
    for (std::size_t j = i + 1; j < N; ++j) {
      double sum = 0;
      for (std::size_t k = i; k < j; ++k) sum += Rinv[i * N + k] * R(k, j);
      Rinv[i * N + j] = -sum / R(j, j);
    }
  }
  std::vector<double> A(N * N, 0.0);
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < N; ++j) {
      double sum = 0;
      for (std::size_t k = 0; k < N; ++k) sum += Rinv[i * N + k] * Rinv[j * N + k];
      A[i * N + j] = sum;
    }
  double S = 0;
  for (std::size_t i = 0; i < fvec.size(); ++i) {
    const double v = weights.empty() ? fvec[i] : fvec[i] / weights[i];
    S += v * v;
  }
  const double dof = m > n ? double(m - n) : 1.0;
  // covariance = P A P^T: entry (p(k), p(l)) = A(k, l) with p(k) = ipvt[k] - 1.
  for (std::size_t k = 0; k < N; ++k)
    for (std::size_t l = 0; l < N; ++l) {
      const int64_t pk = ipvt[k] - 1, pl = ipvt[l] - 1;
      // Before any fit ipvt holds zeros, giving index -1; such entries are skipped and the matrix
      // stays zero.
      if (pk < 0 || pl < 0 || pk >= n || pl >= n) continue;
      covariance[std::size_t(pk) * N + std::size_t(pl)] = (S / dof) * A[k * N + l];
    }
  return 1;
}

namespace {
void printInfo(std::ostream& out, int64_t info) {
  switch (info) {
    case 0: out << "improper input parameters " << std::endl; break;
    case 1:
      out << "both actual and predicted relative reductions" << " in the sum of squares are at most ftol " << std::endl;
      break;
    case 2: out << "relative error between two consecutive iterates " << "is at most xtol" << std::endl; break;
    case 3:
      out << "both actual and predicted relative reductions" << " in the sum of squares are at most ftol " << std::endl;
      out << "relative error between two consecutive iterates " << "is at most xtol" << std::endl;
      break;
    case 4:
      out << "the cosine of the angle between fvec and any" << " column of the jacobian is at most gtol in"
          << " absolute value. " << std::endl;
      break;
    case 5: out << "number of calls to fcn has reached or exceeded maxfev " << std::endl; break;
    case 6: out << "ftol is too small. no further reduction in" << " the sum of squares is possible " << std::endl; break;
    case 7:
      out << "xtol is too small. no further improvement in " << "the approximate solution x is possible " << std::endl;
      break;
    case 8:
      out << "gtol is too small. fvec is orthogonal to the" << "columns of the jacobian to machine precision"
          << std::endl;
      break;
    default: out << "Unknown parameters " << std::endl; break;
  }
}
}  // namespace

void NLLS::print(std::ostream& out) const {
  static const char* const headings[] = {" === NLLS === ", " === L1-L2 M-ESTIMATOR === ",
                                         " === TRI-WEIGHTS M-ESTIMATOR === ", " === TUKEY M-ESTIMATOR === "};
  out << (estimator >= 0 && estimator <= 3 ? headings[estimator] : " Unknown estimator ") << std::endl;
  out << " Number of parameters " << n << std::endl;
  out << " Number of functions(~data) " << m << std::endl;
  // nfev is lmdif's evaluation count, n per Jacobian included. After a robust solve it covers the
  // last refit.
  out << " Number of iteration " << nfev << std::endl;
  out << " Info " << info << " : " << std::endl;
  printInfo(out, info);
}

std::ostream& operator<<(std::ostream& out, const NLLS& s) {
  s.print(out);
  if (s.m == 0) return out;
  out << " Error vector " << std::endl;
  for (double v : s.fvec) out << v << " ";
  out << std::endl;
  // Values not yet computed stay out of the report, as does the sigma of -1 that means no scale.
  if (s.rms > 0) out << " RMS " << s.rms << std::endl;
  if (s.sigma > 0) out << " Sigma " << s.sigma << std::endl;
  out << std::endl;
  if (!s.covariance.empty()) {
    out << " Covariance " << std::endl;
    const std::size_t N = std::size_t(s.n);
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = 0; j < N; ++j) out << s.covariance[i * N + j] << " ";
      out << std::endl;
    }
  }
  return out;
}

}  // namespace KRV::nlls
