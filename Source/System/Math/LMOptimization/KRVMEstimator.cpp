/*
 * Turns a residual of one, two or three components and a threshold t into a robust scalar error,
 * its gradient, its second derivatives and a weight. makeEstimator picks the class for an id, and
 * callers then work through the MEstimator interface. Second derivatives are written as row-major
 * N x N matrices. Apart from least squares, the formulas use t or its square, often as a divisor,
 * so t has to be nonzero. The factorised pseudo-Huber classes keep the Jacobian of their residual
 * transform between calls, and MEPseudoHuberSymFactWithHess2 needs jacobian to run before hessian.
 */
#include "LMOptimization/KRVMEstimator.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "Base/KRVLog.h"
#include "Base/KRVStringUtils.h"

namespace KRV {

// ---- defaults of the template ---------------------------------------------

template <int N>
double MEstimator<N>::error(const double*, double) {
  // A subclass without its own error ends up here: the notice goes to standard output, not to the
  // log, and the caller goes on with 0.0.
  std::cout << "error MEstimator" << std::endl;
  return 0.0;
}

// The identity, so an estimator that does not override it works on the plain residual.
template <int N>
void MEstimator<N>::transformResidual(const double* r, double* out, double) {
  for (int i = 0; i < N; ++i) out[i] = r[i];
}

// Leaves the output unwritten, so the caller's buffer keeps whatever it held before; the same
// holds for the default hessian.
template <int N>
void MEstimator<N>::jacobian(const double*, double*, double) {
  std::cout << "jacobian MEstimator" << std::endl;
}

template <int N>
void MEstimator<N>::hessian(const double*, double*, double) {
  std::cout << "hessian MEstimator" << std::endl;
}

template <int N>
double MEstimator<N>::weight(const double*, double) {
  std::cout << "weight MEstimator not implemented!" << std::endl;
  return 1.0;
}

// The object comes from new and nothing here keeps the pointer, so the caller has to delete it.
template <>
MEstimator<1>* MEstimator<1>::makeEstimator(unsigned int typeId) {
  switch (typeId) {
    case ROBUSTIFIER_LEASTSQUARES: return new MELeastSquares1();
    case ROBUSTIFIER_TUKEY: return new METukey1();
    case ROBUSTIFIER_PSEUDOHUBERSYM: return new MEPseudoHuber1();
    case ROBUSTIFIER_PSEUDOHUBERSYMOLD: return new MEPseudoHuberOld1();
    case ROBUSTIFIER_GEMANMCCLURE: return new MEGemanMcClure1();
    default:
      Log::the().logMessage(
          string_format("MEstimator<1>::makeEstimator,unknown robustifier id %u using ordinary least squares\n", typeId),
          LOG_WARNING, "Source/System/Math/LMOptimization/KRVMEstimator", 30);
      return new MELeastSquares1();
  }
}

template <>
MEstimator<2>* MEstimator<2>::makeEstimator(unsigned int typeId) {
  switch (typeId) {
    case ROBUSTIFIER_LSCROPPED: return new MELSCropped2();
    case ROBUSTIFIER_LSCROPPEDSYM: return new MELSCroppedSym2();
    case ROBUSTIFIER_HUBER: return new MEHuber2();
    case ROBUSTIFIER_HUBERSYM: return new MEHuberSym2();
    case ROBUSTIFIER_TUKEY: return new METukey2();
    case ROBUSTIFIER_TUKEYSYM: return new METukeySym2();
    case ROBUSTIFIER_PSEUDOHUBERSYM: return new MEPseudoHuberSym2();
    case ROBUSTIFIER_PSEUDOHUBERSYMFAC: return new MEPseudoHuberSymFactorized2();
    case ROBUSTIFIER_PSEUDOHUBERSYMFACHESS: return new MEPseudoHuberSymFactWithHess2();
    case ROBUSTIFIER_GEMANMCCLURE: return new MEGemanMcClure2();
    // Unlike the one-component version, an unknown id falls back to least squares without a
    // warning.
    default: return new MELeastSquares2();
  }
}

/// Three components: only least squares exists.
template <>
MEstimator<3>* MEstimator<3>::makeEstimator(unsigned int) {
  return new MELeastSquares3();
}

// These have to stay below the member definitions and the makeEstimator specialisations: a
// template cannot be specialised after it has been instantiated for the same N.
template class MEstimator<1>;
template class MEstimator<2>;
template class MEstimator<3>;

// ---- one component ------------------------------------------------------------

double MELeastSquares1::error(const double* r, double) { return r[0] * r[0]; }
void MELeastSquares1::jacobian(const double* r, double* out, double) { out[0] = 2 * r[0]; }
void MELeastSquares1::hessian(const double*, double* out, double) { out[0] = 2; }
double MELeastSquares1::weight(const double*, double) { return 1.0; }

namespace {
// c is the squared threshold. The error grows from 0 to c / 3 and stays there, so one outlier adds
// a bounded cost. With c = 4, r = 1 gives u = 0.75 and an error of 0.7708, while r = 3 gives 4 /
// 3.
double tukeyError(double r, double c) {
  const double r2 = r * r;
  if (r2 > c) return c / 3;
  const double u = 1 - r2 / c;
  return (c / 3) * (1 - u * u * u);
}
// The slope returns to 0 at r^2 = c and so meets the flat part without a jump. With c = 4 and r =
// 1 it is 2 * 0.5625 = 1.125.
double tukeyJacobian(double r, double c) {
  const double r2 = r * r;
  if (r2 > c) return 0;
  const double u = 1 - r2 / c;
  return 2 * r * u * u;
}
// Negative for r^2 between c / 5 and c, where the error bends over towards its plateau: c = 4 and
// r = 1 give 2 - 3 + 0.625 = -0.375. Code that sums these values into a normal matrix has to
// expect that.
double tukeyHessian(double r, double c) {
  const double r2 = r * r;
  if (c >= r2) return 2 - 12 * r2 / c + 10 * r2 * r2 / (c * c);
  return 0;
}
}  // namespace

double METukey1::error(const double* r, double t) { return tukeyError(r[0], t * t); }
void METukey1::jacobian(const double* r, double* out, double t) { out[0] = tukeyJacobian(r[0], t * t); }
void METukey1::hessian(const double* r, double* out, double t) { out[0] = tukeyHessian(r[0], t * t); }
// Equals the gradient divided by r, so weight times residual gives the gradient back. The division
// is cancelled in the formula, which lets r = 0 yield 2 instead of 0 / 0.
double METukey1::weight(const double* r, double t) {
  const double c = t * t, r2 = r[0] * r[0];
  if (r2 > c) return 0;
  const double u = 1 - r2 / c;
  return 2 * u * u;
}

// Close to r^2 for small residuals and growing like 2 t |r| for large ones. With t = 2 and r^2 =
// 12 the root is 2 and the error 8, where least squares would give 12.
double MEPseudoHuber1::error(const double* r, double t) {
  const double c = t * t;
  return 2 * c * (std::sqrt(1 + r[0] * r[0] / c) - 1);
}
void MEPseudoHuber1::jacobian(const double* r, double* out, double t) {
  const double c = t * t;
  out[0] = 2 * r[0] / std::sqrt(1 + r[0] * r[0] / c);
}
void MEPseudoHuber1::hessian(const double* r, double* out, double t) {
  const double c = t * t, q = r[0] * r[0] / c;
  const double s = std::sqrt(1 + q);
  // Since s^2 = 1 + q, this equals 2 / s^3 and stays positive, unlike the Tukey and Geman-McClure
  // second derivatives.
  out[0] = (2 / s) * (1 - q / (s * s));
}
double MEPseudoHuber1::weight(const double* r, double t) {
  const double c = t * t;
  return 2 / std::sqrt(1 + r[0] * r[0] / c);
}

// For positive t this is the error of MEPseudoHuber1 divided by 2 t: the gradient levels off at 1
// in magnitude, and the curvature at zero is 1 / t instead of 2. Changing t therefore also
// rescales the error. With t = 3 and r = 4 the error is 2, the gradient 0.8 and the weight 0.2.
double MEPseudoHuberOld1::error(const double* r, double t) {
  const double c = t * t;
  return t * (std::sqrt(1 + r[0] * r[0] / c) - 1);
}
void MEPseudoHuberOld1::jacobian(const double* r, double* out, double t) {
  out[0] = r[0] / std::sqrt(t * t + r[0] * r[0]);
}
void MEPseudoHuberOld1::hessian(const double* r, double* out, double t) {
  const double c = t * t;
  out[0] = c / std::pow(c + r[0] * r[0], 1.5);
}
double MEPseudoHuberOld1::weight(const double* r, double t) { return 1 / std::sqrt(t * t + r[0] * r[0]); }

// Rises towards c and reaches half of it at |r| = t, so a large residual adds hardly more than c.
double MEGemanMcClure1::error(const double* r, double t) {
  const double c = t * t, r2 = r[0] * r[0];
  return c * r2 / (c + r2);
}
void MEGemanMcClure1::jacobian(const double* r, double* out, double t) {
  const double c = t * t, d = c + r[0] * r[0];
  out[0] = 2 * c * c * r[0] / (d * d);
}
// Turns negative once 3 r^2 exceeds c: t = 2 and r = 2 give 0.5 - 1 = -0.5.
void MEGemanMcClure1::hessian(const double* r, double* out, double t) {
  const double c = t * t, r2 = r[0] * r[0], d = c + r2;
  out[0] = 2 * c * c / (d * d) - 8 * c * c * r2 / (d * d * d);
}
double MEGemanMcClure1::weight(const double* r, double t) {
  const double c = t * t, d = c + r[0] * r[0];
  return 2 * c * c / (d * d);
}
// Each value is formed by the same operations as in the single functions
// above; only the terms they share are computed once.
void MEGemanMcClure1::errorsOf(const double* r, std::size_t count, double* errors, double t) {
  // Each r[k] is read before errors[k] is written, so errors may be the same array as r here.
  const double c = t * t;
  for (std::size_t k = 0; k < count; ++k) {
    const double r2 = r[k] * r[k];
    errors[k] = c * r2 / (c + r2);
  }
}
void MEGemanMcClure1::derivativesOf(const double* r, std::size_t count, double* errors, double* gradients,
                                    double* hessians, double t) {
  const double c = t * t;
  // The factors keep the left-to-right order of the single functions, so the rounding is the same;
  // regrouping them could change the last bits.
  const double c2 = 2 * c * c, c8 = 8 * c * c;
  for (std::size_t k = 0; k < count; ++k) {
    const double r2 = r[k] * r[k], d = c + r2, d2 = d * d;
    // Unlike in errorsOf, errors must not overlap r, because the gradient reads r[k] again after
    // this write.
    errors[k] = c * r2 / d;
    gradients[k] = c2 * r[k] / d2;
    hessians[k] = c2 / d2 - c8 * r2 / (d2 * d);
  }
}

// ---- two components ---------------------------------------------------------------

namespace {
inline double squaredNorm2(const double* r) { return r[0] * r[0] + r[1] * r[1]; }
inline void diagonal2(double* out, double a, double b) {
  out[0] = a;
  out[1] = 0;
  out[2] = 0;
  out[3] = b;
}
inline double signOf(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

double pseudoHuberSymError(const double* r, double t) {
  const double c = t * t;
  return 2 * c * (std::sqrt(1 + squaredNorm2(r) / c) - 1);
}
// The diagonal terms reduce to f (c + y^2) and f (c + x^2), which makes the matrix positive
// definite for every finite residual.
void pseudoHuberSymHessian(const double* r, double* out, double t) {
  const double c = t * t, n2 = squaredNorm2(r);
  const double s = std::sqrt(1 + n2 / c);
  const double f = 2 / (c * s * s * s);
  out[0] = f * ((c + n2) - r[0] * r[0]);
  out[1] = -f * r[0] * r[1];
  out[2] = out[1];
  out[3] = f * ((c + n2) - r[1] * r[1]);
}
// Rescales r, keeping its direction, so that the squared length of the result equals the
// pseudo-Huber error. With t = 8 and r = (9, 12), n is 15, the error 144 and f = 12 / 15, which
// gives (7.2, 9.6). A zero residual would give 0 / 0, so callers handle tiny residuals first.
void factorizedTransform(const double* r, double* out, double t) {
  const double n = std::sqrt(squaredNorm2(r));
  const double f = std::sqrt(pseudoHuberSymError(r, t)) / n;
  out[0] = r[0] * f;
  out[1] = r[1] * f;
}
/// The exact Jacobian of the factorised transform (symmetric).
void factorizedTransformJacobian(const double* r, double* m, double t) {
  // Sums a part across r, where the transform only scales by sqrt2 q / n, and a part along r with
  // the derivative of the new length sqrt2 q. Both n and q are divisors, so r must not be zero.
  const double c = t * t, x = r[0], y = r[1], n2 = squaredNorm2(r);
  const double n = std::sqrt(n2), n3 = std::pow(n2, 1.5);
  const double s = std::sqrt(1 + n2 / c);
  const double q = std::sqrt(c * (s - 1));
  const double sqrt2 = std::sqrt(2.0);
  m[0] = sqrt2 * q * y * y / n3 + sqrt2 * x * x / (2 * q * s * n);
  m[3] = sqrt2 * q * x * x / n3 + sqrt2 * y * y / (2 * q * s * n);
  m[1] = sqrt2 * x * y * (n2 - 2 * q * q * s) / (2 * q * s * n3);
  m[2] = m[1];
}
/// out = 4 M^T M.
void fourMtM(const double* m, double* out) {
  out[0] = 4 * (m[0] * m[0] + m[2] * m[2]);
  out[1] = 4 * (m[0] * m[1] + m[2] * m[3]);
  out[2] = out[1];
  out[3] = 4 * (m[1] * m[1] + m[3] * m[3]);
}
}  // namespace

double MELeastSquares2::error(const double* r, double) { return squaredNorm2(r); }
void MELeastSquares2::jacobian(const double* r, double* out, double) {
  out[0] = 2 * r[0];
  out[1] = 2 * r[1];
}
void MELeastSquares2::hessian(const double*, double* out, double) { diagonal2(out, 2, 2); }
double MELeastSquares2::weight(const double*, double) { return 1.0; }

// Each component is cropped on its own, so one bad coordinate leaves the pull of the other intact.
double MELSCropped2::error(const double* r, double t) {
  const double c = t * t;
  return std::min(c, r[0] * r[0]) + std::min(c, r[1] * r[1]);
}
void MELSCropped2::jacobian(const double* r, double* out, double t) {
  for (int i = 0; i < 2; ++i) out[i] = std::fabs(r[i]) < t ? 2 * r[i] : 0.0;
}
void MELSCropped2::hessian(const double* r, double* out, double t) {
  diagonal2(out, std::fabs(r[0]) < t ? 2 : 0, std::fabs(r[1]) < t ? 2 : 0);
}
double MELSCropped2::weight(const double*, double) { return 1.0; }

// Crops on the joint length instead. With t = 2, r = (1.5, 1.5) has a squared length of 4.5 and is
// cropped to 4 with a zero gradient, while MELSCropped2 keeps both components.
double MELSCroppedSym2::error(const double* r, double t) { return std::min(t * t, squaredNorm2(r)); }
void MELSCroppedSym2::jacobian(const double* r, double* out, double t) {
  const bool inside = t * t > squaredNorm2(r);
  out[0] = inside ? 2 * r[0] : 0.0;
  out[1] = inside ? 2 * r[1] : 0.0;
}
void MELSCroppedSym2::hessian(const double* r, double* out, double t) {
  const double d = squaredNorm2(r) < t * t ? 2 : 0;
  diagonal2(out, d, d);
}
double MELSCroppedSym2::weight(const double*, double) { return 1.0; }

double MEHuber2::error(const double* r, double t) {
  const double c = t * t;
  double sum = 0;
  for (int i = 0; i < 2; ++i) {
    const double r2 = r[i] * r[i];
    // Both branches give c at |r| = t, and their slopes agree there too. With t = 1, r = (0.5, 3)
    // gives 0.25 + 5 = 5.25.
    sum += r2 < c ? r2 : 2 * t * std::fabs(r[i]) - c;
  }
  return sum;
}
void MEHuber2::jacobian(const double* r, double* out, double t) {
  const double c = t * t;
  for (int i = 0; i < 2; ++i) out[i] = c > r[i] * r[i] ? 2 * r[i] : 2 * t * signOf(r[i]);
}
void MEHuber2::hessian(const double* r, double* out, double t) {
  const double c = t * t;
  // A component on the linear branch adds no curvature, so with both outside the matrix is zero
  // although the gradient is not.
  diagonal2(out, r[0] * r[0] < c ? 2 : 0, r[1] * r[1] < c ? 2 : 0);
}
double MEHuber2::weight(const double*, double) { return 1.0; }

double MEHuberSym2::error(const double* r, double t) {
  const double c = t * t, n2 = squaredNorm2(r);
  return c > n2 ? n2 : 2 * t * std::sqrt(n2) - c;
}
// Outside the threshold the gradient keeps the direction of r but has the fixed length 2 t: with t
// = 1, r = (3, 4) gives (1.2, 1.6).
void MEHuberSym2::jacobian(const double* r, double* out, double t) {
  const double c = t * t, n2 = squaredNorm2(r);
  const double f = c > n2 ? 2.0 : 2 * t / std::sqrt(n2);
  out[0] = f * r[0];
  out[1] = f * r[1];
}
void MEHuberSym2::hessian(const double* r, double* out, double t) {
  const double c = t * t, n2 = squaredNorm2(r);
  if (c > n2) {
    diagonal2(out, 2, 2);
    return;
  }
  // On the linear branch the error bends only across r, so this matrix is singular and maps r
  // itself to zero.
  const double f = 2 * t / std::pow(n2, 1.5);
  out[0] = f * r[1] * r[1];
  out[1] = -f * r[0] * r[1];
  out[2] = out[1];
  out[3] = f * r[0] * r[0];
}
double MEHuberSym2::weight(const double*, double) { return 1.0; }

double METukey2::error(const double* r, double t) { return tukeyError(r[0], t * t) + tukeyError(r[1], t * t); }
void METukey2::jacobian(const double* r, double* out, double t) {
  out[0] = tukeyJacobian(r[0], t * t);
  out[1] = tukeyJacobian(r[1], t * t);
}
void METukey2::hessian(const double* r, double* out, double t) {
  diagonal2(out, tukeyHessian(r[0], t * t), tukeyHessian(r[1], t * t));
}
double METukey2::weight(const double*, double) { return 1.0; }

double METukeySym2::error(const double* r, double t) {
  const double c = t * t, n2 = squaredNorm2(r);
  if (n2 > c) return c / 3;
  const double u = 1 - n2 / c;
  return (c / 3) * (1 - u * u * u);
}
void METukeySym2::jacobian(const double* r, double* out, double t) {
  const double c = t * t, n2 = squaredNorm2(r);
  if (n2 > c) {
    out[0] = out[1] = 0;
    return;
  }
  const double u = 1 - n2 / c;
  out[0] = 2 * r[0] * u * u;
  out[1] = 2 * r[1] * u * u;
}
// Indefinite over part of the inner region. With t = 2 and r = (1, 0), k is -0.375 and the
// diagonal is -0.375 along r and 1.125 across it.
void METukeySym2::hessian(const double* r, double* out, double t) {
  const double c = t * t, n2 = squaredNorm2(r), x = r[0], y = r[1];
  if (n2 > c) {
    diagonal2(out, 0, 0);
    return;
  }
  const double k = 2 * (n2 - c) / (c * c);
  out[0] = k * (5 * x * x + y * y - c);
  out[1] = 4 * k * x * y;
  out[2] = out[1];
  out[3] = k * (5 * y * y + x * x - c);
}
double METukeySym2::weight(const double*, double) { return 1.0; }

double MEPseudoHuberSym2::error(const double* r, double t) { return pseudoHuberSymError(r, t); }
void MEPseudoHuberSym2::jacobian(const double* r, double* out, double t) {
  const double s = std::sqrt(1 + squaredNorm2(r) / (t * t));
  out[0] = 2 * r[0] / s;
  out[1] = 2 * r[1] / s;
}
void MEPseudoHuberSym2::hessian(const double* r, double* out, double t) { pseudoHuberSymHessian(r, out, t); }
double MEPseudoHuberSym2::weight(const double*, double) { return 1.0; }
// The same expressions as error, jacobian and hessian, bit for bit.
double MEPseudoHuberSym2::derivatives(const double* r, double* gradient, double* out, double t) {
  // Returns the error and fills gradient and matrix from one square root. A change to a formula
  // here has to be repeated in pseudoHuberSymError, jacobian and pseudoHuberSymHessian to keep the
  // results equal.
  const double c = t * t, n2 = squaredNorm2(r);
  const double s = std::sqrt(1 + n2 / c);
  gradient[0] = 2 * r[0] / s;
  gradient[1] = 2 * r[1] / s;
  const double f = 2 / (c * s * s * s);
  out[0] = f * ((c + n2) - r[0] * r[0]);
  out[1] = -f * r[0] * r[1];
  out[2] = out[1];
  out[3] = f * ((c + n2) - r[1] * r[1]);
  return 2 * c * (s - 1);
}

double MEPseudoHuberSymFactorized2::error(const double* r, double t) { return pseudoHuberSymError(r, t); }
void MEPseudoHuberSymFactorized2::transformResidual(const double* r, double* out, double t) {
  // As r shrinks, the scale factor of the transform tends to 1, so the identity takes over where
  // zero would give 0 / 0. Both components have to be tiny.
  if (std::fabs(r[0]) <= 1.0e-13 && std::fabs(r[1]) <= 1.0e-13) {
    out[0] = r[0];
    out[1] = r[1];
    return;
  }
  factorizedTransform(r, out, t);
}
void MEPseudoHuberSymFactorized2::jacobian(const double* r, double* out, double t) {
  if (std::fabs(r[0]) <= 1.0e-13 && std::fabs(r[1]) <= 1.0e-13)
    diagonal2(transformJacobian, 1, 1);
  else
    factorizedTransformJacobian(r, transformJacobian, t);
  // Chain rule for the squared length of the transformed residual: the gradient is 2 M^T rt. M is
  // symmetric, so its rows can stand in for its columns.
  double rt[2];
  transformResidual(r, rt, t);
  const double* m = transformJacobian;
  out[0] = 2 * (m[0] * rt[0] + m[1] * rt[1]);
  out[1] = 2 * (m[2] * rt[0] + m[3] * rt[1]);
}
// Computes M afresh and so does not depend on an earlier jacobian call, but it overwrites
// transformJacobian; one instance must not serve two threads at once.
void MEPseudoHuberSymFactorized2::hessian(const double* r, double* out, double t) {
  if (std::fabs(r[0]) <= 1.0e-13 && std::fabs(r[1]) <= 1.0e-13)
    diagonal2(transformJacobian, 1, 1);
  else
    factorizedTransformJacobian(r, transformJacobian, t);
  fourMtM(transformJacobian, out);
}
double MEPseudoHuberSymFactorized2::weight(const double*, double) { return 1.0; }

double MEPseudoHuberSymFactWithHess2::error(const double* r, double t) { return pseudoHuberSymError(r, t); }
void MEPseudoHuberSymFactWithHess2::transformResidual(const double* r, double* out, double t) {
  // The cutoff scales with t because the loss of precision depends on r / t: at 1.0e-6 t, s - 1 is
  // only about 5e-13, and few digits of it survive next to 1.
  if (std::fabs(r[0]) <= 1.0e-6 * t && std::fabs(r[1]) <= 1.0e-6 * t) {
    out[0] = r[0];
    out[1] = r[1];
    return;
  }
  factorizedTransform(r, out, t);
}
void MEPseudoHuberSymFactWithHess2::jacobian(const double* r, double* out, double t) {
  // Wider than the cutoff in transformResidual. With t = 2, r = (5e-6, 0) still goes through
  // factorizedTransform but gets the identity as its Jacobian; the two differ very little at that
  // size.
  const double tiny = 3.1622776e-6 * t;
  if (std::fabs(r[0]) <= tiny && std::fabs(r[1]) <= tiny)
    diagonal2(transformJacobian, 1, 1);
  else
    factorizedTransformJacobian(r, transformJacobian, t);
  double rt[2];
  transformResidual(r, rt, t);
  const double* m = transformJacobian;
  out[0] = 2 * (m[0] * rt[0] + m[1] * rt[1]);
  out[1] = 2 * (m[2] * rt[0] + m[3] * rt[1]);
}
void MEPseudoHuberSymFactWithHess2::hessian(const double* r, double* out, double t) {
  const double tiny = 3.1622776e-6 * t;
  // The exact form needs only r and t. The other branch reads the transformJacobian left by the
  // last jacobian call, so jacobian has to run first with the same r and t, also when
  // useExactHessian is set, since tiny residuals come this way too.
  if (useExactHessian && (std::fabs(r[0]) > tiny || std::fabs(r[1]) > tiny))
    pseudoHuberSymHessian(r, out, t);
  else
    fourMtM(transformJacobian, out);
}
double MEPseudoHuberSymFactWithHess2::weight(const double*, double) { return 1.0; }

double MEGemanMcClure2::error(const double* r, double t) {
  const double c = t * t, n2 = squaredNorm2(r);
  return c * n2 / (c + n2);
}
void MEGemanMcClure2::jacobian(const double* r, double* out, double t) {
  const double c = t * t, d = c + squaredNorm2(r);
  const double f = 2 * c * c / (d * d);
  out[0] = f * r[0];
  out[1] = f * r[1];
}
void MEGemanMcClure2::hessian(const double* r, double* out, double t) {
  const double c = t * t, d = c + squaredNorm2(r);
  // The matrix is a on the diagonal plus b r r^T, so the curvature along r turns negative once
  // three times the squared length exceeds c. With t = 2 and r = (2, 0), a is 0.5 and b is -0.25,
  // which gives -0.5 along r and 0.5 across it.
  const double a = 2 * c * c / (d * d), b = -8 * c * c / (d * d * d);
  out[0] = a + b * r[0] * r[0];
  out[1] = b * r[0] * r[1];
  out[2] = out[1];
  out[3] = a + b * r[1] * r[1];
}
// The only two-component weight here that varies with the residual: it falls from 2 at zero
// towards 0, and times r it gives the gradient.
double MEGemanMcClure2::weight(const double* r, double t) {
  const double c = t * t, d = c + squaredNorm2(r);
  return 2 * c * c / (d * d);
}

// ---- three components ---------------------------------------------------------------

double MELeastSquares3::error(const double* r, double) { return r[0] * r[0] + r[1] * r[1] + r[2] * r[2]; }
void MELeastSquares3::jacobian(const double* r, double* out, double) {
  for (int i = 0; i < 3; ++i) out[i] = 2 * r[i];
}
void MELeastSquares3::hessian(const double*, double* out, double) {
  // Indices 0, 4 and 8 are the diagonal of the row-major 3 x 3 matrix.
  for (int i = 0; i < 9; ++i) out[i] = (i % 4 == 0) ? 2.0 : 0.0;
}
double MELeastSquares3::weight(const double*, double) { return 1.0; }

}  // namespace KRV
