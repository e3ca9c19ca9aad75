// The MINPACK core on a 7-parameter similarity fit of 60 3-D point pairs
// (the tracking framework's use) against cminpack's lmdif.
#include <benchmark/benchmark.h>

#include <cminpack.h>

#include <random>
#include <vector>

#include "Math/KRVMinpack.h"
#include "Math/KRVRotationFunctions.h"

using namespace KRV;

namespace {

// Source and target are flat lists of x, y, z triples, 180 numbers each. A target is 1.3 R p +
// (0.5, -0.2, 1.0) plus noise of at most 0.001 per coordinate, so the best fit keeps a small
// residual. The fixed seed gives both benchmarks the same problem.
struct PointPairs {
  std::vector<double> source, target;
  PointPairs() {
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-1, 1);
    const auto R = rotationMatrixFromRotationVector({0.2, -0.1, 0.3});
    for (int i = 0; i < 60; ++i) {
      const OXM::Math::VectorF<double, 3> p(u(rng), u(rng), u(rng));
      const auto q = (R * p) * 1.3 + OXM::Math::VectorF<double, 3>(0.5, -0.2, 1.0);
      for (int k = 0; k < 3; ++k) {
        source.push_back(p[k]);
        target.push_back(q[k] + 0.001 * u(rng));
      }
    }
  }
};

// Built on the first call and shared by both solvers afterwards.
const PointPairs& pairs() {
  static const PointPairs p;
  return p;
}

// Parameters 0 to 2 are the translation, 3 to 5 the rotation vector and 6 the scale. Point i fills
// residuals 3i to 3i + 2, so f must have room for 180 values.
void residuals(const double* x, double* f) {
  const PointPairs& p = pairs();
  const auto R = rotationMatrixFromRotationVector({x[3], x[4], x[5]});
  for (int i = 0; i < 60; ++i) {
    const OXM::Math::VectorF<double, 3> s(p.source[3 * i], p.source[3 * i + 1], p.source[3 * i + 2]);
    const auto q = (R * s) * x[6];
    for (int k = 0; k < 3; ++k) f[3 * i + k] = q[k] + x[k] - p.target[3 * i + k];
  }
}

// Two adapters give the same residuals to both callback signatures. They ignore the sizes passed
// in because the problem is fixed at 180 by 7.
void ours(const int64_t*, const int64_t*, const double* x, double* f, int64_t*, void*) { residuals(x, f); }
int theirs(void*, int, int, const double* x, double* f, int) {
  residuals(x, f);
  return 0;
}

// Work arrays are allocated once, outside the timed loops. Arrays of 180 follow the residual
// count, arrays of 7 the parameter count.
struct Storage {
  std::vector<double> fvec = std::vector<double>(180), diag = std::vector<double>(7),
                      fjac = std::vector<double>(180 * 7), qtf = std::vector<double>(7),
                      wa1 = std::vector<double>(7), wa2 = std::vector<double>(7), wa3 = std::vector<double>(7),
                      wa4 = std::vector<double>(180);
};

void BM_Lmdif7x180(benchmark::State& state) {
  Storage s;
  std::vector<int64_t> ipvt(7);
  const int64_t m = 180, n = 7, maxfev = 100000, mode = 1, nprint = 0;
  const double ftol = 1e-9, xtol = 1e-7, gtol = 0, epsfcn = 1e-16, factor = 100;
  int64_t info = 0, nfev = 0;
  for (auto _ : state) {
    // Each pass starts again from no translation, no rotation and scale 1. Keeping x would start
    // the next fit at the solution.
    double x[7] = {0, 0, 0, 0, 0, 0, 1};
    minpack::lmdif(ours, &m, &n, x, s.fvec.data(), &ftol, &xtol, &gtol, &maxfev, &epsfcn, s.diag.data(), &mode,
                   &factor, &nprint, &info, &nfev, s.fjac.data(), &m, ipvt.data(), s.qtf.data(), s.wa1.data(),
                   s.wa2.data(), s.wa3.data(), s.wa4.data(), nullptr);
    benchmark::DoNotOptimize(x);
  }
  // The evaluation count of the last pass shows whether a time difference comes from the solver or
  // from a different number of residual calls.
  state.counters["nfev"] = double(nfev);
}
BENCHMARK(BM_Lmdif7x180);

void BM_Lmdif7x180_Reference(benchmark::State& state) {
  Storage s;
  std::vector<int> ipvt(7);
  int nfev = 0;
  for (auto _ : state) {
    double x[7] = {0, 0, 0, 0, 0, 0, 1};
    // Same tolerances and limits as above, passed by value.
    lmdif(theirs, nullptr, 180, 7, x, s.fvec.data(), 1e-9, 1e-7, 0, 100000, 1e-16, s.diag.data(), 1, 100, 0, &nfev,
          s.fjac.data(), 180, ipvt.data(), s.qtf.data(), s.wa1.data(), s.wa2.data(), s.wa3.data(), s.wa4.data());
    benchmark::DoNotOptimize(x);
  }
  state.counters["nfev"] = double(nfev);
}
BENCHMARK(BM_Lmdif7x180_Reference);

}  // namespace
