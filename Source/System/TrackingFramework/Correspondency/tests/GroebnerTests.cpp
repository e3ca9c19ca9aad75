// The scaled-rotation Groebner solver on planted solutions and the random
// sampling estimator for partial point constraints.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <complex>
#include <random>

#include "TrackingFramework/Correspondency/KRVScaledRotationGroebner.h"
#include "TrackingFramework/Correspondency/KRVTransformationOfPointCorrespondences.h"

using namespace KRV;
using T = TransformationOfPointCorrespondences;

namespace {

// Six row-major 3x3 matrices and five coefficients, chosen so that c[0] n[0] + ... + c[4] n[4] +
// n[5] is a scaled rotation.
struct Planted {
  double n[6][9];
  double c[5];
};

// The seed fixes the random draws, so two calls with the same seed and different factors describe
// the same planted coefficients.
Planted plantedFamily(unsigned seed, double factor = 1.0) {
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Planted p;
  for (int k = 0; k < 5; ++k)
    for (double& v : p.n[k]) v = u(engine);
  for (double& c : p.c) c = u(engine);
  const Eigen::Matrix3d s =
      1.7 * Eigen::AngleAxisd(0.9, Eigen::Vector3d(1, 2, -1).normalized()).toRotationMatrix();
  // The first five matrices are random, and the sixth is whatever remains of the scaled rotation
  // after subtracting their weighted sum. Entry e belongs to row e / 3 and column e % 3, so e = 5
  // is row 1, column 2.
  for (int e = 0; e < 9; ++e) {
    double v = s(e / 3, e % 3);
    for (int k = 0; k < 5; ++k) v -= p.c[k] * p.n[k][e];
    p.n[5][e] = v;
  }
  // A common factor turns the combination into a multiple of the same rotation, so the
  // coefficients stay valid and are not scaled.
  for (auto& matrix : p.n)
    for (double& v : matrix) v *= factor;
  return p;
}

// Index of the output column nearest to c, and its distance.
std::pair<int, double> nearest(const std::complex<double>* out, const double* c) {
  int best = -1;
  double distance = 1e300;
  for (int s = 0; s < 8; ++s) {
    double d = 0;
    // std::norm is the squared magnitude, so an imaginary part adds to the distance and a complex
    // solution cannot pass for the real planted one. The sixth entry of each column is left out.
    for (int k = 0; k < 5; ++k) d += std::norm(out[6 * s + k] - c[k]);
    // A distance of NaN fails this comparison. If all eight columns were NaN, the index would stay
    // -1 and the distance would be huge, which fails the tests' limits.
    if (d < distance) {
      distance = d;
      best = s;
    }
  }
  return {best, std::sqrt(distance)};
}

}  // namespace

TEST(ScaledRotationGroebner, FindsThePlantedSolution) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const Planted p = plantedFamily(seed);
    // Room for eight solutions of six entries, stored one after the other, so solution 2 starts at
    // index 12.
    std::complex<double> out[48];
    solveScaledRotation_Groebner(out, p.n[0], p.n[1], p.n[2], p.n[3], p.n[4], p.n[5]);
    const auto [index, distance] = nearest(out, p.c);
    EXPECT_LT(distance, 1e-8);
    // The sixth entry is the fixed coefficient of the last matrix and must be exactly one.
    for (int s = 0; s < 8; ++s) EXPECT_EQ(out[6 * s + 5], std::complex<double>(1.0, 0.0));

    // Scaling every input leaves the solutions as they were.
    const Planted scaled = plantedFamily(seed, 1000.0);
    std::complex<double> outScaled[48];
    solveScaledRotation_Groebner(outScaled, scaled.n[0], scaled.n[1], scaled.n[2], scaled.n[3], scaled.n[4], scaled.n[5]);
    EXPECT_LT(nearest(outScaled, p.c).second, 1e-8);
  }
}

TEST(ScaledRotationGroebner, ScaledRotationN6GivesTheZeroSolution) {
  Planted p = plantedFamily(4);
  const Eigen::Matrix3d s = 0.5 * Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitY()).toRotationMatrix();
  // The last matrix is itself a scaled rotation now, so all-zero coefficients solve the system.
  // The coefficients in p.c no longer belong to this family and are not used.
  for (int e = 0; e < 9; ++e) p.n[5][e] = s(e / 3, e % 3);
  std::complex<double> out[48];
  solveScaledRotation_Groebner(out, p.n[0], p.n[1], p.n[2], p.n[3], p.n[4], p.n[5]);
  const double zero[5] = {0, 0, 0, 0, 0};
  EXPECT_LT(nearest(out, zero).second, 1e-8);
}

