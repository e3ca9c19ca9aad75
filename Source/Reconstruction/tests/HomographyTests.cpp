/*
 * Checks the linear homography solution and its helpers on small cases worked out by hand and on
 * random point sets with a known true matrix. A homography is defined only up to scale, so the
 * tests either rely on the solver's unit determinant or divide by the last element before
 * comparing. OpenCV's findHomography serves as the reference, on identical points kept in a second
 * layout, and the noisy sets are judged by transfer error instead of matrix elements.
 */
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Reconstruction/KRVEpipolarGeometryAlgorithmsPlanar.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {
using KRV::Testing::LogCapture;
using Points = DataContainer<HomgPoint2T<double>>;

// Source and target points are paired by index, so tests derive the target from this same corner
// order.
Points square() {
  Points points;
  for (const auto& p : {HomgPoint2T<double>(0, 0), HomgPoint2T<double>(1, 0), HomgPoint2T<double>(1, 1),
                        HomgPoint2T<double>(0, 1)})
    points.push_back(p);
  return points;
}

struct PointSet {
  Points src, dst;
  std::vector<cv::Point2d> cvSrc, cvDst;
};

PointSet randomSet(const cv::Matx33d& H, int count, double noise, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 640);
  // A normal distribution needs a positive deviation, so a noise of 0 passes 1 here and the draw
  // below is skipped.
  std::normal_distribution<double> n(0, noise > 0 ? noise : 1);
  PointSet s;
  for (int i = 0; i < count; ++i) {
    const double x = u(rng), y = u(rng);
    const cv::Vec3d q = H * cv::Vec3d(x, y, 1);
    double mx = q[0] / q[2], my = q[1] / q[2];
    if (noise > 0) mx += n(rng), my += n(rng);
    s.src.push_back(HomgPoint2T<double>(x, y));
    s.dst.push_back(HomgPoint2T<double>(mx, my));
    s.cvSrc.emplace_back(x, y);
    s.cvDst.emplace_back(mx, my);
  }
  return s;
}

// Measured one way, in the target image. Dividing by q[2] cancels the scale of H, so matrices
// normalised differently can be compared. The set must not be empty.
double meanTransferError(const OXM::Math::MatrixF<double, 3, 3>& H, const PointSet& s) {
  double sum = 0;
  for (std::size_t i = 0; i < s.src.size(); ++i) {
    const auto q = H * s.src[i].vector();
    sum += std::hypot(q[0] / q[2] - s.dst[i].x(), q[1] / q[2] - s.dst[i].y());
  }
  return sum / double(s.src.size());
}

// Expects a 3 x 3 matrix of doubles and reads it row by row: i = 5 is row 1, column 2.
OXM::Math::MatrixF<double, 3, 3> fromCv(const cv::Mat& m) {
  OXM::Math::MatrixF<double, 3, 3> H;
  for (int i = 0; i < 9; ++i) H[std::size_t(i)] = m.at<double>(i / 3, i % 3);
  return H;
}

// A stand-in for the 2D-3D point correspondences of the tracking layer.
struct Correspondence {
  HomgPoint2T<double> image;
  HomgPoint3T<double> model;
  const HomgPoint2T<double>& get2DPoint() const { return image; }
  const HomgPoint3T<double>& get3DPoint() const { return model; }
  void write(XMLSupport&) const {}
  void read(XMLSupport&) {}
};
}  // namespace

TEST(HomographyTest, TooFewCorrespondences) {
  // Has to exist before the solver is called, or the two error lines would not be caught.
  LogCapture log;
  auto three = square();
  three.elements().pop_back();
  const auto H = EpipolarGeometryAlgorithmsPlanar::HMatrixLinearSolution(three, three);
  EXPECT_EQ(H, (OXM::Math::MatrixF<double, 3, 3>::identity()));
  // An ASSERT, because the checks below index both lines.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0],
            "ERROR: EpipolarGeometryAlgorithmsPlanar: HMatrixLinearSolution: not enough 2D to 2D point correspondences "
            "(given: 3, needed: 4)\n");
  EXPECT_EQ(log.lines[1], "ERROR: EpipolarGeometryAlgorithmsPlanar: Return standard matrix\n");
}

