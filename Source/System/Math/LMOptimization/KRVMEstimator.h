#pragma once

// Robust loss functions (M-estimators) of residuals with 1, 2 or 3
// components. Every operation takes the residual r (N doubles) and the
// threshold t (the estimator parameter, in residual units; c = t^2) and
// writes into caller-owned arrays: error rho(r), gradient, row-major N x N
// second derivative, the reweighting factor, and for the factorised
// estimators the transformed residual r' with |r'|^2 = rho(r).
//
// Type ids: 0 LEASTSQUARES, 1 LSCROPPED, 2 cropped symmetric, 3 HUBER,
// 4 HUBERSYM, 5 TUKEY, 6 TUKEYSYM, 7 PSEUDOHUBERSYM, 8 PSEUDOHUBERSYMFAC,
// 9 PSEUDOHUBERSYMFACHESS, 10 PSEUDOHUBERSYMOLD, 11 GEMANMCCLURE.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Base/KRVExport.h"

namespace KRV {

/// The type ids of the estimators.
enum RobustifierId : int32_t {
  ROBUSTIFIER_LEASTSQUARES = 0,
  ROBUSTIFIER_LSCROPPED = 1,
  ROBUSTIFIER_LSCROPPEDSYM = 2,
  ROBUSTIFIER_HUBER = 3,
  ROBUSTIFIER_HUBERSYM = 4,
  ROBUSTIFIER_TUKEY = 5,
  ROBUSTIFIER_TUKEYSYM = 6,
  ROBUSTIFIER_PSEUDOHUBERSYM = 7,
  ROBUSTIFIER_PSEUDOHUBERSYMFAC = 8,
  ROBUSTIFIER_PSEUDOHUBERSYMFACHESS = 9,
  ROBUSTIFIER_PSEUDOHUBERSYMOLD = 10,
  ROBUSTIFIER_GEMANMCCLURE = 11,
};

template <int N>
class KW_EXPORT MEstimator {
 public:
  explicit MEstimator(int32_t typeId = ROBUSTIFIER_LEASTSQUARES, bool factorized = false)
      : type(typeId), isFactorized(factorized) {}
  virtual ~MEstimator() = default;

  /// rho(r). The default body reports the missing override and returns 0.
  virtual double error(const double* r, double t);
  /// Copies r (only the factorised estimators transform it).
  virtual void transformResidual(const double* r, double* out, double t);
  /// Gradient d rho / d r_i (N values).
  virtual void jacobian(const double* r, double* out, double t);
  /// Second derivatives, N x N row-major.
  virtual void hessian(const double* r, double* out, double t);
  /// The reweighting factor of iteratively reweighted least squares.
  virtual double weight(const double* r, double t);
  /// rho(r), its gradient and its second derivatives in one call, each the
  /// same as the single operation's; lets an estimator share the work they
  /// have in common.
  virtual double derivatives(const double* r, double* gradient, double* hessianOut, double t) {
    const double e = error(r, t);
    jacobian(r, gradient, t);
    hessian(r, hessianOut, t);
    return e;
  }
  /// error() of `count` residuals stored one after the other (N values each).
  virtual void errorsOf(const double* r, std::size_t count, double* errors, double t) {
    for (std::size_t k = 0; k < count; ++k) errors[k] = error(r + k * N, t);
  }
  /// derivatives() of `count` residuals stored one after the other: per
  /// residual its error, N gradient values and N x N second derivatives.
  virtual void derivativesOf(const double* r, std::size_t count, double* errors, double* gradients,
                             double* hessians, double t) {
    for (std::size_t k = 0; k < count; ++k)
      errors[k] = derivatives(r + k * N, gradients + k * N, hessians + k * N * N, t);
  }

  /// A new estimator for a type id, owned by the caller; ids without a class
  /// for N components give least squares (for N = 1 with a warning).
  static MEstimator<N>* makeEstimator(unsigned int typeId);
  static std::unique_ptr<MEstimator<N>> make(unsigned int typeId) {
    return std::unique_ptr<MEstimator<N>>(makeEstimator(typeId));
  }