namespace {

// Keeps the true rotation, translation and scale beside the input, so that a result can be
// compared with them.
struct Scene {
  T::Points points;
  std::vector<PartialPointConstraint> constraints;
  Eigen::Matrix3d r;
  Eigen::Vector3d t;
  double s;
};

// Targets of s R p + t with the given flags per point.
Scene scene(const std::vector<std::array<bool, 3>>& flags) {
  Scene sc;
  sc.r = Eigen::AngleAxisd(0.6, Eigen::Vector3d(0.2, 1, 0.4).normalized()).toRotationMatrix();
  sc.t = Eigen::Vector3d(0.4, -0.3, 1.2);
  sc.s = 1.6;
  std::mt19937 engine(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const auto& f : flags) {
    const Eigen::Vector3d p(u(engine), u(engine), u(engine));
    const Eigen::Vector3d q = sc.s * sc.r * p + sc.t;
    sc.points.emplace_back(p.x(), p.y(), p.z(), 1.0);
    // All three target coordinates are stored even where a flag is off; the flags tell the
    // estimator which of them constrain the point.
    sc.constraints.push_back({q.x(), q.y(), q.z(), f[0], f[1], f[2]});
  }
  return sc;
}

void expectSimilarity(const Scene& sc, const T::Matrix3& r, const T::Vector3& t, double s) {
  EXPECT_NEAR(s, sc.s, 1e-6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(t[i], sc.t[i], 1e-6);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(r(i, j), sc.r(i, j), 1e-6);
  }
}

}  // namespace

// Three full points give nine constraints, two more than the seven unknowns of a similarity.
TEST(PartialGroebner, ExactSimilarityFromFullPoints) {
  const Scene sc = scene({{true, true, true}, {true, true, true}, {true, true, true}});
  T::Matrix3 r;
  T::Vector3 t;
  double s = 0, error = -1;
  ASSERT_TRUE(T::calculateTransformation_partial_Groebner(sc.points, sc.constraints, r, t, s, error, false));
  expectSimilarity(sc, r, t, s);
  EXPECT_LT(error, 1e-8);
}

// Three flags fix a point, two leave it on a line and one leaves it on a plane. The flags here add
// up to 12 constraints.
TEST(PartialGroebner, LinesAndPlanesMixed) {
  const Scene sc = scene({{true, true, true}, {true, true, false}, {false, true, true}, {true, false, false},
                          {false, true, false}, {false, false, true}, {true, false, true}});
  T::Matrix3 r;
  T::Vector3 t;
  double s = 0, error = -1;
  ASSERT_TRUE(T::calculateTransformation_partial_Groebner(sc.points, sc.constraints, r, t, s, error, false));
  expectSimilarity(sc, r, t, s);
  EXPECT_LT(error, 1e-8);
}

// Seven points with one flag each give exactly seven constraints for seven unknowns, so none is
// left over to tell several candidates apart.
TEST(PartialGroebner, MinimalConstraintsWarnAndTakeTheFirstCandidate) {
  const Scene sc = scene({{true, false, false}, {false, true, false}, {false, false, true}, {true, false, false},
                          {false, true, false}, {false, false, true}, {true, false, false}});
  T::Matrix3 r;
  T::Vector3 t;
  double s = 0, error = -1;
  testing::internal::CaptureStdout();
  const bool found = T::calculateTransformation_partial_Groebner(sc.points, sc.constraints, r, t, s, error, true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: minimal number of constraints given: #eff. Constr. = 7, solutions may be ambiguous\n"),
            std::string::npos);
  // Searching backwards from position 0 with a result of 0 means that the output begins with this
  // line.
  EXPECT_EQ(out.rfind("vvvv -- calculateTransformation_partial_Groebner(): debug output start -- vvvv\n", 0), 0u);
  // Either outcome is accepted here. Only when a solution is reported must its error be exactly
  // zero and the message be present.
  if (found) {
    EXPECT_EQ(error, 0.0);
    EXPECT_NE(out.find("Solution found, iter="), std::string::npos);
  }
}

// The flags add up to 3 + 2 + 1 = 6, one short of the minimum. The odd starting values of 7 and 9
// would reveal any write to the outputs.
TEST(PartialGroebner, TooFewConstraintsWriteNothingAndDebugIsSilentWithoutTheFlag) {
  const Scene sc = scene({{true, true, true}, {true, true, false}, {true, false, false}});
  T::Matrix3 r = T::Matrix3::identity();
  r(0, 1) = 7;
  T::Vector3 t(9, 9, 9);
  double s = 9, error = 9;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(T::calculateTransformation_partial_Groebner(sc.points, sc.constraints, r, t, s, error, false));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(s, 9.0);
  EXPECT_EQ(error, 9.0);
  EXPECT_EQ(r(0, 1), 7.0);
  EXPECT_EQ(t, T::Vector3(9, 9, 9));
}

// Unlike the case with too few constraints, this failure does write the outputs: identity, zero
// translation, zero scale and the largest double as error.
TEST(PartialGroebner, NoAcceptedCandidateGivesIdentityAndLargestError) {
  // Every target at one place with no flag: all-zero rows, every sample singular.
  T::Points points(8, HomgPoint3d(1, 2, 3));
  std::vector<PartialPointConstraint> constraints(8);
  T::Matrix3 r;
  T::Vector3 t(9, 9, 9);
  double s = 9, error = 0;
  EXPECT_FALSE(T::calculateTransformation_partial_Groebner(points, constraints, r, t, s, error, false));
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(error, std::numeric_limits<double>::max());
  EXPECT_EQ(r, T::Matrix3::identity());
  EXPECT_EQ(t, T::Vector3(0, 0, 0));
}