TEST(HomographyTest, UnitDeterminantWithSignVote) {
  auto dst = square();
  for (auto& p : dst) p.x() += 2, p.y() += 3;
  const auto H = EpipolarGeometryAlgorithmsPlanar::HMatrixLinearSolution(square(), dst);
  // A pure shift already has determinant 1, so the result can be compared without rescaling.
  const double expected[9] = {1, 0, 2, 0, 1, 3, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(H[std::size_t(i)], expected[i], 1e-12);
  auto scaled = square();
  for (auto& p : scaled) p.x() *= 2, p.y() *= 2;
  const auto D = EpipolarGeometryAlgorithmsPlanar::HMatrixLinearSolution(square(), scaled);
  // Doubling x and y gives diag(2, 2, 1) with determinant 4. Divided by the cube root of 4, about
  // 1.5874, the entries become 1.26, 1.26 and 0.63.
  EXPECT_NEAR(D(0, 0), 1.2599210498948732, 1e-12);
  EXPECT_NEAR(D(1, 1), 1.2599210498948732, 1e-12);
  EXPECT_NEAR(D(2, 2), 0.6299605249474366, 1e-12);
  EXPECT_NEAR(D(0, 1), 0, 1e-12);
}

TEST(HomographyTest, AgreesWithOpenCV) {
  const cv::Matx33d truth(0.9, 0.05, 12, -0.03, 1.1, 5, 2e-4, -1e-4, 1);
  const PointSet exact = randomSet(truth, 50, 0, 3);
  const auto H = EpipolarGeometryAlgorithmsPlanar::HMatrixLinearSolution(exact.src, exact.dst);
  const auto reference = fromCv(cv::findHomography(exact.cvSrc, exact.cvDst, 0));
  for (int i = 0; i < 9; ++i) {
    // Dividing by H[8] brings the result to the scale of the reference and of truth, whose last
    // element is 1. The tolerance grows with the element: against truth it is 1.3e-7 for the 12
    // but about 1e-8 for 2e-4.
    EXPECT_NEAR(H[std::size_t(i)] / H[8], reference[std::size_t(i)], 1e-5 * (1 + std::fabs(reference[std::size_t(i)])));
    EXPECT_NEAR(H[std::size_t(i)] / H[8], truth.val[i], 1e-8 * (1 + std::fabs(truth.val[i])));
  }
  // Noisy sets: the unconditioned algebraic DLT stays within 30 % of the
  // transfer error of OpenCV's conditioned DLT with its geometric refinement.
  for (unsigned seed : {4u, 5u, 6u, 7u, 8u}) {
    const PointSet noisy = randomSet(truth, 50, 1.0, seed);
    const double ours = meanTransferError(EpipolarGeometryAlgorithmsPlanar::HMatrixLinearSolution(noisy.src, noisy.dst), noisy);
    const double theirs = meanTransferError(fromCv(cv::findHomography(noisy.cvSrc, noisy.cvDst, 0)), noisy);
    EXPECT_LT(ours, theirs * 1.3) << seed;
  }
}

TEST(HomographyTest, Helpers) {
  std::vector<HomgPoint2T<double>> pts = {HomgPoint2T<double>(0, 0), HomgPoint2T<double>(2, 0)};
  // Changes pts in place: the centroid (1, 0) moves to the origin and the offsets of -1 and 1
  // shrink to about -0.707 and 0.707.
  const auto T = computeNormalizationTransform(pts);
  EXPECT_NEAR(T(0, 0), std::sqrt(0.5), 1e-7);
  EXPECT_NEAR(pts[0].x(), -std::sqrt(0.5), 1e-7);
  EXPECT_NEAR(pts[1].x(), std::sqrt(0.5), 1e-7);
  std::vector<HomgPoint2T<double>> none;
  EXPECT_EQ(computeNormalizationTransform(none), (OXM::Math::MatrixF<double, 3, 3>()));

  // The zero last row sends the point to infinity: x = 2 + 1 = 3 stays undivided and w stays 0.
  // With G below w is 2, so x becomes 1 / 2 and w becomes 1.
  const DynamicMatrix H(3, 3, {2, 0, 1, 0, 2, 1, 0, 0, 0});
  const double p[3] = {1, 1, 1};
  HomgPoint2T<double> out;
  applyHomography(H, p, out);
  EXPECT_EQ(out.x(), 3);
  EXPECT_EQ(out.w(), 0);
  const DynamicMatrix G(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 2});
  applyHomography(G, p, out);
  EXPECT_EQ(out.x(), 0.5);
  EXPECT_EQ(out.w(), 1);

  double lo = 0, hi = 0;
  const DataContainer<Correspondence> empty;
  // Without correspondences the minimum is DBL_MAX and the maximum -1, so lo > hi marks an empty
  // result.
  EXPECT_EQ(computeHomographyTransferError(G, empty, &lo, &hi), DBL_MAX);
  EXPECT_EQ(lo, DBL_MAX);
  EXPECT_EQ(hi, -1.0);
  DataContainer<Correspondence> two;
  // G maps (1, 1, 1) to (0.5, 0.5), so the two errors are 0 and 1 and their mean is 0.5.
  two.push_back({HomgPoint2T<double>(0.5, 0.5), HomgPoint3T<double>(1, 1, 1)});
  two.push_back({HomgPoint2T<double>(1.5, 0.5), HomgPoint3T<double>(1, 1, 1)});
  EXPECT_DOUBLE_EQ(computeHomographyTransferError(G, two, &lo, &hi), 0.5);
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1.0);
}