  bool useExactHessian = true;
  int32_t type;
  bool isFactorized;
};

template <> KW_EXPORT MEstimator<1>* MEstimator<1>::makeEstimator(unsigned int typeId);
template <> KW_EXPORT MEstimator<2>* MEstimator<2>::makeEstimator(unsigned int typeId);
template <> KW_EXPORT MEstimator<3>* MEstimator<3>::makeEstimator(unsigned int typeId);

extern template class MEstimator<1>;
extern template class MEstimator<2>;
extern template class MEstimator<3>;

// One component.
class KW_EXPORT MELeastSquares1 : public MEstimator<1> {
 public:
  MELeastSquares1() : MEstimator<1>(ROBUSTIFIER_LEASTSQUARES) {}
  double error(const double* r, double t) override;
  void jacobian(const double* r, double* out, double t) override;
  void hessian(const double* r, double* out, double t) override;
  double weight(const double* r, double t) override;
};

class KW_EXPORT METukey1 : public MEstimator<1> {
 public:
  METukey1() : MEstimator<1>(ROBUSTIFIER_TUKEY) {}
  double error(const double* r, double t) override;
  void jacobian(const double* r, double* out, double t) override;
  void hessian(const double* r, double* out, double t) override;
  double weight(const double* r, double t) override;
};

class KW_EXPORT MEPseudoHuber1 : public MEstimator<1> {
 public:
  MEPseudoHuber1() : MEstimator<1>(ROBUSTIFIER_PSEUDOHUBERSYM) {}
  double error(const double* r, double t) override;
  void jacobian(const double* r, double* out, double t) override;
  void hessian(const double* r, double* out, double t) override;
  double weight(const double* r, double t) override;
};

class KW_EXPORT MEPseudoHuberOld1 : public MEstimator<1> {
 public:
  MEPseudoHuberOld1() : MEstimator<1>(ROBUSTIFIER_PSEUDOHUBERSYMOLD) {}
  double error(const double* r, double t) override;
  void jacobian(const double* r, double* out, double t) override;
  void hessian(const double* r, double* out, double t) override;
  double weight(const double* r, double t) override;
};

class KW_EXPORT MEGemanMcClure1 : public MEstimator<1> {
 public:
  MEGemanMcClure1() : MEstimator<1>(ROBUSTIFIER_GEMANMCCLURE) {}
  double error(const double* r, double t) override;
  void jacobian(const double* r, double* out, double t) override;
  void hessian(const double* r, double* out, double t) override;
  double weight(const double* r, double t) override;
  /// The same values as the single operations, in loops without calls.
  void errorsOf(const double* r, std::size_t count, double* errors, double t) override;
  void derivativesOf(const double* r, std::size_t count, double* errors, double* gradients, double* hessians,
                     double t) override;
};

// Two components (x, y).
#define KRV_DECLARE_MESTIMATOR2(Name, Id)                              \
  class KW_EXPORT Name : public MEstimator<2> {                         \
   public:                                                              \
    Name() : MEstimator<2>(Id) {}                                       \
    double error(const double* r, double t) override;                   \
    void jacobian(const double* r, double* out, double t) override;     \
    void hessian(const double* r, double* out, double t) override;      \
    double weight(const double* r, double t) override;                  \
  };

KRV_DECLARE_MESTIMATOR2(MELeastSquares2, ROBUSTIFIER_LEASTSQUARES)
KRV_DECLARE_MESTIMATOR2(MELSCropped2, ROBUSTIFIER_LSCROPPED)
KRV_DECLARE_MESTIMATOR2(MELSCroppedSym2, ROBUSTIFIER_LSCROPPEDSYM)
KRV_DECLARE_MESTIMATOR2(MEHuber2, ROBUSTIFIER_HUBER)
KRV_DECLARE_MESTIMATOR2(MEHuberSym2, ROBUSTIFIER_HUBERSYM)
KRV_DECLARE_MESTIMATOR2(METukey2, ROBUSTIFIER_TUKEY)
KRV_DECLARE_MESTIMATOR2(METukeySym2, ROBUSTIFIER_TUKEYSYM)
KRV_DECLARE_MESTIMATOR2(MEGemanMcClure2, ROBUSTIFIER_GEMANMCCLURE)
#undef KRV_DECLARE_MESTIMATOR2

/// The symmetric pseudo-Huber loss 2c(sqrt(1 + |r|^2 / c) - 1); its three
/// derivatives share one square root.
class KW_EXPORT MEPseudoHuberSym2 : public MEstimator<2> {
 public:
  MEPseudoHuberSym2() : MEstimator<2>(ROBUSTIFIER_PSEUDOHUBERSYM) {}
  double error(const double* r, double t) override;
  void jacobian(const double* r, double* out, double t) override;
  void hessian(const double* r, double* out, double t) override;
  double weight(const double* r, double t) override;
  double derivatives(const double* r, double* gradient, double* hessianOut, double t) override;
};

/// The symmetric pseudo-Huber loss written as the squared norm of a
/// transformed residual r' = r sqrt(rho(r)) / |r|, so that an optimiser can
/// treat r' as a least-squares residual. `transformJacobian` caches the 2x2
/// Jacobian of the transform at the residual last passed to `jacobian`.
class KW_EXPORT MEPseudoHuberSymFactorized2 : public MEstimator<2> {
 public:
  MEPseudoHuberSymFactorized2() : MEstimator<2>(ROBUSTIFIER_PSEUDOHUBERSYMFAC, true) {}
  double error(const double* r, double t) override;
  void transformResidual(const double* r, double* out, double t) override;
  void jacobian(const double* r, double* out, double t) override;
  void hessian(const double* r, double* out, double t) override;
  double weight(const double* r, double t) override;

  double transformJacobian[4] = {1, 0, 0, 1};
};

/// As the factorised estimator, with the exact Hessian of rho when
/// `useExactHessian` is set and the residual is not tiny.
class KW_EXPORT MEPseudoHuberSymFactWithHess2 : public MEstimator<2> {
 public:
  MEPseudoHuberSymFactWithHess2() : MEstimator<2>(ROBUSTIFIER_PSEUDOHUBERSYMFACHESS, true) {}
  double error(const double* r, double t) override;
  void transformResidual(const double* r, double* out, double t) override;
  void jacobian(const double* r, double* out, double t) override;
  void hessian(const double* r, double* out, double t) override;
  double weight(const double* r, double t) override;

  double transformJacobian[4] = {1, 0, 0, 1};
};

class KW_EXPORT MELeastSquares3 : public MEstimator<3> {
 public:
  MELeastSquares3() : MEstimator<3>(ROBUSTIFIER_LEASTSQUARES) {}
  double error(const double* r, double t) override;
  void jacobian(const double* r, double* out, double t) override;
  void hessian(const double* r, double* out, double t) override;
  double weight(const double* r, double t) override;
};

}  // namespace KRV
