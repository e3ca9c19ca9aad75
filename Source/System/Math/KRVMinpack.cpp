// MINPACK (More, Garbow and Hillstrom, Argonne 1980): lmdif with its helpers,
// with 64-bit integers and a user pointer passed to the callback.
#include "Math/KRVMinpack.h"

#include <algorithm>
#include <cmath>

namespace KRV::minpack {

namespace {
// Spacing of doubles relative to 1 (2^-52). It is the floor for fdjac2's step and the level at
// which lmdif reports a tolerance as too small.
constexpr double kEpsmch = 2.220446049250313e-16;
// Smallest positive normal double, from which lmpar builds a tiny non-zero par or upper bound when
// either would be zero.
constexpr double kDwarf = 2.2250738585072014e-308;
}  // namespace

// Selectors other than 1 and 2 share the default, so 3 and an out-of-range value both give the
// largest finite double.
double dpmpar(const int64_t* i) {
  switch (*i) {
    case 1: return 2.220446049250313e-16;
    case 2: return 2.2250738585072014e-308;
    default: return 1.7976931348623157e+308;
  }
}

// Sums squares in three ranges: mid-sized entries directly, tiny and huge ones as ratios to the
// largest of their kind, so that no square underflows or overflows.
double enorm(const int64_t* n, const double* x) {
  const double rdwarf = 3.834e-20, rgiant = 1.304e19;
  if (*n < 1) return 0.0;
  double s1 = 0, s2 = 0, s3 = 0, x1max = 0, x3max = 0;
  // Dividing by n keeps a sum of n mid-range squares within the square of rgiant.
  const double agiant = rgiant / double(*n);
  for (int64_t i = 0; i < *n; ++i) {
    const double xabs = std::fabs(x[i]);
    if (xabs > rdwarf && xabs < agiant) {
      s2 += xabs * xabs;
    } else if (xabs <= rdwarf) {
      if (xabs > x3max) {
        const double r = x3max / xabs;
        s3 = 1 + s3 * r * r;
        x3max = xabs;
      } else if (xabs != 0) {
        const double r = xabs / x3max;
        s3 += r * r;
      }
    } else {
      // A new maximum rescales the old sum. With 3 and then 4, s1 goes from 1 to 1 + 0.75^2 =
      // 1.5625, and 4 * sqrt(1.5625) gives 5. A NaN fails both range tests above, lands here and
      // makes the result NaN.
      if (xabs > x1max) {
        const double r = x1max / xabs;
        s1 = 1 + s1 * r * r;
        x1max = xabs;
      } else {
        const double r = xabs / x1max;
        s1 += r * r;
      }
    }
  }
  // Tiny entries cannot matter beside huge ones and are dropped. s2 is divided by x1max twice
  // because x1max squared could overflow.
  if (s1 != 0) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
  if (s2 != 0) {
    if (s2 >= x3max) return std::sqrt(s2 * (1 + (x3max / s2) * (x3max * s3)));
    return std::sqrt(x3max * ((s2 / x3max) + (x3max * s3)));
  }
  return x3max * std::sqrt(s3);
}

// Shifts one parameter at a time in x itself and restores it before the next, so x must be
// writable. It costs n callback calls, and wa needs room for m values.
int fdjac2(Function fcn, const int64_t* m, const int64_t* n, double* x, const double* fvec, double* fjac,
           const int64_t* ldfjac, int64_t* iflag, const double* epsfcn, double* wa, void* user) {
  // epsfcn stands for the relative error of the function values. At or below machine precision it
  // gives eps of about 1.49e-8.
  const double eps = std::sqrt(std::max(*epsfcn, kEpsmch));
  for (int64_t j = 0; j < *n; ++j) {
    const double temp = x[j];
    double h = eps * std::fabs(temp);
    // The step is relative to the parameter: x = 200 gives h of about 2.98e-6. A zero parameter
    // would give no step and a division by zero, so it takes eps itself.
    if (h == 0) h = eps;
    x[j] = temp + h;
    fcn(m, n, x, wa, iflag, user);
    if (*iflag < 0) return 0;
    x[j] = temp;
    for (int64_t i = 0; i < *m; ++i) fjac[i + j * *ldfjac] = (wa[i] - fvec[i]) / h;
  }
  return 0;
}

// Householder QR with optional column pivoting. Afterwards the part of a above the diagonal holds
// R, rdiag holds R's diagonal, and the rest of a holds the reflection vectors. acnorm keeps the
// original column order, which is why lmdif indexes it through ipvt.
int qrfac(const int64_t* m, const int64_t* n, double* a, const int64_t* lda, const int64_t* pivot, int64_t* ipvt,
          const int64_t*, double* rdiag, double* acnorm, double* wa) {
  const int64_t ld = *lda;
  for (int64_t j = 0; j < *n; ++j) {
    acnorm[j] = enorm(m, &a[j * ld]);
    rdiag[j] = acnorm[j];
    wa[j] = rdiag[j];
    if (*pivot) ipvt[j] = j + 1;
  }
  const int64_t minmn = std::min(*m, *n);
  for (int64_t j = 0; j < minmn; ++j) {
    if (*pivot) {
      int64_t kmax = j;
      for (int64_t k = j; k < *n; ++k)
        if (rdiag[k] > rdiag[kmax]) kmax = k;
      if (kmax != j) {
        for (int64_t i = 0; i < *m; ++i) std::swap(a[i + j * ld], a[i + kmax * ld]);
        // Slot j needs no copy of the old kmax values, because rdiag[j] is rewritten at the end of
        // this step and wa[j] is not read again.
        rdiag[kmax] = rdiag[j];
        wa[kmax] = wa[j];
        std::swap(ipvt[j], ipvt[kmax]);
      }
    }
    const int64_t len = *m - j;
    double ajnorm = enorm(&len, &a[j + j * ld]);
    if (ajnorm != 0) {
      // Giving the norm the sign of the diagonal makes the scaled diagonal non-negative, so adding
      // 1 cannot cancel. Column (3, 4) becomes (1.6, 0.8) and rdiag becomes -5.
      if (a[j + j * ld] < 0) ajnorm = -ajnorm;
      for (int64_t i = j; i < *m; ++i) a[i + j * ld] /= ajnorm;
      a[j + j * ld] += 1;
      for (int64_t k = j + 1; k < *n; ++k) {
        double sum = 0;
        for (int64_t i = j; i < *m; ++i) sum += a[i + j * ld] * a[i + k * ld];
        // The squared length of the vector is twice its first entry (1.6^2 + 0.8^2 = 2 * 1.6), so
        // this one division gives the full reflection factor.
        const double temp = sum / a[j + j * ld];
        for (int64_t i = j; i < *m; ++i) a[i + k * ld] -= temp * a[i + j * ld];
        if (*pivot && rdiag[k] != 0) {
          double t = a[j + k * ld] / rdiag[k];
          // Takes the row just eliminated out of the column norm instead of summing again. wa
          // holds the last directly computed norm; once the running value has shrunk too far below
          // it, rounding dominates and the norm is recomputed.
          rdiag[k] *= std::sqrt(std::max(0.0, 1 - t * t));
          t = rdiag[k] / wa[k];
          if (0.05 * (t * t) <= kEpsmch) {
            const int64_t rest = *m - j - 1;
            rdiag[k] = enorm(&rest, &a[j + 1 + k * ld]);
            wa[k] = rdiag[k];
          }
        }
      }
    }
    rdiag[j] = -ajnorm;
  }
  return 0;
}

// Solves the least squares system of R extended by the diagonal rows diag, using Givens rotations.
// The upper triangle of r, diagonal included, is intact on return. The strict lower triangle and
// sdiag hold the transposed new factor, which lmpar reads afterwards.
int qrsolv(const int64_t* n_, double* r, const int64_t* ldr_, const int64_t* ipvt, const double* diag,
           const double* qtb, double* x, double* sdiag, double* wa) {
  const int64_t n = *n_, ldr = *ldr_;
  for (int64_t j = 0; j < n; ++j) {
    for (int64_t i = j; i < n; ++i) r[i + j * ldr] = r[j + i * ldr];
    x[j] = r[j + j * ldr];
    wa[j] = qtb[j];
  }
  for (int64_t j = 0; j < n; ++j) {
    const int64_t l = ipvt[j] - 1;
    if (diag[l] != 0) {
      for (int64_t k = j; k < n; ++k) sdiag[k] = 0;
      sdiag[j] = diag[l];
      double qtbpj = 0;
      for (int64_t k = j; k < n; ++k) {
        if (sdiag[k] == 0) continue;
        double sine, cosine;
        // Dividing by the larger of the two keeps the ratio at most 1. For 3 and 4, cotan is 0.75,
        // sine 0.8 and cosine 0.6, and the new diagonal entry is 5.
        if (std::fabs(r[k + k * ldr]) < std::fabs(sdiag[k])) {
          const double cotan = r[k + k * ldr] / sdiag[k];
          sine = 0.5 / std::sqrt(0.25 + 0.25 * cotan * cotan);
          cosine = sine * cotan;
        } else {
          const double tangent = sdiag[k] / r[k + k * ldr];
          cosine = 0.5 / std::sqrt(0.25 + 0.25 * tangent * tangent);
          sine = cosine * tangent;
        }
        r[k + k * ldr] = cosine * r[k + k * ldr] + sine * sdiag[k];
        const double temp = cosine * wa[k] + sine * qtbpj;
        qtbpj = -sine * wa[k] + cosine * qtbpj;
        wa[k] = temp;
        for (int64_t i = k + 1; i < n; ++i) {
          const double t = cosine * r[i + k * ldr] + sine * sdiag[i];
          sdiag[i] = -sine * r[i + k * ldr] + cosine * sdiag[i];
          r[i + k * ldr] = t;
        }
      }
    }
    // Saves the new factor's diagonal, then puts back R's own, which was parked in x.
    sdiag[j] = r[j + j * ldr];
    r[j + j * ldr] = x[j];
  }
  // From the first zero pivot on, the unknowns are set to 0, which gives a least squares solution
  // for a singular system.
  int64_t nsing = n;
  for (int64_t j = 0; j < n; ++j) {
    if (sdiag[j] == 0 && nsing == n) nsing = j;
    if (nsing < n) wa[j] = 0;
  }
  for (int64_t k = 1; k <= nsing; ++k) {
    const int64_t j = nsing - k;
    double sum = 0;
    for (int64_t i = j + 1; i < nsing; ++i) sum += r[i + j * ldr] * wa[i];
    wa[j] = (wa[j] - sum) / sdiag[j];
  }
  for (int64_t j = 0; j < n; ++j) x[ipvt[j] - 1] = wa[j];
  return 0;
}

// Looks for par such that the scaled step length is within 10% of delta, starting from the par
// passed in. It keeps a bracket from parl to paru and calls qrsolv for each trial, at most ten
// times.
int lmpar(const int64_t* n_, double* r, const int64_t* ldr_, const int64_t* ipvt, const double* diag,
          const double* qtb, const double* delta_, double* par, double* x, double* sdiag, double* wa1, double* wa2) {
  const int64_t n = *n_, ldr = *ldr_;
  const double delta = *delta_, p1 = 0.1, p001 = 0.001;
  // The Gauss-Newton direction (least squares when R is singular).
  int64_t nsing = n;
  for (int64_t j = 0; j < n; ++j) {
    wa1[j] = qtb[j];
    if (r[j + j * ldr] == 0 && nsing == n) nsing = j;
    if (nsing < n) wa1[j] = 0;
  }
  for (int64_t k = 1; k <= nsing; ++k) {
    const int64_t j = nsing - k;
    wa1[j] /= r[j + j * ldr];
    const double temp = wa1[j];
    for (int64_t i = 0; i < j; ++i) wa1[i] -= r[i + j * ldr] * temp;
  }
  for (int64_t j = 0; j < n; ++j) x[ipvt[j] - 1] = wa1[j];
  int iter = 0;
  for (int64_t j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
  double dxnorm = enorm(n_, wa2);
  double fp = dxnorm - delta;
  // The undamped step is short enough. With delta = 2 and a length of 2.15, fp is 0.15, within
  // 0.2, so par is 0.
  if (fp <= p1 * delta) {
    *par = 0;
    return 0;
  }
  // Lower bound parl (zero when the Jacobian is rank-deficient).
  double parl = 0;
  if (nsing >= n) {
    for (int64_t j = 0; j < n; ++j) {
      const int64_t l = ipvt[j] - 1;
      wa1[j] = diag[l] * (wa2[l] / dxnorm);
    }
    for (int64_t j = 0; j < n; ++j) {
      double sum = 0;
      for (int64_t i = 0; i < j; ++i) sum += r[i + j * ldr] * wa1[i];
      wa1[j] = (wa1[j] - sum) / r[j + j * ldr];
    }
    const double temp = enorm(n_, wa1);
    // Two divisions stand in for dividing by the square, which could overflow or underflow.
    parl = fp / delta / temp / temp;
  }
  // Upper bound paru.
  for (int64_t j = 0; j < n; ++j) {
    double sum = 0;
    for (int64_t i = 0; i <= j; ++i) sum += r[i + j * ldr] * qtb[i];
    wa1[j] = sum / diag[ipvt[j] - 1];
  }
  const double gnorm = enorm(n_, wa1);
  double paru = gnorm / delta;
  if (paru == 0) paru = kDwarf / std::min(delta, p1);
  *par = std::max(*par, parl);
  *par = std::min(*par, paru);
  if (*par == 0) *par = gnorm / dxnorm;
  for (;;) {
    ++iter;
    if (*par == 0) *par = std::max(kDwarf, p001 * paru);
    const double s = std::sqrt(*par);
    // qrsolv adds these as rows that get squared, so the square root is what yields par times the
    // squared scaling.
    for (int64_t j = 0; j < n; ++j) wa1[j] = s * diag[j];
    qrsolv(n_, r, ldr_, ipvt, wa1, qtb, x, sdiag, wa2);
    for (int64_t j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
    dxnorm = enorm(n_, wa2);
    const double previous = fp;
    fp = dxnorm - delta;
    // Stops when the length is in the band, when a singular problem is already too short and not
    // getting longer, or after ten trials.
    if (std::fabs(fp) <= p1 * delta || (parl == 0 && fp <= previous && previous < 0) || iter == 10) break;
    for (int64_t j = 0; j < n; ++j) {
      const int64_t l = ipvt[j] - 1;
      wa1[j] = diag[l] * (wa2[l] / dxnorm);
    }
    // Solves with the factor qrsolv has just left in sdiag and below r's diagonal, so no step
    // between may touch them.
    for (int64_t j = 0; j < n; ++j) {
      wa1[j] /= sdiag[j];
      const double temp = wa1[j];
      for (int64_t i = j + 1; i < n; ++i) wa1[i] -= r[i + j * ldr] * temp;
    }
    const double temp = enorm(n_, wa1);
    const double parc = fp / delta / temp / temp;
    // A step that is too long means par is too small and raises the lower bound; one that is too
    // short lowers the upper bound.
    if (fp > 0) parl = std::max(parl, *par);
    if (fp < 0) paru = std::min(paru, *par);
    *par = std::max(parl, *par + parc);
  }
  if (iter == 0) *par = 0;
  return 0;
}

// Each outer pass builds and factors a Jacobian; the inner loop tries steps from it until one is
// accepted. There wa1 holds the step, wa2 the trial point, wa3 scaled values and wa4 the trial
// residuals.
int lmdif(Function fcn, const int64_t* m_, const int64_t* n_, double* x, double* fvec, const double* ftol,
          const double* xtol, const double* gtol, const int64_t* maxfev, const double* epsfcn, double* diag,
          const int64_t* mode, const double* factor, const int64_t* nprint, int64_t* info, int64_t* nfev,
          double* fjac, const int64_t* ldfjac_, int64_t* ipvt, double* qtf, double* wa1, double* wa2, double* wa3,
          double* wa4, void* user) {
  const int64_t m = *m_, n = *n_, ld = *ldfjac_;
  const int64_t pivot = 1;
  int64_t iflag = 0;
  *info = 0;
  *nfev = 0;
  double par = 0, delta = 0, xnorm = 0, fnorm = 0;
  int64_t iter = 1;

  // Shared exit: a negative iflag from the callback becomes info, and a last print call follows
  // when nprint is positive, even after refused arguments.
  const auto terminate = [&]() {
    if (iflag < 0) *info = iflag;
    iflag = 0;
    if (*nprint > 0) fcn(m_, n_, x, fvec, &iflag, user);
    return 0;
  };

  // A refused argument leaves info at 0 and skips the fit.
  bool improper = n <= 0 || m < n || ld < m || *ftol < 0 || *xtol < 0 || *gtol < 0 || *maxfev <= 0 || *factor <= 0;
  if (!improper && *mode == 2)
    for (int64_t j = 0; j < n; ++j)
      if (diag[j] <= 0) improper = true;
  if (improper) return terminate();

  iflag = 1;
  fcn(m_, n_, x, fvec, &iflag, user);
  *nfev = 1;
  if (iflag < 0) return terminate();
  fnorm = enorm(m_, fvec);

  for (;;) {
    // Jacobian, print call, QR factorisation.
    iflag = 2;
    fdjac2(fcn, m_, n_, x, fvec, fjac, ldfjac_, &iflag, epsfcn, wa4, user);
    *nfev += n;
    if (iflag < 0) return terminate();
    if (*nprint > 0) {
      iflag = 0;
      if ((iter - 1) % *nprint == 0) fcn(m_, n_, x, fvec, &iflag, user);
      if (iflag < 0) return terminate();
    }
    qrfac(m_, n_, fjac, ldfjac_, &pivot, ipvt, n_, wa1, wa2, wa3);
    if (iter == 1) {
      // Unless the caller supplies scales, the column norms serve. A zero column gets 1, since
      // lmpar divides by diag.
      if (*mode != 2)
        for (int64_t j = 0; j < n; ++j) diag[j] = wa2[j] == 0 ? 1.0 : wa2[j];
      for (int64_t j = 0; j < n; ++j) wa3[j] = diag[j] * x[j];
      xnorm = enorm(n_, wa3);
      delta = *factor * xnorm;
      // A start at the origin has no length to scale, so factor itself is the first radius.
      if (delta == 0) delta = *factor;
    }
    // Q^T fvec into qtf, the diagonal of R back into fjac.
    for (int64_t i = 0; i < m; ++i) wa4[i] = fvec[i];
    // Applies each stored reflection to the residuals, then overwrites its first entry with R's
    // diagonal, because lmpar expects a plain R in fjac.
    for (int64_t j = 0; j < n; ++j) {
      if (fjac[j + j * ld] != 0) {
        double sum = 0;
        for (int64_t i = j; i < m; ++i) sum += fjac[i + j * ld] * wa4[i];
        const double temp = -sum / fjac[j + j * ld];
        for (int64_t i = j; i < m; ++i) wa4[i] += fjac[i + j * ld] * temp;
      }
      fjac[j + j * ld] = wa1[j];
      qtf[j] = wa4[j];
    }
    // Scaled gradient norm.
    double gnorm = 0;
    if (fnorm != 0)
      for (int64_t j = 0; j < n; ++j) {
        const int64_t l = ipvt[j] - 1;
        if (wa2[l] != 0) {
          double sum = 0;
          for (int64_t i = 0; i <= j; ++i) sum += fjac[i + j * ld] * (qtf[i] / fnorm);
          gnorm = std::max(gnorm, std::fabs(sum / wa2[l]));
        }
      }
    if (gnorm <= *gtol) *info = 4;
    if (*info != 0) return terminate();
    // Scales never shrink, even when a column norm falls later.
    if (*mode != 2)
      for (int64_t j = 0; j < n; ++j) diag[j] = std::max(diag[j], wa2[j]);

    double ratio = 0;
    do {
      lmpar(n_, fjac, ldfjac_, ipvt, diag, qtf, &delta, &par, wa1, wa2, wa3, wa4);
      for (int64_t j = 0; j < n; ++j) {
        // lmpar solves for the positive residuals, so the step to take is the negative of its
        // result.
        wa1[j] = -wa1[j];
        wa2[j] = x[j] + wa1[j];
        wa3[j] = diag[j] * wa1[j];
      }
      const double pnorm = enorm(n_, wa3);
      if (iter == 1) delta = std::min(delta, pnorm);
      iflag = 1;
      fcn(m_, n_, wa2, wa4, &iflag, user);
      ++*nfev;
      if (iflag < 0) return terminate();
      const double fnorm1 = enorm(m_, wa4);
      double actred = -1;
      // A trial norm ten or more times the old one keeps actred at -1. So does NaN, which fails
      // the comparison, and the trial is then rejected.
      if (0.1 * fnorm1 < fnorm) {
        const double t = fnorm1 / fnorm;
        actred = 1 - t * t;
      }
      for (int64_t j = 0; j < n; ++j) {
        wa3[j] = 0;
        const double temp = wa1[ipvt[j] - 1];
        for (int64_t i = 0; i <= j; ++i) wa3[i] += fjac[i + j * ld] * temp;
      }
      const double temp1 = enorm(n_, wa3) / fnorm;
      const double temp2 = std::sqrt(par) * pnorm / fnorm;
      const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
      const double dirder = -(temp1 * temp1 + temp2 * temp2);
      ratio = prered != 0 ? actred / prered : 0;
      if (ratio <= 0.25) {
        double temp = actred >= 0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
        if (0.1 * fnorm1 >= fnorm || temp < 0.1) temp = 0.1;
        // A poor match cuts the radius by a factor of 0.1 to 0.5. With pnorm 1, delta 300 and temp
        // 0.5, it becomes 0.5 * min(300, 10) = 5.
        delta = temp * std::min(delta, pnorm / 0.1);
        par = par / temp;
      } else if (par == 0 || ratio >= 0.75) {
        delta = pnorm / 0.5;
        par = 0.5 * par;
      }
      // A rejected trial leaves x, fvec and fnorm alone, and the inner loop retries with the
      // smaller radius and the same Jacobian.
      if (ratio >= 1e-4) {
        for (int64_t j = 0; j < n; ++j) {
          x[j] = wa2[j];
          wa2[j] = diag[j] * x[j];
        }
        for (int64_t i = 0; i < m; ++i) fvec[i] = wa4[i];
        xnorm = enorm(n_, wa2);
        fnorm = fnorm1;
        ++iter;
      }
      const bool reduction = std::fabs(actred) <= *ftol && prered <= *ftol && 0.5 * ratio <= 1;
      if (reduction) *info = 1;
      if (delta <= *xtol * xnorm) *info = 2;
      if (reduction && *info == 2) *info = 3;
      if (*info != 0) return terminate();
      // Later tests overwrite earlier ones, so info 8 wins over 5 when both hold.
      if (*nfev >= *maxfev) *info = 5;
      if (std::fabs(actred) <= kEpsmch && prered <= kEpsmch && 0.5 * ratio <= 1) *info = 6;
      if (delta <= kEpsmch * xnorm) *info = 7;
      if (gnorm <= kEpsmch) *info = 8;
      if (*info != 0) return terminate();
    } while (ratio < 1e-4);
  }
}

}  // namespace KRV::minpack
