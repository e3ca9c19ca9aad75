/*
 * Fits small least-squares problems with a MINPACK-style minimiser and checks the outcome against
 * two independent solvers, Eigen's port and cminpack. The problem table feeds residual functions
 * and start points through thin adapters, one per solver, so the solvers under comparison see the
 * same arithmetic. A counting callback also exposes how many Jacobians a run needed. The later
 * tests move to the solver class built for robust fitting: its outlier estimators, residual scale,
 * covariance and printed report. Several expected values are exact counts or bit patterns, so a
 * change in evaluation order or tolerance can fail a test even when the fit is still good.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>
#include <unsupported/Eigen/NumericalDiff>
#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include <cminpack.h>

#include "Math/KRVMinpack.h"
#include "Math/KRVNLLS.h"

using namespace KRV;

namespace {

using Residuals = std::function<void(const double* x, double* f)>;

// One test problem: f writes m residuals for n unknowns, and start must hold n values. f has its
// own residual count built in, so changing m alone does not change how much it writes.
struct Problem {
  const char* name;
  int m, n;
  Residuals f;
  std::vector<double> start;
};

// The order of the table matters: other tests pick entry 0 for Rosenbrock and entry 2 for Bard.
std::vector<Problem> problems() {
  // Static storage lets the Bard lambda use the array without capturing it, and keeps it alive
  // after this function returns.
  static const double bardY[15] = {0.14, 0.18, 0.22, 0.25, 0.29, 0.32, 0.35, 0.39,
                                   0.37, 0.58, 0.73, 0.96, 1.34, 2.10, 4.39};
  return {
      {"rosenbrock", 2, 2,
       [](const double* x, double* f) {
         f[0] = 10 * (x[1] - x[0] * x[0]);
         f[1] = 1 - x[0];
       },
       {-1.2, 1}},
      {"helical valley", 3, 3,
       [](const double* x, double* f) {
         // Angle in turns, from -0.5 to 0.5. At the start (-1, 0, 0) atan2 gives pi, so theta is
         // 0.5 and the residuals are -50, 0 and 0.
         const double theta = std::atan2(x[1], x[0]) / (2 * M_PI);
         f[0] = 10 * (x[2] - 10 * theta);
         f[1] = 10 * (std::sqrt(x[0] * x[0] + x[1] * x[1]) - 1);
         f[2] = x[2];
       },
       {-1, 0, 0}},
      {"bard", 15, 3,
       [](const double* x, double* f) {
         for (int i = 0; i < 15; ++i) {
           // w rises and then falls along the samples: i = 0 gives u, v, w = 1, 15, 1, i = 7 gives
           // 8, 8, 8 and i = 14 gives 15, 1, 1.
           const double u = i + 1, v = 15 - i, w = std::min(u, v);
           f[i] = bardY[i] - (x[0] + u / (v * x[1] + w * x[2]));
         }
       },
       {1, 1, 1}},
      {"linear full rank", 10, 5,
       [](const double* x, double* f) {
         double sum = 0;
         for (int j = 0; j < 5; ++j) sum += x[j];
         // The minimum is not zero here. At x = -1 in all five unknowns the sum is -5, so the
         // first five residuals are -1 and the last five are 0.
         for (int i = 0; i < 10; ++i) f[i] = (i < 5 ? x[i] : 0) - 2.0 * sum / 10 - 1;
       },
       {1, 1, 1, 1, 1}},
  };
}

struct CallbackUser {
  Residuals f;
  // Counts single evaluations made for a difference Jacobian, so one Jacobian adds n to it.
  int64_t jacobianCalls = 0;
};

void callback(const int64_t*, const int64_t*, const double* x, double* fvec, int64_t* iflag, void* user) {
  auto* u = static_cast<CallbackUser*>(user);
  // MINPACK passes iflag 2 while it is building the forward-difference Jacobian and 1 for an
  // ordinary evaluation.
  if (*iflag == 2) ++u->jacobianCalls;
  u->f(x, fvec);
}

struct LmdifRun {
  std::vector<double> x;
  // info starts at a value that no test expects, so a run that fails to set it is noticed.
  int64_t info = -99, nfev = 0, jacobians = 0;
};

// Runs the minimiser with a fixed set-up and returns the solution with its counters. The
// tolerances are parameters so that a test can pass an invalid one.
LmdifRun runLmdif(const Problem& p, double ftol = 1.49012e-08, double xtol = 1.49012e-08) {
  LmdifRun r;
  r.x = p.start;
  // The routine takes its scalars by address, hence the named constants. With mode 1 it chooses
  // the variable scaling itself and fills diag; nprint 0 turns off the extra progress calls.
  const int64_t m = p.m, n = p.n, maxfev = 100000, mode = 1, nprint = 0, ldfjac = p.m;
  const double gtol = 0, epsfcn = 0, factor = 100;
  // wa4 holds a trial residual vector and therefore needs m entries, while the other work arrays
  // need n.
  std::vector<double> fvec(m), diag(n), fjac(m * n), qtf(n), wa1(n), wa2(n), wa3(n), wa4(m);
  std::vector<int64_t> ipvt(n);
  CallbackUser f{p.f};
  minpack::lmdif(callback, &m, &n, r.x.data(), fvec.data(), &ftol, &xtol, &gtol, &maxfev, &epsfcn, diag.data(),
                 &mode, &factor, &nprint, &r.info, &r.nfev, fjac.data(), &ldfjac, ipvt.data(), qtf.data(),
                 wa1.data(), wa2.data(), wa3.data(), wa4.data(), &f);
  // Turns evaluations into Jacobians, since a forward difference costs one call per unknown.
  r.jacobians = f.jacobianCalls / n;
  return r;
}

struct EigenFunctor {
  using Scalar = double;
  // Eigen::NumericalDiff reads these names from the functor; Dynamic defers the sizes to inputs()
  // and values().
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
  using InputType = Eigen::VectorXd;
  using ValueType = Eigen::VectorXd;
  using JacobianType = Eigen::MatrixXd;
  const Problem* p;
  int inputs() const { return p->n; }
  int values() const { return p->m; }
  int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& f) const {
    p->f(x.data(), f.data());
    return 0;
  }
};

}  // namespace

TEST(MinpackTest, AgreesWithEigensPortOnTestProblems) {
  for (const Problem& p : problems()) {
    const LmdifRun ours = runLmdif(p);
    EigenFunctor functor{&p};
    Eigen::NumericalDiff<EigenFunctor> numeric(functor);
    Eigen::LevenbergMarquardt<Eigen::NumericalDiff<EigenFunctor>> lm(numeric);
    // Eigen's own default limit is far lower, so it is raised to the value used in runLmdif.
    lm.parameters.maxfev = 100000;
    // Copies the start point, because minimize overwrites x with the solution.
    Eigen::VectorXd x = Eigen::Map<const Eigen::VectorXd>(p.start.data(), p.n);
    const int status = lm.minimize(x);
    // Eigen's status codes use the same numbers as MINPACK's info, so the reason for stopping can
    // be compared directly.
    EXPECT_EQ(ours.info, status) << p.name;
    for (int j = 0; j < p.n; ++j) EXPECT_NEAR(ours.x[j], x[j], 1e-7 * (1 + std::fabs(x[j]))) << p.name << " " << j;
  }
  const LmdifRun rosen = runLmdif(problems()[0]);
  // Pins the path as well as the result: a different step rule could still reach (1, 1) but with
  // another number of Jacobians.
  EXPECT_EQ(rosen.jacobians, 16);
  EXPECT_NEAR(rosen.x[0], 1, 1e-10);
  EXPECT_NEAR(rosen.x[1], 1, 1e-10);
}

namespace {
// cminpack hands over the user pointer first and stops on a negative return, so 0 lets the run
// continue.
int cminpackCallback(void* p, int, int, const double* x, double* fvec, int) {
  static_cast<const Problem*>(p)->f(x, fvec);
  return 0;
}
}  // namespace

TEST(MinpackTest, SameIterationsAsCMinpack) {
  for (const Problem& p : problems()) {
    const LmdifRun ours = runLmdif(p);
    std::vector<double> x = p.start, fvec(p.m), diag(p.n), fjac(p.m * p.n), qtf(p.n), wa1(p.n), wa2(p.n), wa3(p.n),
                        wa4(p.m);
    std::vector<int> ipvt(p.n);
    int nfev = 0;
    // The unqualified lmdif is cminpack's. The const_cast only satisfies its void pointer; the
    // callback casts back to const. Tolerances, factor and limits repeat those of runLmdif,
    // without which the evaluation counts could not be compared for equality.
    const int info = lmdif(cminpackCallback, const_cast<Problem*>(&p), p.m, p.n, x.data(), fvec.data(), 1.49012e-08,
                           1.49012e-08, 0, 100000, 0, diag.data(), 1, 100, 0, &nfev, fjac.data(), p.m, ipvt.data(),
                           qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
    EXPECT_EQ(ours.info, info) << p.name;
    EXPECT_EQ(ours.nfev, nfev) << p.name;
    for (int j = 0; j < p.n; ++j) EXPECT_NEAR(ours.x[j], x[j], 1e-12 * (1 + std::fabs(x[j]))) << p.name << " " << j;
  }
}

TEST(MinpackTest, InputChecksAndZeroResidual) {
  const Problem p = problems()[2];
  Problem wide = p;
  // The Bard function still writes 15 residuals while fvec now has room for 2, so the size check
  // has to reject the input before the first call. The zero nfev below confirms that.
  wide.m = 2;  // m < n
  EXPECT_EQ(runLmdif(wide).info, 0);
  EXPECT_EQ(runLmdif(wide).nfev, 0);
  // With zero residuals the gradient norm is 0, which already meets gtol = 0 and ends the run with
  // info 4 after 1 + 2 evaluations.
  Problem zero{"zero", 3, 2, [](const double*, double* f) { f[0] = f[1] = f[2] = 0; }, {1, 2}};
  const LmdifRun r = runLmdif(zero);
  EXPECT_EQ(r.info, 4);
  EXPECT_EQ(r.nfev, 3);  // the start and one Jacobian
  // A negative tolerance counts as improper input, reported as info 0.
  EXPECT_EQ(runLmdif(p, -1).info, 0);
}

TEST(MinpackTest, EnormAndDifferenceStep) {
  const int64_t zero = 0, three = 3, two = 2;
  EXPECT_EQ(minpack::enorm(&zero, nullptr), 0.0);
  // Squaring 1e-200 underflows to 0 and squaring 1e200 overflows to infinity, so a plain sum of
  // squares would fail both checks; the norm has to scale its input.
  const double tiny[3] = {1e-200, 1e-200, 0};
  EXPECT_NEAR(minpack::enorm(&two, tiny) / 1e-200, std::sqrt(2.0), 1e-14);
  const double huge[3] = {1e200, 1e200, 1};
  EXPECT_NEAR(minpack::enorm(&three, huge) / 1e200, std::sqrt(2.0), 1e-14);
  const double mixed[3] = {3, 4, 0};
  EXPECT_EQ(minpack::enorm(&three, mixed), 5.0);
  const int64_t one = 1;
  EXPECT_EQ(minpack::dpmpar(&one), 2.220446049250313e-16);
  // A variable at 0 is moved by sqrt(eps) itself.
  std::vector<double> steps;
  // Stores the displaced x and returns it as the residual, so the exact derivative is 1.
  auto record = [](const int64_t*, const int64_t*, const double* x, double* f, int64_t*, void* user) {
    static_cast<std::vector<double>*>(user)->push_back(x[0]);
    f[0] = x[0];
  };
  double x = 0, fvec = 0, fjac = 0, wa = 0;
  // Smaller than the machine precision of about 2.2e-16, so the latter sets the step: its square
  // root is 2^-26, the value expected below.
  const double epsfcn = 1e-16;
  int64_t iflag = 2;
  minpack::fdjac2(record, &one, &one, &x, &fvec, &fjac, &one, &iflag, &epsfcn, &wa, &steps);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0], 1.4901161193847656e-08);
  EXPECT_DOUBLE_EQ(fjac, 1.0);
}

namespace {
// y = a * exp(b * t) with a few gross outliers.
struct ExpFit : nlls::error_function {
  // Samples of a = 2 and b = -0.7 with a ripple of at most 0.001, so a fit without the outliers
  // would land very near these values.
  std::vector<double> t, y;
  int calls = 0;
  ExpFit() {
    for (int i = 0; i < 30; ++i) {
      t.push_back(i * 0.1);
      y.push_back(2.0 * std::exp(-0.7 * i * 0.1) + 0.001 * std::sin(i * 3.1));
    }
    // At t = 0.5 the curve is about 1.41 and becomes 4.41; at t = 1.7 it falls from about 0.61 to
    // -1.39.
    y[5] += 3;
    y[17] -= 2;
  }
  int operator()(int m, int, const double* x, double* f) override {
    ++calls;
    for (int i = 0; i < m; ++i) f[i] = y[i] - x[0] * std::exp(x[1] * t[i]);
    return 0;
  }
};
}  // namespace

TEST(NLLSTest, PlainAndRobustFits) {
  ExpFit f;
  nlls::NLLS plain(2, 30);
  double x[2] = {1, 0};
  plain.solve(f, x);
  // -1 stands for no scale estimate, as expected from a plain fit.
  EXPECT_EQ(plain.sigma, -1);
  EXPECT_GE(plain.info, 1);
  EXPECT_LE(plain.info, 4);
  // Distance of the plain fit from the true decay rate, the mark that the robust fits must beat.
  const double plainError = std::fabs(x[1] + 0.7);
  for (int estimator : {1, 2, 3}) {
    nlls::NLLS robust(2, 30);
    robust.estimator = estimator;
    double xr[2] = {1, 0};
    robust.solve(f, xr);
    EXPECT_EQ(robust.maxIterations, 50);
    // The weights are working data of the robust passes and are gone once solve returns.
    EXPECT_TRUE(robust.weights.empty());
    EXPECT_GT(robust.sigma, 0) << estimator;
    EXPECT_LT(std::fabs(xr[1] + 0.7), plainError) << estimator;
  }
  // An unknown estimator evaluates nothing.
  nlls::NLLS unknown(2, 30);
  unknown.estimator = 4;
  // The earlier fits share f and have already raised its counter.
  f.calls = 0;
  unknown.solve(f, x);
  EXPECT_EQ(f.calls, 0);
  std::ostringstream out;
  unknown.print(out);
  // rfind with position 0 tests whether the text starts with this line.
  EXPECT_EQ(out.str().rfind(" Unknown estimator \n", 0), 0u);
}

TEST(NLLSTest, ScaleWeightsAndCovariance) {
  nlls::NLLS s(1, 4);
  s.fvec = {4, -1, 3, 2};
  s.computeSigma();
  // The sorted magnitudes are 1, 2, 3, 4, the median taken is 2, and the small-sample factor is 1
  // + 5 / (m - n) with m - n = 3, giving about 7.907.
  EXPECT_DOUBLE_EQ(s.sigma, (1 + 5.0 / 3) * 1.482602218 * 2);  // lower median of 4: 2nd
  nlls::NLLS five(1, 5);
  five.fvec = {5, 1, -4, 2, 3};
  five.computeSigma();
  EXPECT_DOUBLE_EQ(five.sigma, (1 + 5.0 / 4) * 1.482602218 * 3);
  nlls::NLLS square(2, 2);
  // With m equal to n the factor would divide by zero, so sigma stays -1.
  square.fvec = {1, 2};
  square.computeSigma();
  EXPECT_EQ(square.sigma, -1);
  nlls::NLLS none;
  none.computeSigma();
  EXPECT_EQ(none.sigma, -1);
  EXPECT_EQ(none.computeRMS(), 0);
  s.fvec = {0, 3, 0, 4};
  // Zero residuals are left out of the count: 25 / 2 = 12.5, where dividing by 4 would give 6.25.
  EXPECT_DOUBLE_EQ(s.computeRMS(), std::sqrt(12.5));

  // Linear fit y = a + b t: the covariance is sigma^2 (A^T A)^-1.
  struct Line : nlls::error_function {
    int operator()(int m, int, const double* x, double* f) override {
      for (int i = 0; i < m; ++i) f[i] = (1.0 + 0.5 * i + (i % 2 ? 0.1 : -0.1)) - (x[0] + x[1] * i);
      return 0;
    }
  } line;
  nlls::NLLS fit(2, 6);
  double x[2] = {0, 0};
  fit.solve(line, x);
  EXPECT_EQ(fit.computeCovariance(), 1);
  Eigen::Matrix<double, 6, 2> A;
  for (int i = 0; i < 6; ++i) A.row(i) << 1, i;
  double S = 0;
  for (double v : fit.fvec) S += v * v;
  // The variance divides the squared residuals by m - n = 6 - 2 = 4.
  const Eigen::Matrix2d expected = (S / 4) * (A.transpose() * A).inverse();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(fit.covariance[i], expected(i / 2, i % 2), 1e-8);
  std::ostringstream report;
  report << fit;
  EXPECT_NE(report.str().find(" === NLLS === \n Number of parameters 2\n Number of functions(~data) 6\n"),
            std::string::npos);
  EXPECT_NE(report.str().find(" Covariance \n"), std::string::npos);
  EXPECT_EQ(report.str().find(" Sigma "), std::string::npos);
}

TEST(NLLSTest, RobustMultipliers) {
  // One pass of each estimator with nprint set prints the multipliers.
  struct Fixed : nlls::error_function {
    // The residuals ignore x, so the solver cannot change them and the weights follow from these
    // numbers alone.
    std::vector<double> r;
    int operator()(int m, int, const double*, double* f) override {
      for (int i = 0; i < m; ++i) f[i] = r[i];
      return 0;
    }
  } fixed;
  // m = 6, n = 1: scale s = (1 + 5/5) * 1.482602218 * median = 1.482602218.
  const double s = 2 * 1.482602218 * 0.5;
  // Sorted, the third of six magnitudes is 0.5, which makes the scale s. The entries then probe a
  // zero residual, two below s, two at known multiples of s and one at about 6.7 s.
  fixed.r = {0, 0.5, 0.5, 2 * s, 3 * s, 10};
  nlls::NLLS tri(1, 6);
  tri.estimator = 2;
  tri.maxIterations = 1;
  tri.nprint = -1;
  double x = 0;
  testing::internal::CaptureStdout();
  tri.solve(fixed, &x);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tri.sigma, s);
  // Skips the nine characters of the heading so that the stream begins at the first number.
  std::istringstream in(out.substr(out.find(" Weights ") + 9));
  std::vector<double> w(6);
  for (double& v : w) in >> v;
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 1);
  EXPECT_EQ(w[2], 1);
  // Beyond s the multiplier is sqrt(s / |r|), so 2 s gives sqrt(1/2) and 3 s gives sqrt(1/3). The
  // tolerance allows for the rounding of printed text.
  EXPECT_NEAR(w[3], std::sqrt(0.5), 1e-5);
  EXPECT_NEAR(w[4], std::sqrt(1.0 / 3), 1e-5);
  EXPECT_EQ(w[5], 0);
}
