/*
 * Checks computeRefinementWindowSizes and diagonalExtent against values worked out by hand and
 * against an independent geometric search. The first two tests project a regular 5 x 5 board
 * through a known matrix and then vary one input at a time, mostly watching the centre corner at
 * index 12. The last test draws random perspective views and compares the closed result with a
 * bisection that uses nothing but a point-in-quadrilateral test. The helpers do their own
 * projection arithmetic, so an error in the tested code cannot cancel out in the expected values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Base/KRVException.h"
#include "ImageProcessing/KRVRefinementWindowSizes.h"

using namespace KRV;

namespace {

using Points = std::vector<HomgPoint2T<double>>;
constexpr double kWindowNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the nine entries row by row; h22 defaults to 1, the usual scaling of a plane-to-image
// matrix.
Collineation matrix(double h00, double h01, double h02, double h10, double h11, double h12, double h20, double h21,
                    double h22 = 1.0) {
  Collineation h;
  const double v[9] = {h00, h01, h02, h10, h11, h12, h20, h21, h22};
  for (int k = 0; k < 9; ++k) h[static_cast<std::size_t>(k)] = v[k];
  return h;
}

// Maps a plane point to pixels, including the division by the third homogeneous coordinate. The
// caller must keep s away from 0.
HomgPoint2T<double> apply(const Collineation& h, const HomgPoint2T<double>& p) {
  const double u = h(0, 0) * p.x() + h(0, 1) * p.y() + h(0, 2);
  const double v = h(1, 0) * p.x() + h(1, 1) * p.y() + h(1, 2);
  const double s = h(2, 0) * p.x() + h(2, 1) * p.y() + h(2, 2);
  return {u / s, v / s};
}

Points project(const Collineation& h, const Points& plane) {
  Points image;
  for (const auto& p : plane) image.push_back(apply(h, p));
  return image;
}

// A 5 x 5 grid of plane corners 10 units apart, seen head-on at 3 px per unit.
struct HeadOnGrid {
  Points plane;
  // Pixel = 3 * unit + offset, so the centre corner (20, 20) lands on (460, 360), far enough from
  // the border of a 1000 x 1000 image not to be limited by it.
  Collineation h = matrix(3, 0, 400, 0, 3, 300, 0, 0);
  HeadOnGrid() {
    // Row by row, so index = 5 * r + c: 0 is a board corner, 2 lies in the middle of an outer edge
    // and 12 is the centre.
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) plane.emplace_back(10.0 * c, 10.0 * r);
  }
};

}  // namespace

TEST(RefinementWindowSizes, FollowTheBoardTheBorderAndOtherPoints) {
  // No corners is a valid input and gives an empty list, not an exception.
  EXPECT_TRUE(computeRefinementWindowSizes({}, 640, 480, {}, matrix(1, 0, 0, 0, 1, 0, 0, 0), {}, 10, 1, 1).empty());

  const HeadOnGrid grid;
  const Points image = project(grid.h, grid.plane);
  const auto sizes = computeRefinementWindowSizes(image, 1000, 1000, grid.plane, grid.h, {}, 10.0, 1.0, 1.0);
  ASSERT_EQ(sizes.size(), 25u);
  // 10 units of neighbourhood at 3 px per unit give 30 px.
  EXPECT_EQ(sizes[12], 30u);  // inner corner: the projected spacing
  // Towards the outside of the board only the margin counts, 1 unit * 3 px = 3 px, although the
  // inner neighbours are 30 px away.
  EXPECT_EQ(sizes[0], 3u);    // outer corner: the margin of 1 unit
  EXPECT_EQ(sizes[2], 3u);
  // The factor applies after truncation; 0.8 of 30 is 24.
  EXPECT_EQ(computeRefinementWindowSizes(image, 1000, 1000, grid.plane, grid.h, {}, 10.0, 0.8, 1.0)[12], 24u);

  // Other points limit by their Chebyshev distance; (0, 0) is skipped.
  const Points others = {{0.0, 0.0}, {22.0, 23.5}};  // 2 and 3.5 units from the centre corner (20, 20)
  // The larger of 2 and 3.5 units counts: 3.5 * 3 px = 10.5, truncated to 10.
  EXPECT_EQ(computeRefinementWindowSizes(image, 1000, 1000, grid.plane, grid.h, others, 10.0, 1.0, 1.0)[12], 10u);
  // The centre keeps its full 30 px when the skipped point is the only other one.
  EXPECT_EQ(computeRefinementWindowSizes(image, 1000, 1000, grid.plane, grid.h, {{0.0, 0.0}}, 10.0, 1.0, 1.0)[12], 30u);

  // The image border: the image corner's distance, 0 on or outside it, and
  // truncation before the factor (7.9 with 0.5 gives 3).
  struct Case {
    double x, y, factor;
    uint32_t size;
  };
  for (const Case& c : {Case{12.7, 300, 1.0, 12}, Case{460, 7.9, 0.5, 3}, Case{0.0, 300, 1.0, 0},
                        Case{-5.0, 300, 1.0, 0}, Case{460, 1000, 1.0, 0}, Case{1003, 300, 1.0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    Points moved = image;
    // Only the image corner moves while the plane corner and the matrix stay, so the board still
    // allows 30 px and any smaller size comes from the border.
    moved[12] = HomgPoint2T<double>(c.x, c.y);
    EXPECT_EQ(computeRefinementWindowSizes(moved, 1000, 1000, grid.plane, grid.h, {}, 10.0, c.factor, 1.0)[12], c.size);
  }
}

// The result is an unsigned 32-bit number, so values it cannot hold need a defined outcome: NaN
// and negative values give 0, and too large ones stop at 4294967295.
TEST(RefinementWindowSizes, RefuseListsOfDifferentLengthsAndTameNaNAndHugeValues) {
  const HeadOnGrid grid;
  Points image = project(grid.h, grid.plane);
  Points four(grid.plane.begin(), grid.plane.begin() + 4);
  Points five(image.begin(), image.begin() + 5);
  try {
    // The lengths are chosen unequal so that the message shows which count belongs to which list.
    computeRefinementWindowSizes(five, 1000, 1000, four, grid.h, {}, 10.0, 1.0, 1.0);
    FAIL() << "no exception";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "computeRefinementWindowSizes: 5 image corners but 4 plane corners");
  }

  // Runs the whole board and returns the centre's size, so that each check below spoils a single
  // input.
  auto centreSize = [&](const Points& img, const Points& plane, double factor, double neighbourhood = 10.0) {
    return computeRefinementWindowSizes(img, 1000, 1000, plane, grid.h, {}, neighbourhood, factor, 1.0)[12];
  };
  EXPECT_EQ(centreSize(image, grid.plane, kWindowNaN), 0u);
  // 30 px * 1e30 is far beyond the range of uint32_t, where a plain cast would be undefined.
  EXPECT_EQ(centreSize(image, grid.plane, 1e30), 4294967295u);
  EXPECT_EQ(centreSize(image, grid.plane, std::numeric_limits<double>::infinity()), 4294967295u);
  EXPECT_EQ(centreSize(image, grid.plane, -2.0), 0u);
  Points nanImage = image;
  nanImage[12] = HomgPoint2T<double>(kWindowNaN, 300.0);
  EXPECT_EQ(centreSize(nanImage, grid.plane, 1.0), 0u);
  Points nanPlane = grid.plane;
  nanPlane[12] = HomgPoint2T<double>(20.0, kWindowNaN);
  EXPECT_EQ(centreSize(image, nanPlane, 1.0), 0u);
  EXPECT_EQ(centreSize(image, grid.plane, 1.0, 0.0), 0u);  // no neighbourhood, no window
}

namespace {

// A point is inside when it lies on the same side of all four edges. Accepting either sign makes
// the winding direction irrelevant, and a cross product of 0 counts for neither side, so points on
// the outline are inside. The corners must be listed in order around the quadrilateral.
bool insideConvex(const std::array<ImagePoint2, 4>& quad, double x, double y) {
  int positive = 0, negative = 0;
  for (std::size_t j = 0; j < 4; ++j) {
    const ImagePoint2& a = quad[j];
    const ImagePoint2& b = quad[(j + 1) % 4];
    const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    positive += cross > 0.0;
    negative += cross < 0.0;
  }
  return positive == 0 || negative == 0;
}

// Requires all four turns to go the same way. A straight angle gives a cross product of 0 and is
// rejected, as is a self-crossing outline, whose turns have mixed signs.
bool isConvex(const std::array<ImagePoint2, 4>& quad) {
  int positive = 0, negative = 0;
  for (std::size_t j = 0; j < 4; ++j) {
    const ImagePoint2& a = quad[j];
    const ImagePoint2& b = quad[(j + 1) % 4];
    const ImagePoint2& c = quad[(j + 2) % 4];
    const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    positive += cross > 0.0;
    negative += cross < 0.0;
  }
  return positive == 4 || negative == 4;
}

// The half size of the largest axis-aligned square about q whose four
// corners lie inside the quadrilateral, by bisection.
double largestSquareByBisection(const std::array<ImagePoint2, 4>& quad, ImagePoint2 q) {
  auto fits = [&](double s) {
    return insideConvex(quad, q.x - s, q.y - s) && insideConvex(quad, q.x + s, q.y - s) &&
           insideConvex(quad, q.x + s, q.y + s) && insideConvex(quad, q.x - s, q.y + s);
  };
  // Doubling hi until it no longer fits brackets the answer; from then on lo fits and hi does not.
  // The diamond below stops at hi = 8, and halving then closes in on 5.
  double lo = 0.0, hi = 1.0;
  while (fits(hi)) hi *= 2.0;
  // The step limit ends the loop even where the spacing of doubles is coarser than 1e-10.
  for (int k = 0; k < 200 && hi - lo > 1e-10; ++k) {
    const double mid = 0.5 * (lo + hi);
    (fits(mid) ? lo : hi) = mid;
  }
  return lo;
}

}  // namespace

TEST(RefinementWindowSizes, DiagonalExtentIsTheLargestInscribedAxisAlignedSquare) {
  // A square turned by 45 degrees: two edges run parallel to each diagonal.
  const std::array<ImagePoint2, 4> diamond = {{{0, 10}, {-10, 0}, {0, -10}, {10, 0}}};
  // The diamond is |x| + |y| <= 10, so the corner (s, s) of the square touches an edge at s = 5.
  EXPECT_NEAR(diagonalExtent(diamond, {0, 0}), 5.0, 1e-9);
  EXPECT_NEAR(largestSquareByBisection(diamond, {0, 0}), 5.0, 1e-6);

  // The fixed seed repeats the same trials on each run, so the trial number printed on failure can
  // be found again.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int checked = 0;
  for (int trial = 0; trial < 2000 && checked < 300; ++trial) {
    // Plane coordinates stay within 11 units and the perspective terms within 0.01, so the
    // denominator in apply stays between 0.78 and 1.22 and never changes sign.
    const Collineation h = matrix(4 + unit(random), unit(random), 300 + 50 * unit(random), unit(random),
                                  4 + unit(random), 200 + 50 * unit(random), 0.01 * unit(random), 0.01 * unit(random));
    const HomgPoint2T<double> p(5 * unit(random), 5 * unit(random));
    const double d = 4.0 + 2.0 * unit(random);
    // The projected corners of the plane square of half size d about p, listed in order around it
    // as insideConvex and isConvex require.
    const std::array<ImagePoint2, 4> quad = {
        {{apply(h, {p.x() - d, p.y() + d}).x(), apply(h, {p.x() - d, p.y() + d}).y()},
         {apply(h, {p.x() - d, p.y() - d}).x(), apply(h, {p.x() - d, p.y() - d}).y()},
         {apply(h, {p.x() + d, p.y() - d}).x(), apply(h, {p.x() + d, p.y() - d}).y()},
         {apply(h, {p.x() + d, p.y() + d}).x(), apply(h, {p.x() + d, p.y() + d}).y()}}};
    const HomgPoint2T<double> qp = apply(h, p);
    const ImagePoint2 q{qp.x(), qp.y()};
    // Unsuitable views are skipped before they are counted, which is why the loop allows more
    // trials than it needs.
    if (!isConvex(quad) || !insideConvex(quad, q.x, q.y)) continue;
    ++checked;
    const double oracle = largestSquareByBisection(quad, q);
    ASSERT_NEAR(diagonalExtent(quad, q), oracle, 1e-6) << "trial " << trial;

    // Through the whole computation, where neither the margin, the border
    // nor a truncation near a whole number interferes.
    if (std::abs(oracle - std::round(oracle)) > 1e-5) {
      // A single corner with neighbourhood d spans the same quadrilateral as quad; the margin of
      // 1e6 units keeps it from being limited as an outer corner.
      const auto sizes = computeRefinementWindowSizes({qp}, 100000, 100000, {p}, h, {}, d, 1.0, 1e6);
      // q lies near (300, 200), nearer the border than many windows reach.
      EXPECT_EQ(sizes[0], static_cast<uint32_t>(std::min({oracle, q.x, q.y})));
    }
  }
  // Fails if the trials ran out first, so the test cannot pass on a handful of comparisons.
  EXPECT_EQ(checked, 300);
}
