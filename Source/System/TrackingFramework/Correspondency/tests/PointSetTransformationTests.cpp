// Point-set and pose-set transformation estimators on planted transforms,
// each in the form of its own model, and the linear least-squares solve.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <sstream>

#include "Base/KRVException.h"
#include "Math/KRVRotationFunctions.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Correspondency/KRVLinearLeastSquares.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

using namespace KRV;
using T = TransformationOfPointCorrespondences;
using Matrix3 = T::Matrix3;
using Vector3 = T::Vector3;
using KRV::Testing::CapturedLog;

namespace {

// Holds the parts only. Whether the translation is scaled too is decided in apply(), because the
// estimators under test use different models.
struct Similarity {
  Eigen::Matrix3d r;
  Eigen::Vector3d t;
  double s;
};

// The turn is about a slanted axis, so a transposed rotation or mixed-up axes can't pass
// unnoticed.
Similarity plantedSimilarity(double s = 1.7) {
  Similarity sim;
  sim.r = Eigen::AngleAxisd(0.7, Eigen::Vector3d(0.3, -0.5, 0.8).normalized()).toRotationMatrix();
  sim.t = Eigen::Vector3d(0.5, -1.5, 2.0);
  sim.s = s;
  return sim;
}

// The fixed seed gives the same points on each call with the same arguments, so tests using the
// defaults share one point set.
T::Points somePoints(int n = 12, unsigned seed = 3) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  T::Points points;
  for (int i = 0; i < n; ++i) points.emplace_back(u(engine), u(engine), u(engine), 1.0);
  return points;
}

// Two models: s * (R x + t) with scaleOutside, s * R x + t without. For s = 2, R = identity and x
// = t = (1, 0, 0) the first gives 4 in x, the second 3. The input's w is not looked at, and the
// results have w = 1.
T::Points apply(const T::Points& points, const Similarity& sim, bool scaleOutside) {
  T::Points out;
  for (const HomgPoint3d& p : points) {
    const Eigen::Vector3d x(p.x(), p.y(), p.z());
    // Both arms are turned into Vector3d because the two Eigen expressions have different types,
    // which the conditional operator can't combine.
    const Eigen::Vector3d y = scaleOutside ? Eigen::Vector3d(sim.s * (sim.r * x + sim.t)) : Eigen::Vector3d(sim.s * sim.r * x + sim.t);
    out.emplace_back(y.x(), y.y(), y.z(), 1.0);
  }
  return out;
}

void expectRotation(const Matrix3& r, const Eigen::Matrix3d& expected, double tol = 1e-9) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r(i, j), expected(i, j), tol) << i << "," << j;
}

void expectVector(const Vector3& v, const Eigen::Vector3d& expected, double tol = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], expected[i], tol) << i;
}

// Copied by row and column index, so the result doesn't depend on how either matrix type orders
// its storage.
Eigen::Matrix3d toEigen(const Matrix3& m) {
  Eigen::Matrix3d e;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e(i, j) = m(i, j);
  return e;
}

Matrix3 fromEigen(const Eigen::Matrix3d& e) {
  Matrix3 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = e(i, j);
  return m;
}

}  // namespace

TEST(PointSetTransformation, SvdRecoversARigidMotion) {
  // With scale 1 the two models of apply() are the same rigid motion, so the flag passed below
  // makes no difference.
  const Similarity sim = plantedSimilarity(1.0);
  const T::Points first = somePoints();
  const T::Points second = apply(first, sim, false);
  Matrix3 r;
  Vector3 t;
  T::calculateTransformation_SVD(first, second, r, t);
  expectRotation(r, sim.r);
  expectVector(t, sim.t);
  // w is ignored: the stored coordinates count.
  T::Points doubledW = first;
  for (HomgPoint3d& p : doubledW) p.w() = 2.0;
  Matrix3 r2;
  Vector3 t2;
  T::calculateTransformation_SVD(doubledW, second, r2, t2);
  expectRotation(r2, sim.r);
}

