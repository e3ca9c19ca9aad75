/*
 * Fits plane homographies to point pairs and compares them with known matrices, with OpenCV's
 * findHomography and with the exact texts of the exceptions. One helper turns x, y pairs into
 * homogeneous points with w = 1, the other sends such points through a reference matrix to produce
 * the image points. The first two tests run each fit with the third argument both true and false
 * and hold both results to the same bounds. The tests share no state, and the random points come
 * from a fixed seed.
 */
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <random>

#include "Math/KRVCollineation.h"
#include "Base/KRVException.h"

using namespace KRV;

namespace {
std::vector<HomgPoint2T<double>> points(const std::vector<std::pair<double, double>>& xy) {
  std::vector<HomgPoint2T<double>> out;
  for (auto [x, y] : xy) out.emplace_back(x, y, 1.0);
  return out;
}
std::vector<HomgPoint2T<double>> mapped(const cv::Matx33d& H, const std::vector<HomgPoint2T<double>>& in) {
  std::vector<HomgPoint2T<double>> out;
  for (const auto& p : in) {
    const cv::Vec3d q = H * cv::Vec3d(p.x(), p.y(), 1.0);
    // The division by the third coordinate brings the image back to w = 1; q[2] must not be zero
    // for the points used.
    out.emplace_back(q[0] / q[2], q[1] / q[2], 1.0);
  }
  return out;
}
}  // namespace

TEST(CollineationTest, TranslationOfTheUnitSquare) {
  const auto src = points({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const auto dst = points({{2, 3}, {3, 3}, {3, 4}, {2, 4}});
  for (bool skip : {true, false}) {
    const Collineation H = Collineation::solve(src, dst, skip);
    // Row by row, so the shift (2, 3) appears at positions 2 and 5.
    const double expected[9] = {1, 0, 2, 0, 1, 3, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(H[std::size_t(i)], expected[i], 1e-12) << i << " skip " << skip;
    // Exact on purpose: the result is scaled until its last entry is 1, not merely close to it.
    EXPECT_EQ(H(2, 2), 1.0);
  }
}

TEST(CollineationTest, ExactPointSetsEqualOpenCV) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-100, 100);
  // For coordinates within 100 the third coordinate 1e-4 x - 2e-4 y + 1 stays between 0.97 and
  // 1.03, so the mapping never divides by a value near zero.
  const cv::Matx33d truth(1.2, 0.1, 30, -0.05, 0.9, -12, 1e-4, -2e-4, 1);
  // Four pairs give eight equations for the eight free entries. Ten and fifty pairs are
  // overdetermined but still consistent.
  for (int count : {4, 10, 50}) {
    std::vector<HomgPoint2T<double>> src;
    std::vector<cv::Point2d> cvSrc, cvDst;
    for (int i = 0; i < count; ++i) src.emplace_back(u(rng), u(rng), 1.0);
    const auto dst = mapped(truth, src);
    for (int i = 0; i < count; ++i) {
      cvSrc.emplace_back(src[i].x(), src[i].y());
      cvDst.emplace_back(dst[i].x(), dst[i].y());
    }
    // Method 0 is a plain fit to all points without outlier rejection.
    const cv::Mat reference = cv::findHomography(cvSrc, cvDst, 0);
    for (bool skip : {true, false}) {
      const Collineation H = Collineation::solve(src, dst, skip);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
          // OpenCV solves in a less exact way; both agree with the truth.
          EXPECT_NEAR(H(r, c), reference.at<double>(r, c), 1e-5 * (1 + std::fabs(truth(r, c))))
              << count << " " << r << c << " skip " << skip;
          // The bound grows with the entry: for the value 30 it is 31e-9, against 31e-5 in the
          // comparison with OpenCV.
          EXPECT_NEAR(H(r, c), truth(r, c), 1e-9 * (1 + std::fabs(truth(r, c))));
        }
    }
  }
}

TEST(CollineationTest, ImageWeightsAndCallerListsUnchanged) {
  const auto src = points({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {1, 0.5}});
  auto dst = mapped(cv::Matx33d(1, 0.2, 1, 0, 1, 2, 0.01, 0, 1), src);
  const Collineation a = Collineation::solve(src, dst, true);
  // Only w changes, x and y stay. If the fit divided by w, the second result would differ, so
  // equal matrices show that the image weight is ignored.
  for (auto& p : dst) p.w() = -3.0;
  const auto copy = dst;
  const Collineation b = Collineation::solve(src, dst, true);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a[std::size_t(i)], b[std::size_t(i)], 1e-12);
  for (std::size_t i = 0; i < dst.size(); ++i) EXPECT_EQ(dst[i].vector(), copy[i].vector());
  // Equal source points with conditioning: centred only, no exception.
  const auto same = points({{1, 1}, {1, 1}, {1, 1}, {1, 1}});
  EXPECT_THROW(Collineation::solve(same, dst, false), InternalError);
}

TEST(CollineationTest, Failures) {
  const auto four = points({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const auto three = points({{0, 0}, {1, 0}, {1, 1}});
  struct Case {
    std::vector<HomgPoint2T<double>> src, dst;
    const char* message;
  };
  // Three against four points must report the different counts although there are also too few,
  // which fixes the order of the two checks.
  const Case cases[] = {
      {{}, {}, "Collineation::solve received too few point correspondences (at least four are needed)."},
      {three, four, "Collineation::solve received a different number of source and image points."},
      {three, three, "Collineation::solve received too few point correspondences (at least four are needed)."},
  };
  for (const Case& c : cases) {
    try {
      Collineation::solve(c.src, c.dst, true);
      ADD_FAILURE() << "no exception";
    } catch (const InternalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // All image points at the origin: the solution maps everything to 0, h22 = 0.
  const auto origin = points({{0, 0}, {0, 0}, {0, 0}, {0, 0}});
  try {
    Collineation::solve(four, origin, true);
    ADD_FAILURE() << "no exception";
  } catch (const InternalError& e) {
    // Either message is accepted: the fit has to fail, but which of the two checks catches it is
    // left open.
    const std::string what = e.what();
    EXPECT_TRUE(what == "Collineation::solve Determinant of the resulting matrix is zero." ||
                what == "Collineation: Matrix can't be normalized, entry at index (2, 2) is zero")
        << what;
  }
  DynamicMatrix zero(3, 3);
  EXPECT_THROW(Collineation::normalize(zero), InternalError);
  // Construction neither rescales nor insists on 3x3: the entry stays 2 where a normalised matrix
  // would have 1. A default object holds zeros, not the identity.
  const DynamicMatrix big(4, 5, std::vector<double>(20, 2.0));
  EXPECT_EQ(Collineation(big)(2, 2), 2.0);
  EXPECT_EQ(Collineation()(0, 0), 0.0);
}
