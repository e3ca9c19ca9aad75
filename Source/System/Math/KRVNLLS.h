#pragma once

// A solver object for one non-linear least-squares problem of n parameters
// and m functions over the MINPACK core: a plain fit, or an iteratively
// reweighted robust fit with the L1-L2, tri-weights or Tukey estimator whose
// scale follows the median absolute residual. It also gives the RMS of the
// residuals, the covariance of the parameters and text reports. All work
// storage is allocated per problem size and reused.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV::nlls {

/// The functions of a problem: fills fvec[0..m-1] at the parameters x.
class KW_EXPORT error_function {
 public:
  virtual ~error_function();
  virtual int operator()(int m, int n, const double* x, double* fvec) = 0;
};

class KW_EXPORT error_function_fptr_wrapper : public error_function {
 public:
  using Function = int (*)(int m, int n, const double* x, double* fvec);
  explicit error_function_fptr_wrapper(Function f) : function(f) {}
  ~error_function_fptr_wrapper() override;
  int operator()(int m, int n, const double* x, double* fvec) override { return function(m, n, x, fvec); }

 private:
  Function function;
};

class KW_EXPORT NLLS {
 public:
  NLLS();
  NLLS(int n, int m);
  NLLS(const NLLS& other);
  NLLS& operator=(const NLLS&) = delete;
  ~NLLS();

  /// Reallocates the storage for new sizes; options stay, rms = 0, any
  /// covariance is dropped (it would no longer match n).
  void resize(int n, int m);
  void setOptions(int maxfev, int mode, double ftol, double xtol, double gtol, double epsfcn, double factor);
  void setDefaultOptions();

  /// Fits x (n doubles, updated in place) with the estimator selected in
  /// `estimator`: 0 plain least squares, 1 L1-L2, 2 tri-weights, 3 Tukey.
  void solve(error_function& f, double* x);
  /// sigma = (1 + 5/(m - n)) * 1.482602218 * lower median |fvec|. Needs
  /// m > n; otherwise sigma is set to -1 (no scale can be estimated).
  void computeSigma();
  /// RMS of the non-zero residuals; 0 (rms unchanged) when there are none.
  double computeRMS();
  /// (S / dof) (R^T R)^-1 with the pivoting undone, row-major n x n. Always 1.
  int computeCovariance();
  /// The short report.
  void print(std::ostream& out) const;

  // Results and options, public as the callers set and read them directly.
  std::vector<double> weights;  ///< robust multipliers; empty outside a robust solve
  double rms = 0;
  int32_t estimator = 0;
  int32_t maxIterations = 0;
  double sigma = 0;
  std::vector<double> covariance;  ///< empty until computed
  std::vector<double> fvec;
  int64_t n = 0;
  int64_t m = 0;
  double ftol = 1e-5;
  double xtol = 1e-7;
  double gtol = 0;
  int64_t maxfev = 0;
  double epsfcn = 1e-16;
  std::vector<double> diag;
  int64_t mode = 1;
  double factor = 100;
  int64_t nprint = 0;
  int64_t info = 0;
  int64_t nfev = 0;
  std::vector<double> fjac;
  int64_t ldfjac = 0;
  std::vector<int64_t> ipvt;
  std::vector<double> qtf, wa1, wa2, wa3, wa4;
  const double* currentWeights = nullptr;

 private:
  void allocate(int n, int m);
  void runCore(error_function& f, double* x);
  void computeWeights();
  /// The robust scale of fvec; -1 when m <= n.
  double scaleOf(const std::vector<double>& values) const;
};

/// The full report: the short report, the residuals, RMS, sigma, covariance.
KW_EXPORT std::ostream& operator<<(std::ostream& out, const NLLS& solver);

}  // namespace KRV::nlls
