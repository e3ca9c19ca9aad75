/*
 * Compares robust error functions of one, two and three residual components with formulas written
 * out again in the tests, and their gradients and Hessians with central differences. Estimators
 * come from MEstimator<N>::make by numeric id or are built as concrete classes, and receive the
 * residual and the threshold t with each call. The combined and batched calls must reproduce the
 * single calls exactly, so the single calls act as the reference. The last tests cover what
 * surrounds the estimators: the fallback in the factories, ownership and flags in the settings,
 * and the bodies of the base class.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/KRVLog.h"
#include "LMOptimization/KRVMEstimator.h"
#include "LMOptimization/KRVInversionMethod.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"
#include "LMOptimization/KRVMEstimatorSettings.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using KRV::Testing::LogCapture;

/// Central differences of the error (gradient) and of the gradient (Hessian).
template <int N>
void expectDerivativesMatch(MEstimator<N>& e, const double* r, double t, const std::string& name) {
  // With h = 1e-6 the truncation error is of order h squared, and rounding noise divided by 2h
  // stays below the tolerances for the residual sizes used here. A much smaller step would let the
  // noise dominate. The tolerances scale with 1 + |numeric|, so they are absolute near zero and
  // relative for large derivatives.
  const double h = 1e-6;
  double grad[N], hess[N * N];
  e.jacobian(r, grad, t);
  e.hessian(r, hess, t);
  for (int i = 0; i < N; ++i) {
    double rp[N], rm[N];
    for (int k = 0; k < N; ++k) rp[k] = rm[k] = r[k];
    rp[i] += h;
    rm[i] -= h;
    const double numeric = (e.error(rp, t) - e.error(rm, t)) / (2 * h);
    EXPECT_NEAR(grad[i], numeric, 1e-5 * (1 + std::fabs(numeric))) << name << " gradient " << i;
    double gp[N], gm[N];
    // The Hessian is checked against differences of the analytic gradient, not second differences
    // of the error, which would divide rounding noise by h squared (1e-12). It therefore means
    // something only if the gradient check above passes.
    e.jacobian(rp, gp, t);
    e.jacobian(rm, gm, t);
    for (int j = 0; j < N; ++j) {
      const double numericH = (gp[j] - gm[j]) / (2 * h);
      // Row j is the gradient component and column i the shifted variable: for N = 2, j = 1 and i
      // = 0 read hess[2].
      EXPECT_NEAR(hess[j * N + i], numericH, 1e-4 * (1 + std::fabs(numericH))) << name << " hessian " << j << i;
    }
  }
}

}  // namespace

TEST(MEstimatorTest, OneComponentClosedForms) {
  const double t = 1.5, c = t * t;
  struct Case {
    unsigned id;
    // For ids 5, 7, 10 and 11 the expected weight equals rho'(r) / r, written without a division
    // by r so that it also holds at r = 0. Id 0 follows another scale: its gradient is 2r, yet its
    // weight is 1.
    std::function<double(double)> rho, weight;
  };
  const std::vector<Case> cases = {
      {0, [](double r) { return r * r; }, [](double) { return 1.0; }},
      {5,
       [c](double r) {
         // At r = 1.2 with c = 2.25, u = 1 - 1.44 / 2.25 = 0.36, so rho = 0.75 * (1 - 0.046656) =
         // 0.715008. Beyond the threshold rho stays at c / 3 = 0.75.
         const double u = 1 - r * r / c;
         return r * r > c ? c / 3 : (c / 3) * (1 - u * u * u);
       },
       [c](double r) {
         const double u = 1 - r * r / c;
         // The same u = 0.36 gives a weight of 2 * 0.1296 = 0.2592. It falls to 0 at |r| = t, so
         // the two branches join without a jump.
         return r * r > c ? 0.0 : 2 * u * u;
       }},
      {7, [c](double r) { return 2 * c * (std::sqrt(1 + r * r / c) - 1); },
       [c](double r) { return 2 / std::sqrt(1 + r * r / c); }},
      {10, [c, t](double r) { return t * (std::sqrt(1 + r * r / c) - 1); },
       [c](double r) { return 1 / std::sqrt(c + r * r); }},
      {11, [c](double r) { return c * r * r / (c + r * r); },
       [c](double r) { return 2 * c * c / ((c + r * r) * (c + r * r)); }},
  };
  for (const Case& k : cases) {
    auto e = MEstimator<1>::make(k.id);
    EXPECT_EQ(e->type, int32_t(k.id));
    EXPECT_FALSE(e->isFactorized);
    for (double r : {-3.0, -0.7, 0.0, 0.3, 1.2, 2.9}) {
      EXPECT_NEAR(e->error(&r, t), k.rho(r), 1e-12) << k.id << " at " << r;
      EXPECT_NEAR(e->weight(&r, t), k.weight(r), 1e-12) << k.id << " at " << r;
      // Id 5 changes formula at |r| = t, and a difference taken across that point would mix both
      // branches. With t = 1.5, a residual of 1.4 would skip the derivative check but still have
      // its error and weight compared, while 1.2 gets all checks.
      if (k.id == 5 && std::fabs(std::fabs(r) - t) < 0.2) continue;
      expectDerivativesMatch<1>(*e, &r, t, "id " + std::to_string(k.id));
    }
  }
}

TEST(MEstimatorTest, OneComponentEdges) {
  METukey1 tukey;
  const double t = 2.0, c = 4.0;
  // Starting out at -1 makes the first zero check meaningful: a jacobian that wrote nothing would
  // fail it.
  double r = 2.0, out = -1;
  EXPECT_DOUBLE_EQ(tukey.error(&r, t), c / 3);
  tukey.jacobian(&r, &out, t);
  EXPECT_EQ(out, 0);
  tukey.hessian(&r, &out, t);
  EXPECT_NEAR(out, 0, 1e-15);
  EXPECT_EQ(tukey.weight(&r, t), 0);
  // Just past the threshold the error must keep the value it had at r = t, 4 / 3, and the gradient
  // must stay 0.
  r = 2.0001;
  EXPECT_DOUBLE_EQ(tukey.error(&r, t), c / 3);
  tukey.jacobian(&r, &out, t);
  EXPECT_EQ(out, 0);
  MEGemanMcClure1 gm;
  for (double tt : {0.5, 1.0, 3.0}) {
    // At r = t the formula c * r^2 / (c + r^2) reduces to t^2 / 2, its slope to t / 2 and its
    // curvature to -0.5 for any t. For t = 3 that is 4.5, 1.5 and -0.5. The negative curvature is
    // expected, since this function is no longer convex at the threshold.
    double rr = tt;
    EXPECT_NEAR(gm.error(&rr, tt), tt * tt / 2, 1e-12);
    gm.jacobian(&rr, &out, tt);
    EXPECT_NEAR(out, tt / 2, 1e-12);
    gm.hessian(&rr, &out, tt);
    EXPECT_NEAR(out, -0.5, 1e-12);
  }
}

TEST(MEstimatorTest, TwoComponentDerivatives) {
  const double t = 1.3;
  const double residuals[][2] = {{0.2, -0.4}, {1.7, 0.3}, {-2.5, 3.1}, {0.05, 0.9}};
  for (unsigned id : {0u, 4u, 6u, 7u, 11u}) {
    auto e = MEstimator<2>::make(id);
    for (const auto& r : residuals) {
      const double n2 = r[0] * r[0] + r[1] * r[1];
      // Ids 4 and 6 switch branch where the norm of the whole residual equals t, not where a
      // single component does, so the distance is measured on the norm.
      if (std::fabs(std::sqrt(n2) - t) < 0.1) continue;
      expectDerivativesMatch<2>(*e, r, t, "id " + std::to_string(id));
    }
  }
  // Elementwise estimators away from each component's kink.
  for (unsigned id : {1u, 3u, 5u}) {
    // The components closest to t = 1.3 are 0.9 and 1.7, each 0.4 away. That is far more than the
    // step h, so no difference crosses a branch; keep such a distance when adding residuals.
    auto e = MEstimator<2>::make(id);
    for (const auto& r : residuals) expectDerivativesMatch<2>(*e, r, t, "id " + std::to_string(id));
  }
  MELeastSquares3 ls3;
  const double r3[3] = {0.1, -2, 3};
  expectDerivativesMatch<3>(ls3, r3, 1.0, "ls3");
}

TEST(MEstimatorTest, TwoComponentErrorsAndWeightsTable) {
  const double t = 1.5, c = t * t;
  // Both branches give c at |r| = t, so the function is continuous there. For r = 3 and t = 1.5
  // the linear branch gives 2 * 1.5 * 3 - 2.25 = 6.75 instead of 9.
  const auto huber = [c, t](double r) { return r * r < c ? r * r : 2 * t * std::fabs(r) - c; };
  const auto tukey = [c](double r) {
    const double u = 1 - r * r / c;
    return r * r > c ? c / 3 : (c / 3) * (1 - u * u * u);
  };
  struct Case {
    unsigned id;
    std::function<double(double, double)> rho;
    std::function<double(double, double)> weight;
  };
  const auto one = [](double, double) { return 1.0; };
  // Ids 1, 3 and 5 sum a one-component function over x and y, while ids 2, 4 and 6 apply it to the
  // squared norm: for (-2, 3), id 1 gives 2.25 + 2.25 = 4.5 and id 2 gives 2.25. Ids 7, 8 and 9
  // share one rho. Id 10 is absent because the two-component factory returns least squares for it.
  const std::vector<Case> cases = {
      {0, [](double x, double y) { return x * x + y * y; }, one},
      {1, [c](double x, double y) { return std::min(c, x * x) + std::min(c, y * y); }, one},
      {2, [c](double x, double y) { return std::min(c, x * x + y * y); }, one},
      {3, [huber](double x, double y) { return huber(x) + huber(y); }, one},
      {4,
       [c, t](double x, double y) {
         const double n2 = x * x + y * y;
         return c > n2 ? n2 : 2 * t * std::sqrt(n2) - c;
       },
       one},
      {5, [tukey](double x, double y) { return tukey(x) + tukey(y); }, one},
      {6,
       [c](double x, double y) {
         const double n2 = x * x + y * y, u = 1 - n2 / c;
         return n2 > c ? c / 3 : (c / 3) * (1 - u * u * u);
       },
       one},
      {7, [c](double x, double y) { return 2 * c * (std::sqrt(1 + (x * x + y * y) / c) - 1); }, one},
      {8, [c](double x, double y) { return 2 * c * (std::sqrt(1 + (x * x + y * y) / c) - 1); }, one},
      {9, [c](double x, double y) { return 2 * c * (std::sqrt(1 + (x * x + y * y) / c) - 1); }, one},
      {11, [c](double x, double y) { return c * (x * x + y * y) / (c + x * x + y * y); },
       [c](double x, double y) {
         const double d = c + x * x + y * y;
         return 2 * c * c / (d * d);
       }},
  };
  // The last pair has one component outside the threshold and one inside, which separates the two
  // kinds of cropping: id 1 gives 2.25 + 0.01 = 2.26, id 2 gives 2.25.
  const double residuals[][2] = {{0, 0}, {0.3, -0.4}, {1.4, 0.2}, {-2.0, 3.0}, {5.0, 0.1}};
  for (const Case& k : cases) {
    auto e = MEstimator<2>::make(k.id);
    EXPECT_EQ(e->type, int32_t(k.id));
    for (const auto& r : residuals) {
      EXPECT_NEAR(e->error(r, t), k.rho(r[0], r[1]), 1e-12) << k.id << " at " << r[0] << "," << r[1];
      EXPECT_NEAR(e->weight(r, t), k.weight(r[0], r[1]), 1e-12) << k.id;
    }
  }
}

TEST(MEstimatorTest, TwoComponentClosedForms) {
  const double t = 2.0, c = 4.0;
  double out[4];
  // Cropped: |x| = t contributes c and nothing to the derivatives.
  MELSCropped2 cropped;
  const double atT[2] = {2.0, 0.5};
  EXPECT_DOUBLE_EQ(cropped.error(atT, t), c + 0.25);
  cropped.jacobian(atT, out, t);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 1.0);
  cropped.hessian(atT, out, t);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[3], 2);
  // Huber with x inside and y outside.
  MEHuber2 huber;
  // The error is 1 from x plus 2 * 2 * 3 - 4 = 8 from y, 9 in all. The gradient of the outside
  // component keeps its sign but has the constant size 2t = 4.
  const double mixed[2] = {1.0, -3.0};
  EXPECT_DOUBLE_EQ(huber.error(mixed, t), 1.0 + 2 * t * 3.0 - c);
  huber.jacobian(mixed, out, t);
  EXPECT_EQ(out[0], 2.0);
  EXPECT_EQ(out[1], -2 * t);
  const double inside[2] = {1.0, 1.5};
  EXPECT_DOUBLE_EQ(huber.error(inside, t), 1.0 + 2.25);
  // Symmetric Huber exactly at n^2 = c takes the outlier branch.
  MEHuberSym2 hs;
  // The squared norm is 1.44 + 2.56 = 4 = c up to rounding. The quadratic and the linear form meet
  // here, both with error 4 and first gradient component 2.4, so a tolerance is used instead of
  // exact equality.
  const double onCircle[2] = {1.2, 1.6};
  EXPECT_NEAR(hs.error(onCircle, t), c, 1e-12);
  hs.jacobian(onCircle, out, t);
  EXPECT_NEAR(out[0], 2 * t / 2.0 * 1.2, 1e-12);
  // Geman-McClure weight; two-component weights are otherwise 1.
  MEGemanMcClure2 gm;
  // The squared norm of mixed is 10, so the weight is 32 / 196, about 0.163.
  EXPECT_NEAR(gm.weight(mixed, t), 2 * c * c / ((c + 10) * (c + 10)), 1e-15);
  EXPECT_EQ(MEPseudoHuberSym2().weight(mixed, t), 1.0);
}

// A factorized estimator replaces the residual r by r' such that |r'|^2 equals rho(r). The test
// checks that identity, the gradient of rho and the derivative of the transform itself.
TEST(MEstimatorTest, FactorizedEstimators) {
  const double t = 1.1;
  for (unsigned id : {8u, 9u}) {
    auto e = MEstimator<2>::make(id);
    EXPECT_TRUE(e->isFactorized);
    double out[4];
    // Zero needs its own check because a scale such as sqrt(rho) / |r| is 0 / 0 there. The results
    // must be exact finite numbers, not NaN.
    const double zero[2] = {0, 0};
    e->transformResidual(zero, out, t);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    e->jacobian(zero, out, t);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    e->hessian(zero, out, t);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[3], 4);
    for (const auto& r : {std::vector<double>{0.3, -0.8}, std::vector<double>{2.5, 1.5}}) {
      double rt[2];
      e->transformResidual(r.data(), rt, t);
      EXPECT_NEAR(rt[0] * rt[0] + rt[1] * rt[1], e->error(r.data(), t), 1e-12);
      // The gradient is the exact gradient of |r'|^2 = rho.
      double grad[2];
      e->jacobian(r.data(), grad, t);
      const double h = 1e-6;
      for (int i = 0; i < 2; ++i) {
        double rp[2] = {r[0], r[1]}, rm[2] = {r[0], r[1]};
        rp[i] += h;
        rm[i] -= h;
        EXPECT_NEAR(grad[i], (e->error(rp, t) - e->error(rm, t)) / (2 * h), 1e-6);
      }
      // The cached transform Jacobian is the derivative of the transform.
      const double* M = id == 8 ? static_cast<MEPseudoHuberSymFactorized2&>(*e).transformJacobian
                                : static_cast<MEPseudoHuberSymFactWithHess2&>(*e).transformJacobian;
      for (int i = 0; i < 2; ++i) {
        double rp[2] = {r[0], r[1]}, rm[2] = {r[0], r[1]}, tp[2], tm[2];
        rp[i] += h;
        rm[i] -= h;
        e->transformResidual(rp, tp, t);
        e->transformResidual(rm, tm, t);
        // M holds d r'[j] / d r[i] in row j, column i. It points into the estimator and is not a
        // copy, so it is read after the transformResidual calls on the shifted residuals, which
        // differ from r by only 1e-6.
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(M[j * 2 + i], (tp[j] - tm[j]) / (2 * h), 1e-6);
      }
    }
  }
  // Id 9 with the exact Hessian equals the symmetric pseudo-Huber Hessian.
  MEPseudoHuberSymFactWithHess2 exact;
  MEPseudoHuberSym2 plain;
  const double r[2] = {0.7, -1.9};
  double a[4], b[4], g[2];
  // The factorized estimators keep state between calls (transformJacobian), and these tests ask
  // them for a Hessian only after a jacobian call at the same residual and threshold. Keep that
  // order, although g itself is not read.
  exact.jacobian(r, g, t);
  exact.hessian(r, a, t);
  plain.hessian(r, b, t);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-14);
}

// The optimisers take error, gradient and second derivatives in one call;
// it must give exactly what the three single operations give, for every
// two-component estimator, inside and beyond the threshold and at zero.
TEST(MEstimatorTest, CombinedDerivativesEqualTheSingleOperations) {
  // With t = 0.3 the component 0.3 lies exactly on the threshold, and the pair (0.3, -0.1), of
  // norm 0.316, lies just outside it. For the tiny pair and t = 2, 1 + n^2 / c rounds to 1, where
  // an algebraically equal formula could round differently.
  const double residuals[][2] = {{0.0, 0.0}, {0.3, -0.1}, {0.7, -1.9}, {-4.0, 2.5}, {1e-9, 3e-9}};
  for (unsigned id = 0; id <= 11; ++id) {
    auto e = MEstimator<2>::make(id);
    for (const double t : {0.3, 2.0}) {
      for (const auto& r : residuals) {
        double g[2], h[4], gc[2], hc[4];
        const double error = e->error(r, t);
        e->jacobian(r, g, t);
        e->hessian(r, h, t);
        const double combined = e->derivatives(r, gc, hc, t);
        const std::string what = "id " + std::to_string(id) + " t " + std::to_string(t) + " r " +
                                 std::to_string(r[0]) + ", " + std::to_string(r[1]);
        // Bit for bit, NaN where the single operations give NaN.
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
        EXPECT_TRUE(same(combined, error)) << what << ": " << combined << " against " << error;
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(same(gc[i], g[i])) << what << " gradient " << i;
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(hc[i], h[i])) << what << " hessian " << i;
      }
    }
  }
}

// The optimisers evaluate all residuals of an iteration in one call; every
// value must be bit for bit the single operation's, for every one-component
// estimator, with an odd count (a lane left over when the loop runs two at a
// time), inside and beyond the threshold, at zero and at infinity.
TEST(MEstimatorTest, ManyResidualsEqualTheSingleOperations) {
  // The extremes probe the limits of double: 7e150 squared is still finite but its fourth power
  // overflows, and 1e-160 squared is subnormal. 0.3 and 2.5 equal the two thresholds. Keep the
  // count odd when adding values.
  const std::vector<double> residuals = {0.0, -0.0, 0.3, -1.9, 2.5, -40.0, 1e-9, 7e150, -1e-160, INFINITY, 0.7};
  const std::size_t n = residuals.size();
  // Stricter than the comparison in the two-component test: && binds before ||, so numbers must
  // also agree in sign bit, and 0.0 against -0.0 fails.
  const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::signbit(a) == std::signbit(b) && a == b; };
  for (unsigned id = 0; id <= 11; ++id) {
    auto e = MEstimator<1>::make(id);
    for (const double t : {0.3, 2.5}) {
      std::vector<double> errors(n), many(n), gradients(n), hessians(n);
      // Errors come from two batched paths, errorsOf alone and derivativesOf together with the
      // derivatives. They go to separate vectors so that each is compared with the single call.
      e->errorsOf(residuals.data(), n, many.data(), t);
      e->derivativesOf(residuals.data(), n, errors.data(), gradients.data(), hessians.data(), t);
      for (std::size_t k = 0; k < n; ++k) {
        const double* r = &residuals[k];
        double g, h;
        e->jacobian(r, &g, t);
        e->hessian(r, &h, t);
        const double error = e->error(r, t);
        const std::string what = "id " + std::to_string(id) + " t " + std::to_string(t) + " r " + std::to_string(*r);
        EXPECT_TRUE(same(many[k], error)) << what << ": " << many[k] << " against " << error;
        EXPECT_TRUE(same(errors[k], error)) << what << ": " << errors[k] << " against " << error;
        EXPECT_TRUE(same(gradients[k], g)) << what << " gradient " << gradients[k] << " against " << g;
        EXPECT_TRUE(same(hessians[k], h)) << what << " hessian " << hessians[k] << " against " << h;
      }
    }
  }
}

TEST(MEstimatorTest, FactoriesAndSettings) {
  LogCapture log;
  auto one = MEstimator<1>::make(3);
  EXPECT_NE(dynamic_cast<MELeastSquares1*>(one.get()), nullptr);
  // An ASSERT, because the next check indexes lines[0] and must not run on an empty log.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "WARNING: MEstimator<1>::makeEstimator,unknown robustifier id 3 using ordinary least squares\n");
  auto two = MEstimator<2>::make(10);
  EXPECT_NE(dynamic_cast<MELeastSquares2*>(two.get()), nullptr);
  EXPECT_NE(dynamic_cast<MEHuberSym2*>(MEstimator<2>::make(4).get()), nullptr);
  // Still one line: id 10 falls back to least squares for two components without a warning, unlike
  // id 3 for one component.
  EXPECT_EQ(log.lines.size(), 1u);

  MEstimatorSettings settings;
  EXPECT_EQ(settings.threshold, 3.0);
  EXPECT_EQ(settings.estimationMode.get(), "ANALYTIC");
  EXPECT_EQ(settings.parameterMode.get(), "FIXED");
  EXPECT_EQ(settings.estimatorType.getId(), 0);
  EXPECT_EQ(settings.estimatorType.size(), 12u);
  EXPECT_EQ(settings.estimatorType.getName(11), "GEMANMCCLURE");
  EXPECT_EQ(settings.parameterMode.getName(2), "ADAPTIVEMEDIAN");
  Enum robustifiers;
  createRobustifierEnum(robustifiers);
  robustifiers.set("LSCROPPED");
  EXPECT_EQ(robustifiers.getId(), 1);
  EXPECT_EQ(InversionMethod().getName(3), "PSEUDO_INV");
  EXPECT_EQ(InversionMethod().getId(), 0);
  EXPECT_NE(dynamic_cast<MELeastSquares2*>(settings.estimator.get()), nullptr);
  EXPECT_FALSE(settings.estimator->useExactHessian);
  // The flag is set before the type changes, so the check after setEstimatorType shows that the
  // choice survives when the settings switch to another estimator class.
  settings.setUseExactHessian(true);
  settings.setEstimatorType(ROBUSTIFIER_PSEUDOHUBERSYM);
  EXPECT_TRUE(settings.estimator->useExactHessian);
  // Copying must yield a second estimator of the same concrete class, not a shared pointer to the
  // first.
  const MEstimatorSettings copy = settings;
  EXPECT_NE(copy.estimator.get(), settings.estimator.get());
  EXPECT_NE(dynamic_cast<MEPseudoHuberSym2*>(copy.estimator.get()), nullptr);
  // The conversion maps the symmetric two-component class to its one-component counterpart and
  // carries over the id and the exact-Hessian flag.
  const MEstimatorSettingsT<1> single = convertMEstimatorSettings<1>(settings);
  EXPECT_NE(dynamic_cast<MEPseudoHuber1*>(single.estimator.get()), nullptr);
  EXPECT_TRUE(single.estimator->useExactHessian);
  EXPECT_EQ(single.estimatorType.getId(), 7);
  // The robust preset of the optimiser settings.
  const LMOptimizerSettings robust = LMOptimizerSettings::makeRobust();
  EXPECT_EQ(robust.maxFailureCnt, 15);
  EXPECT_EQ(robust.mEstimatorSettings.threshold, 2.0);
  EXPECT_EQ(robust.mEstimatorSettings.estimatorType.get(), "PSEUDOHUBERSYM");
  EXPECT_TRUE(robust.mEstimatorSettings.estimator->useExactHessian);
  EXPECT_NE(dynamic_cast<MEPseudoHuberSym2*>(robust.mEstimatorSettings.estimator.get()), nullptr);
  const LMOptimizerSettings defaults;
  EXPECT_EQ(defaults.maxLMIter, 60u);
  EXPECT_EQ(defaults.inversionMethod.get(), "BUNCH_KAUFMAN");
}

TEST(MEstimatorTest, DefaultBodiesReportMissingOverrides) {
  MEstimator<2> base;
  double r[2] = {1, 2}, out[4] = {7, 7, 7, 7};
  // The expected text joins the messages in call order, so the four calls below cannot be
  // reordered or extended without changing it.
  testing::internal::CaptureStdout();
  EXPECT_EQ(base.error(r, 1), 0.0);
  base.jacobian(r, out, 1);
  base.hessian(r, out, 1);
  EXPECT_EQ(base.weight(r, 1), 1.0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "error MEstimator\njacobian MEstimator\nhessian MEstimator\nweight MEstimator not implemented!\n");
  // The fill value 7 is still there, so the default jacobian and hessian leave the caller's buffer
  // untouched. The default transformResidual, in contrast, copies the residual.
  EXPECT_EQ(out[0], 7);
  base.transformResidual(r, out, 1);
  EXPECT_EQ(out[1], 2);
}