TEST(PointSetTransformation, SvdScaleRecoversTheInverseForm) {
  // This estimator has the scale outside the bracket and maps the second set onto the first. The
  // points are therefore generated for second, and first is derived from them, the reverse of the
  // neighbouring tests.
  const Similarity sim = plantedSimilarity(2.5);
  const T::Points second = somePoints();
  const T::Points first = apply(second, sim, true);  // first = s (R second + t)
  Matrix3 r;
  Vector3 t;
  double s = 0;
  T::calculateTransformation_SVD_Scale(first, second, r, t, s);
  EXPECT_NEAR(s, 2.5, 1e-9);
  expectRotation(r, sim.r);
  expectVector(t, sim.t);
}

TEST(PointSetTransformation, UmeyamaRecoversASimilarityAndHandlesReflections) {
  const Similarity sim = plantedSimilarity(0.8);
  const T::Points first = somePoints();
  // Here the mapping runs from first to second as s * R x + t, with the translation unscaled.
  const T::Points second = apply(first, sim, false);
  Matrix3 r;
  Vector3 t;
  double s = 0;
  T::calculateTransformation_SVD_Umeyama(first, second, r, t, s);
  EXPECT_NEAR(s, 0.8, 1e-9);
  expectRotation(r, sim.r);
  expectVector(t, sim.t);

  // A mirrored set: the proper rotation, d = -1, scale from s1 + s2 - s3,
  // the same as Eigen's umeyama.
  T::Points mirrored = second;
  // Negating z turns the exact relation into a reflection, with determinant -1, which no rotation
  // can reproduce. The estimator has to return the best proper rotation instead, so the planted
  // values no longer serve as reference.
  for (HomgPoint3d& p : mirrored) p.z() = -p.z();
  T::calculateTransformation_SVD_Umeyama(first, mirrored, r, t, s);
  EXPECT_NEAR(toEigen(r).determinant(), 1.0, 1e-12);
  Eigen::Matrix3Xd src(3, first.size()), dst(3, first.size());
  for (std::size_t k = 0; k < first.size(); ++k) {
    src.col(k) << first[k].x(), first[k].y(), first[k].z();
    dst.col(k) << mirrored[k].x(), mirrored[k].y(), mirrored[k].z();
  }
  // Eigen returns a 4x4 matrix whose upper left block is s * R. The columns of R have length 1, so
  // the length of the first column is the scale, and dividing the block by it leaves the rotation.
  const Eigen::Matrix4d reference = Eigen::umeyama(src, dst, true);
  const double referenceScale = reference.block<3, 1>(0, 0).norm();
  EXPECT_NEAR(s, referenceScale, 1e-9);
  expectRotation(r, reference.block<3, 3>(0, 0) / referenceScale, 1e-9);
}

TEST(PointSetTransformation, BadSizesWriteNothing) {
  CapturedLog log;
  const T::Points three = somePoints(3);
  const T::Points two = somePoints(2);
  // The outputs are filled with recognisable values first, since a rejected call must leave r, t
  // and s exactly as the caller passed them.
  Matrix3 r = Matrix3::identity();
  Vector3 t(9, 9, 9);
  double s = 9;
  T::calculateTransformation_SVD_Umeyama(three, two, r, t, s);
  // The sizes agree here, but empty sets are refused as well.
  T::calculateTransformation_SVD_Umeyama({}, {}, r, t, s);
  T::calculateTransformation_SVD_Scale(three, two, r, t, s);
  T::calculateTransformation_SVD({}, three, r, t);
  EXPECT_EQ(s, 9.0);
  EXPECT_EQ(t, Vector3(9, 9, 9));
  EXPECT_EQ(r, Matrix3::identity());
  EXPECT_NE(log.lines.find("TransformationOfPointCorrespondences::calculateTransformation_SVD_Umeyama(): Error with "
                           "container sizes!"),
            std::string::npos);
  EXPECT_NE(log.lines.find("calculateTransformation_SVD_Scale(): Error with container sizes!"), std::string::npos);
  // The error function has no output to leave alone, so it reports bad sizes by returning NaN,
  // while the correlation matrix throws. Callers have to handle three ways of failing: a log line,
  // NaN and an exception.
  EXPECT_TRUE(std::isnan(T::calculateTransformationError(three, two, r, t, 1.0, false)));
  EXPECT_TRUE(std::isnan(T::calculateTransformationError({}, {}, r, t, 1.0, false)));
  Matrix3 h;
  EXPECT_THROW(T::computeCorrelationMatrix(three, two, h), std::out_of_range);
}

