// Fixed-size products, rotation conversions and small LAPACK solves against
// the Eigen code a user would otherwise write.
#include <benchmark/benchmark.h>

#include <Eigen/Cholesky>
#include <Eigen/Geometry>
#include <Eigen/SVD>

#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVMathUtils.h"
#include "Math/KRVMatrixFunctions.h"
#include "Math/KRVRotationFunctions.h"

using namespace KRV;
using OXM::Math::MatrixF;
using OXM::Math::VectorF;

namespace {

// The norm is sqrt(0.09 + 0.04 + 0.49), about 0.787. The Eigen variants below turn about the same
// axis by an angle rounded to 0.79, so both sides do comparable work on slightly different
// numbers. Only times are compared, not results.
const VectorF<double, 3> kRotationVector(0.3, -0.2, 0.7);

// The second factor is the transpose of a rotation, so the product is close to the identity and
// its entries stay of ordinary size.
void BM_Matrix3Product(benchmark::State& state) {
  MatrixF<double, 3, 3> a = rotationMatrixFromRotationVector(kRotationVector), b = a.transpose();
  for (auto _ : state) {
    // Makes the compiler assume that the operand may have changed. Without it the product of two
    // fixed matrices could be moved out of the loop or computed in advance, and the loop would
    // time nothing.
    benchmark::DoNotOptimize(a);
    MatrixF<double, 3, 3> c = a * b;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Matrix3Product);

void BM_Matrix3Product_Reference(benchmark::State& state) {
  // An angle-axis rotation needs a unit axis, hence the normalisation of the vector before it is
  // passed on.
  Eigen::Matrix3d a = Eigen::AngleAxisd(0.79, Eigen::Vector3d(0.3, -0.2, 0.7).normalized()).matrix();
  Eigen::Matrix3d b = a.transpose();
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    // Naming the matrix type forces the evaluation. With auto the variable would hold an
    // unevaluated Eigen product expression.
    Eigen::Matrix3d c = a * b;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_Matrix3Product_Reference);

void BM_TransformPoint(benchmark::State& state) {
  // The transform is built once outside the loop, so the conversion of the rotation vector to a
  // quaternion is not part of the measured time.
  const EuclideanTransform t(VectorF<double, 3>(1, 2, 3), rotationVectorToQuaternion(kRotationVector), true);
  VectorF<double, 3> p(0.1, 0.2, 0.3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    VectorF<double, 3> q = t * p;
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(BM_TransformPoint);

void BM_TransformPoint_Reference(benchmark::State& state) {
  Eigen::Isometry3d t = Eigen::Isometry3d::Identity();
  // The order of rotate and pretranslate leaves the translation at exactly (1, 2, 3): pretranslate
  // adds in the outer frame, after the rotation. A plain translate here would rotate the offset
  // first.
  t.rotate(Eigen::AngleAxisd(0.79, Eigen::Vector3d(0.3, -0.2, 0.7).normalized()));
  t.pretranslate(Eigen::Vector3d(1, 2, 3));
  const Eigen::Quaterniond q(t.rotation());
  Eigen::Vector3d p(0.1, 0.2, 0.3);
  for (auto _ : state) {
    benchmark::DoNotOptimize(p);
    // The same work as ours: quaternion to matrix, then R p + t.
    Eigen::Vector3d r = q.toRotationMatrix() * p + t.translation();
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TransformPoint_Reference);

void BM_RotationVectorToMatrix(benchmark::State& state) {
  // A local copy is needed because the loop hands the vector to the benchmark library as
  // modifiable, which the shared constant does not allow.
  VectorF<double, 3> r = kRotationVector;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r);
    MatrixF<double, 3, 3> R = rotationMatrixFromRotationVector(r);
    benchmark::DoNotOptimize(R);
  }
}
BENCHMARK(BM_RotationVectorToMatrix);

void BM_RotationVectorToMatrix_Reference(benchmark::State& state) {
  Eigen::Vector3d r(0.3, -0.2, 0.7);
  for (auto _ : state) {
    benchmark::DoNotOptimize(r);
    const double angle = r.norm();
    // The rotation vector is split into angle and unit axis by hand, as Eigen has no direct
    // conversion. The division needs a nonzero angle; here it is about 0.787.
    Eigen::Matrix3d R = Eigen::AngleAxisd(angle, r / angle).toRotationMatrix();
    benchmark::DoNotOptimize(R);
  }
}
BENCHMARK(BM_RotationVectorToMatrix_Reference);

void BM_RotationMatrixToQuaternion(benchmark::State& state) {
  MatrixF<double, 3, 3> R = rotationMatrixFromRotationVector(kRotationVector);
  for (auto _ : state) {
    benchmark::DoNotOptimize(R);
    auto q = rotationMatrixToQuaternion(R);
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(BM_RotationMatrixToQuaternion);

void BM_RotationMatrixToQuaternion_Reference(benchmark::State& state) {
  Eigen::Matrix3d R = Eigen::AngleAxisd(0.79, Eigen::Vector3d(0.3, -0.2, 0.7).normalized()).matrix();
  for (auto _ : state) {
    benchmark::DoNotOptimize(R);
    Eigen::Quaterniond q(R);
    // Eigen's conversion from a matrix does not rescale its result, so the normalisation to unit
    // length is written out and timed with it.
    q.normalize();
    benchmark::DoNotOptimize(q);
  }
}
BENCHMARK(BM_RotationMatrixToQuaternion_Reference);

// J^T J has no negative eigenvalue, and adding the identity lifts each one to at least 1. The
// matrix is therefore positive definite, and both the Cholesky and the symmetric indefinite solve
// can finish on it. Being symmetric, it reads the same by rows or by columns.
Eigen::Matrix<double, 6, 6> spdMatrix() {
  Eigen::Matrix<double, 6, 6> j;
  for (int i = 0; i < 36; ++i) j.data()[i] = std::sin(i * 1.3);
  return j.transpose() * j + Eigen::Matrix<double, 6, 6>::Identity();
}

void BM_SolveBunchKaufman6(benchmark::State& state) {
  const Eigen::Matrix<double, 6, 6> a = spdMatrix();
  int pivots[6];
  for (auto _ : state) {
    // The solve replaces the right-hand side with the solution, so it is filled again in each
    // pass. Otherwise the next pass would solve for the previous answer.
    double b[6] = {1, 2, 3, 4, 5, 6};
    // The pointer to const picks the overload that reads the matrix as a view, so the same matrix
    // serves every pass without a copy.
    benchmark::DoNotOptimize(solveBunchKaufman(static_cast<const double*>(a.data()), 6, b, pivots));
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_SolveBunchKaufman6);

void BM_SolveBunchKaufman6_Reference(benchmark::State& state) {
  const Eigen::Matrix<double, 6, 6> a = spdMatrix();
  for (auto _ : state) {
    Eigen::Matrix<double, 6, 1> b;
    b << 1, 2, 3, 4, 5, 6;
    // Factorisation and solve are both inside the loop, as in the benchmark above. Eigen's ldlt
    // pivots on the diagonal and is its nearest counterpart, not the same algorithm.
    Eigen::Matrix<double, 6, 1> x = a.ldlt().solve(b);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_SolveBunchKaufman6_Reference);

void BM_SolveCholesky6(benchmark::State& state) {
  const Eigen::Matrix<double, 6, 6> a = spdMatrix();
  for (auto _ : state) {
    double b[6] = {1, 2, 3, 4, 5, 6};
    benchmark::DoNotOptimize(solveCholesky(static_cast<const double*>(a.data()), 6, b));
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_SolveCholesky6);

void BM_SolveCholesky6_Reference(benchmark::State& state) {
  const Eigen::Matrix<double, 6, 6> a = spdMatrix();
  for (auto _ : state) {
    Eigen::Matrix<double, 6, 1> b;
    b << 1, 2, 3, 4, 5, 6;
    Eigen::Matrix<double, 6, 1> x = a.llt().solve(b);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_SolveCholesky6_Reference);

// cos(0.7 (9r + c)) splits into two products of a row term and a column term, so the matrix has
// rank 2 and a null space of dimension 7.
DynamicMatrix sample9x9() {
  DynamicMatrix m(9, 9);
  for (int i = 0; i < 81; ++i) m.elements[std::size_t(i)] = std::cos(i * 0.7);
  return m;
}

void BM_SolveHomogeneous9(benchmark::State& state) {
  const DynamicMatrix a = sample9x9();
  for (auto _ : state) benchmark::DoNotOptimize(MatrixFunctions::solveHomogeneous(a));
}
BENCHMARK(BM_SolveHomogeneous9);

void BM_SolveHomogeneous9_Reference(benchmark::State& state) {
  const DynamicMatrix a = sample9x9();
  for (auto _ : state) {
    // The elements lie row by row, so the map has to say RowMajor; Eigen's default would read the
    // transpose.
    Eigen::Map<const Eigen::Matrix<double, 9, 9, Eigen::RowMajor>> m(a.data());
    Eigen::JacobiSVD<Eigen::Matrix<double, 9, 9>> svd(m, Eigen::ComputeFullV);
    // Eigen sorts singular values in decreasing order, so the last column of V, index 8, belongs
    // to the smallest one.
    Eigen::Matrix<double, 9, 1> x = svd.matrixV().col(8);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_SolveHomogeneous9_Reference);

void BM_Determinant7(benchmark::State& state) {
  DynamicMatrix a(7, 7);
  for (int i = 0; i < 49; ++i) a.elements[std::size_t(i)] = std::sin(i * 0.9);
  for (auto _ : state) benchmark::DoNotOptimize(MatrixFunctions::det(a));
}
BENCHMARK(BM_Determinant7);

void BM_Determinant7_Reference(benchmark::State& state) {
  Eigen::Matrix<double, 7, 7> a;
  // Row and column are derived from the running index to match the row-major fill above: i = 10
  // goes to row 1, column 3.
  for (int i = 0; i < 49; ++i) a(i / 7, i % 7) = std::sin(i * 0.9);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(a.partialPivLu().determinant());
  }
}
BENCHMARK(BM_Determinant7_Reference);

// The 6x6 inverse of the pose covariance.
MatrixF<double, 6, 6> invertible6() {
  MatrixF<double, 6, 6> m;
  // i % 7 == 0 hits 0, 7, 14, 21, 28 and 35, the diagonal of a 6x6 matrix. Without the added 3 the
  // sine pattern would have rank 2 and no inverse.
  for (int i = 0; i < 36; ++i) m[std::size_t(i)] = std::sin(i * 0.9) + (i % 7 == 0 ? 3 : 0);
  return m;
}

void BM_MatrixInverse6(benchmark::State& state) {
  const MatrixF<double, 6, 6> a = invertible6();
  MatrixF<double, 6, 6> y;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MatrixFunctions::inv(a, y));
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_MatrixInverse6);

void BM_MatrixInverse6_Reference(benchmark::State& state) {
  // The temporary lives until the end of this declaration, long enough for Eigen to copy its 36
  // values.
  const Eigen::Matrix<double, 6, 6, Eigen::RowMajor> a(invertible6().data());
  for (auto _ : state) {
    Eigen::Matrix<double, 6, 6, Eigen::RowMajor> y = a.partialPivLu().inverse();
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(BM_MatrixInverse6_Reference);

}  // namespace
