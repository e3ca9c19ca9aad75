// The library's own fixed-size decompositions against Eigen's.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>

#include "Math/KRVNumRes.h"

namespace {

// sin(1.7 (3r + c) + 0.3) splits into two products of a row and a column term, so the matrix has
// rank 2 and its smallest singular value is zero up to rounding.
OXM::Math::MatrixF<double, 3, 3> sample3() {
  OXM::Math::MatrixF<double, 3, 3> m;
  for (int i = 0; i < 9; ++i) m[std::size_t(i)] = std::sin(i * 1.7 + 0.3);
  return m;
}

void BM_Svd3(benchmark::State& state) {
  const auto input = sample3();
  for (auto _ : state) {
    // The decomposition gets a modifiable matrix, so each pass hands it a fresh copy. The copy is
    // part of the measured time.
    auto a = input;
    OXM::Math::VectorF<double, 3> w;
    OXM::Math::MatrixF<double, 3, 3> v;
    benchmark::DoNotOptimize(NumRes::svd(a, w, v));
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_Svd3);

void BM_Svd3_Reference(benchmark::State& state) {
  const auto input = sample3();
  const Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>> m(input.data());
  // Reads the row-major data through the map and stores it in Eigen's column order once, outside
  // the loop.
  const Eigen::Matrix3d e = m;
  for (auto _ : state) {
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(e, Eigen::ComputeFullU | Eigen::ComputeFullV);
    benchmark::DoNotOptimize(svd.singularValues());
  }
}
BENCHMARK(BM_Svd3_Reference);

void BM_Inverse6(benchmark::State& state) {
  OXM::Math::MatrixF<double, 6, 6> input;
  // The extra 3 falls on the diagonal (i = 0, 7, ..., 35) and keeps the matrix invertible.
  for (int i = 0; i < 36; ++i) input[std::size_t(i)] = std::sin(i * 0.9) + (i % 7 == 0 ? 3 : 0);
  for (auto _ : state) {
    auto a = input;
    OXM::Math::MatrixF<double, 6, 6> y;
    benchmark::DoNotOptimize(NumRes::inv(a, y));
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_Inverse6);

void BM_Inverse6_Reference(benchmark::State& state) {
  Eigen::Matrix<double, 6, 6> input;
  for (int i = 0; i < 36; ++i) input(i / 6, i % 6) = std::sin(i * 0.9) + (i % 7 == 0 ? 3 : 0);
  for (auto _ : state) {
    Eigen::Matrix<double, 6, 6> y = input.partialPivLu().inverse();
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_Inverse6_Reference);

void BM_Cholesky3(benchmark::State& state) {
  // Positive definite with a whole-number factor: the rows of L are (2), (6, 1) and (-8, 5, 3).
  // The last diagonal entry, for instance, is 64 + 25 + 9 = 98.
  const OXM::Math::MatrixF<double, 3, 3> input(4, 12, -16, 12, 37, -43, -16, -43, 98);
  for (auto _ : state) {
    auto a = input;
    benchmark::DoNotOptimize(NumRes::choldc(a));
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_Cholesky3);

void BM_Cholesky3_Reference(benchmark::State& state) {
  Eigen::Matrix3d input;
  input << 4, 12, -16, 12, 37, -43, -16, -43, 98;
  for (auto _ : state) {
    // The constructor already factorises; matrixLLT returns the stored result without unpacking a
    // triangle.
    Eigen::LLT<Eigen::Matrix3d> llt(input);
    benchmark::DoNotOptimize(llt.matrixLLT());
  }
}
BENCHMARK(BM_Cholesky3_Reference);

void BM_Jacobi3(benchmark::State& state) {
  // Symmetric, as the Jacobi eigenvalue method requires.
  const OXM::Math::MatrixF<double, 3, 3> input(4, 1, 2, 1, 3, 0.5, 2, 0.5, 5);
  for (auto _ : state) {
    OXM::Math::MatrixF<double, 3, 3> v;
    double d[3];
    benchmark::DoNotOptimize(NumRes::jacobi(input, v, d));
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_Jacobi3);

void BM_Jacobi3_Reference(benchmark::State& state) {
  Eigen::Matrix3d input;
  input << 4, 1, 2, 1, 3, 0.5, 2, 0.5, 5;
  for (auto _ : state) {
    // By default the solver computes eigenvectors too, which matches the matrix v filled above.
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(input);
    benchmark::DoNotOptimize(solver.eigenvalues());
  }
}
BENCHMARK(BM_Jacobi3_Reference);

}  // namespace