TEST(PointSetTransformation, PartialLinearWithEveryCoordinateKnown) {
  const Similarity sim = plantedSimilarity(1.3);
  // Four points with three known coordinates give 12 linear equations, as many as there are
  // entries in s * R and t together (9 + 3). The points must not lie in one plane, or these
  // equations would not determine the result.
  const T::Points points = {HomgPoint3d(0, 0, 0), HomgPoint3d(1, 0, 0), HomgPoint3d(0, 1, 0), HomgPoint3d(0, 0, 1)};
  const T::Points targets = apply(points, sim, false);
  std::vector<PartialPointConstraint> constraints;
  for (const HomgPoint3d& p : targets) constraints.push_back({p.x(), p.y(), p.z(), true, true, true});
  Matrix3 r;
  Vector3 t;
  double s = 0;
  T::calculateTransformation_partial_Linear(points, constraints, r, t, s);
  EXPECT_NEAR(s, 1.3, 1e-9);
  expectRotation(r, sim.r);
  expectVector(t, sim.t);
}

TEST(PointSetTransformation, ErrorReportUsesEuclideanSources) {
  const Similarity sim = plantedSimilarity(1.0);
  // (2, 4, 6) with w = 2 is the point (1, 2, 3), so the sources must be divided by w before they
  // are transformed.
  T::Points sources = {HomgPoint3d(1, 2, 3), HomgPoint3d(2, 4, 6, 2)};  // the same point twice
  T::Points targets = apply({HomgPoint3d(1, 2, 3), HomgPoint3d(1, 2, 3)}, sim, false);
  // The second target is moved by (3, 4, 0), a distance of 5, while the first still fits exactly.
  // The mean is (0 + 5) / 2 = 2.5.
  targets[1].x() += 3.0;
  targets[1].y() += 4.0;
  // The report goes to standard output and not to the log, hence this capture in place of
  // CapturedLog.
  testing::internal::CaptureStdout();
  const float mean = T::calculateTransformationError(targets, sources, fromEigen(sim.r),
                                                     Vector3(sim.t.x(), sim.t.y(), sim.t.z()), 1.0, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NEAR(mean, 2.5f, 1e-6f);
  EXPECT_NE(out.find("TransformationOfPointCorrespondences: EuclidDist after transf.: 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("TransformationOfPointCorrespondences: Avg EuclidDist after transf.: 2.5\n"), std::string::npos);
}

TEST(PointSetTransformation, QuatLogsNotImplemented) {
  CapturedLog log;
  T::calculateTransformation_Quat();
  EXPECT_NE(log.lines.find("TransformationOfPointCorrespondences::calculateTransformation_Quat: Not implemented yet!\n"),
            std::string::npos);
}

TEST(PointSetTransformation, NllsRefinementsReturnToThePlantedValues) {
  const Similarity sim = plantedSimilarity(1.4);
  const T::Points first = somePoints();
  struct Case {
    bool scaledRigid;
    bool halvedW;
  };
  // The cases cover the plain model with w = 1, the plain model with targets at w = 2, and the
  // model with the scale outside.
  for (const Case& c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.scaledRigid);
    T::Points a = first;
    T::Points b = apply(first, sim, c.scaledRigid);
    // Doubling x, y and z along with w = 2 describes the same points, so the refinement reaches
    // the planted values only if it divides by w.
    if (c.halvedW)
      for (HomgPoint3d& p : b) p = HomgPoint3d(2 * p.x(), 2 * p.y(), 2 * p.z(), 2.0);
    // The refinement needs a start value near the solution. This one is off by 0.05 rad, by 0.1 in
    // two translation components and by 5 percent in scale. The result comes from an iteration, so
    // the tolerances are wider than for the closed-form estimators.
    const Eigen::Matrix3d start = Eigen::AngleAxisd(0.05, Eigen::Vector3d::UnitX()).toRotationMatrix() * sim.r;
    Matrix3 r = fromEigen(start);
    Vector3 t(sim.t.x() + 0.1, sim.t.y() - 0.1, sim.t.z());
    double s = sim.s * 1.05;
    // The argument order differs: the scaled form takes the targets first and the sources second,
    // the plain form the other way round. Swapping them would ask for the inverse motion.
    if (c.scaledRigid)
      T::calculateTransformation_NLLS_Scale(b, a, r, t, s);
    else
      T::calculateTransformation_NLLS(a, b, r, t, s);
    EXPECT_NEAR(s, sim.s, 1e-4);
    expectRotation(r, sim.r, 1e-4);
    expectVector(t, sim.t, 1e-3);
  }
}

TEST(PointSetTransformation, Helpers) {
  const double r[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  const double t[3] = {1, 2, 3};
  std::vector<double> p = {1, 0, 0};
  // The matrix is stored row by row and turns (1, 0, 0) into (0, 1, 0). Scaled by 2 and moved by
  // (1, 2, 3), that gives (1, 4, 3), written back into p.
  T::transformPoint(p, r, t, 2.0);
  EXPECT_EQ(p, (std::vector<double>{1, 4, 3}));
  double mOut[9], vOut[3];
  T::copyTransposed(mOut, vOut, r, t);
  // Entry 1 of the output is entry 3 of r, which is 1; an untransposed copy would give -1.
  EXPECT_EQ(mOut[1], 1.0);
  EXPECT_EQ(vOut[2], 3.0);
  double c[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3};
  // Computes s² * R C R^T in place. The quarter turn swaps the x and y variances, so (1, 2, 3)
  // becomes (2, 1, 3), and the factor 4 makes it (8, 4, 12).
  T::transformCovariance(c, r, 2.0);
  EXPECT_DOUBLE_EQ(c[0], 8.0);
  EXPECT_DOUBLE_EQ(c[4], 4.0);
  EXPECT_DOUBLE_EQ(c[8], 12.0);
  // concatenateInverse: (R, s t) after the inverse of (R2, t2).
  double rr[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  double tt[3] = {1, 0, 0};
  // rr and tt are both input and output. The rotations are equal and cancel to the identity, which
  // leaves 2 * (1, 0, 0) - (1, 2, 3) = (1, -2, -3).
  T::concatenateInverse(rr, tt, r, t, 2.0);
  const Eigen::Matrix3d identity = Eigen::Matrix3d::Identity();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(rr[i], identity.data()[i], 1e-15);
  EXPECT_DOUBLE_EQ(tt[0], 2.0 - 1.0);
  EXPECT_DOUBLE_EQ(tt[1], -2.0);
  EXPECT_DOUBLE_EQ(tt[2], -3.0);
}

TEST(LinearLeastSquares, MatchesTheMinimumNormSolution) {
  struct Case {
    int rows, cols;
    bool zeroColumn;
  };
  std::mt19937 engine(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Square, tall and wide systems, and one of deficient rank. The wide and the zero-column systems
  // have many equally good solutions, so comparing entries works only because both solvers pick
  // the one of minimum norm.
  for (const Case& c : {Case{6, 6, false}, Case{20, 4, false}, Case{3, 7, false}, Case{10, 5, true}}) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
    DynamicMatrix a(c.rows, c.cols);
    Eigen::MatrixXd e(c.rows, c.cols);
    std::vector<double> b(static_cast<std::size_t>(c.rows));
    Eigen::VectorXd eb(c.rows);
    for (int r = 0; r < c.rows; ++r) {
      // One assignment fills both matrices, so the two solvers get identical numbers.
      for (int k = 0; k < c.cols; ++k) e(r, k) = a(r, k) = (c.zeroColumn && k == 2) ? 0.0 : u(engine);
      eb[r] = b[static_cast<std::size_t>(r)] = u(engine);
    }
    const std::vector<double> x = solveLinearLeastSquares(a, b);
    const Eigen::VectorXd reference = e.completeOrthogonalDecomposition().solve(eb);
    // The solution has one entry per column, also for the wide system, where there are more
    // unknowns than right-hand side values.
    ASSERT_EQ(x.size(), static_cast<std::size_t>(c.cols));
    for (int k = 0; k < c.cols; ++k) EXPECT_NEAR(x[static_cast<std::size_t>(k)], reference[k], 1e-10);
    if (c.zeroColumn) {
      // The minimum-norm solution leaves an all-zero column's unknown at 0;
      // the LAPACK build decides whether it comes out exactly 0 or as a
      // rounding residue.
      EXPECT_NEAR(x[2], 0.0, 1e-12);
    }
  }
}

TEST(LinearLeastSquares, ColumnsEqualWithinRcondAreOne) {
  DynamicMatrix a(3, 2);
  std::vector<double> b = {2, 4, 6};
  for (int r = 0; r < 3; ++r) {
    a(r, 0) = r + 1.0;
    // In double precision 1.0 + 1e-17 rounds to 1.0, so the columns coincide and the rank is 1.
    // Each pair with x0 + x1 = 2 solves the system; (1, 1) has the smallest norm, whereas a solver
    // treating the columns as independent could return something quite different.
    a(r, 1) = (r + 1.0) * (1.0 + 1e-17);
  }
  const std::vector<double> x = solveLinearLeastSquares(a, b);
  EXPECT_NEAR(x[0], 1.0, 1e-9);
  EXPECT_NEAR(x[1], 1.0, 1e-9);
}

TEST(LinearLeastSquares, PseudoInverseSolvesAsTheLapackSolve) {
  // Tall, square and wide systems, an all-zero column, two columns equal
  // within rcond (rank 1), an all-zero matrix: each right-hand side solved
  // with the pseudo-inverse formed once gives the minimum-norm solution of
  // the LAPACK solve.
  struct Case {
    int rows, cols;
    const char* shape;
  };
  std::mt19937 engine(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Case& c : {Case{99, 3, "random"}, Case{6, 6, "random"}, Case{2, 3, "random"}, Case{10, 3, "zeroColumn"},
                        Case{5, 2, "equalColumns"}, Case{4, 3, "zero"}}) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + " " + c.shape);
    const std::string shape = c.shape;
    DynamicMatrix a(c.rows, c.cols);
    for (int r = 0; r < c.rows; ++r) {
      for (int k = 0; k < c.cols; ++k) {
        // The shape "zero" matches none of these branches, so that case relies on a new
        // DynamicMatrix starting out as all zeros.
        if (shape == "random") a(r, k) = u(engine);
        if (shape == "zeroColumn") a(r, k) = k == 1 ? 0.0 : u(engine);
        if (shape == "equalColumns") a(r, k) = (r + 1.0) * (k == 0 ? 1.0 : 1.0 + 1e-17);
      }
    }
    // Formed once, outside the loop, and then used for three right-hand sides, so solving must not
    // change it.
    const LeastSquaresPseudoInverse pseudoInverse(a);
    ASSERT_EQ(pseudoInverse.rows(), c.rows);
    ASSERT_EQ(pseudoInverse.cols(), c.cols);
    for (int rhs = 0; rhs < 3; ++rhs) {
      std::vector<double> b(static_cast<std::size_t>(c.rows));
      for (double& v : b) v = u(engine);
      const std::vector<double> expected = solveLinearLeastSquares(a, b);
      // Filled with -1 so that an entry solve() failed to write would stand out.
      std::vector<double> x(static_cast<std::size_t>(c.cols), -1.0);
      pseudoInverse.solve(b.data(), x.data());
      for (int k = 0; k < c.cols; ++k) EXPECT_NEAR(x[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)], 1e-12);
      if (shape == "zero") {
        // Compared exactly, without a tolerance: an all-zero matrix has an all-zero
        // pseudo-inverse, and its products are plain zeros.
        for (double v : x) EXPECT_EQ(v, 0.0);
      }
    }
  }
  // No rows or no columns: nothing to solve, nothing read.
  const LeastSquaresPseudoInverse empty(DynamicMatrix(0, 3));
  double x[3] = {7, 7, 7};
  // With 0 rows the right-hand side has no elements, so a null pointer is allowed. The unknowns
  // are still written, as the 7 turning into 0 shows.
  empty.solve(nullptr, x);
  EXPECT_EQ(x[0], 0.0);
}

TEST(PoseSetSimilarity, BothFormulationsOnAnExactSimilarity) {
  const Similarity sim = plantedSimilarity(2.0);
  std::vector<Matrix3> rotations1, rotations2;
  std::vector<Vector3> translations1, translations2;
  for (int i = 0; i < 5; ++i) {
    // Angle and axis both change with i, so the five cameras look in different directions; the
    // first one, with angle 0, is the identity.
    const Eigen::Matrix3d a = Eigen::AngleAxisd(0.3 * i, Eigen::Vector3d(1, i, 0.5).normalized()).toRotationMatrix();
    const Eigen::Vector3d ta(0.2 * i, -0.5, 3.0 + i);
    // x_cam = A x1 + a; x2 = s R x1 + t. In world 2 the camera has B = A R^T
    // and its translation scaled: x_cam' = s x_cam = B x2 + b with b = s a - B t.
    const Eigen::Matrix3d b = a * sim.r.transpose();
    const Eigen::Vector3d tb = sim.s * ta - b * sim.t;
    rotations1.push_back(fromEigen(a));
    rotations2.push_back(fromEigen(b));
    translations1.push_back(Vector3(ta.x(), ta.y(), ta.z()));
    translations2.push_back(Vector3(tb.x(), tb.y(), tb.z()));
  }
  // Both settings of the centres flag must give the same planted transform, because the poses fit
  // it exactly.
  for (bool centres : {false, true}) {
    SCOPED_TRACE(centres);
    Matrix3 r;
    Vector3 t;
    double s = 0;
    T::calculateTransformation_Iterative(rotations1, rotations2, translations1, translations2, r, t, s, centres, false);
    EXPECT_NEAR(s, 2.0, 1e-9);
    expectRotation(r, sim.r);
    expectVector(t, sim.t);
  }
  Matrix3 r;
  Vector3 t;
  double s = 0;
  // The last argument holds the scale at 1, even though the poses were built with 2. The rotation
  // doesn't depend on the scale and is still recovered.
  T::calculateTransformation_Iterative(rotations1, rotations2, translations1, translations2, r, t, s, false, true);
  EXPECT_EQ(s, 1.0);
  expectRotation(r, sim.r);
  // One pair: R = B1^T A1 and M1 t = b1 - a1.
  T::calculateTransformation_Iterative({rotations1[1]}, {rotations2[1]}, {translations1[1]}, {translations2[1]}, r, t, s,
                                       false, false);
  // A single pair also yields scale 1, although the last argument leaves the scale free in this
  // call.
  EXPECT_EQ(s, 1.0);
  expectRotation(r, toEigen(rotations2[1]).transpose() * toEigen(rotations1[1]));
  // With R = B^T A the product A R^T equals B, so m is -B up to rounding and the solution is t =
  // B^T (a - b). This is b = a - B t solved for t, the relation used above with s = 1.
  const Eigen::Matrix3d m = -0.5 * (toEigen(rotations1[1]) * toEigen(r).transpose() + toEigen(rotations2[1]));
  const Eigen::Vector3d rhs(translations2[1][0] - translations1[1][0], translations2[1][1] - translations1[1][1],
                            translations2[1][2] - translations1[1][2]);
  expectVector(t, m.fullPivLu().solve(rhs), 1e-9);
}
