/*
 * Checks a segment's chain-code measures, the ownership of its chain code when copied, and the
 * fitting of a quadrilateral to its points. Two helpers build the inputs: one fills only the chain
 * code, the other only the coordinates, so each test drives the calculation that reads that data.
 * The expected values are small enough to work out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Geometry/KRVSegment.h"

using namespace KRV;

namespace {

Segment chain(std::initializer_list<int> codes) {
  Segment s;
  for (int code : codes) s.getFreemanCode()->chain.push_back(code);
  return s;
}

// A w × h square outline traced from (0, 0) along x, with four values per point.
Segment tracedSquare(int side) {
  Segment s;
  auto add = [&](int x, int y) { s.getCoordinates().push_back({double(x), double(y), 0.0, 1.0}); };
  // Each loop stops one short of the next corner, so no corner is added twice: side 40 gives 4 ×
  // 40 = 160 distinct points.
  for (int x = 0; x < side; ++x) add(x, 0);
  for (int y = 0; y < side; ++y) add(side, y);
  for (int x = side; x > 0; --x) add(x, side);
  for (int y = side; y > 0; --y) add(0, y);
  return s;
}

}  // namespace

TEST(Segment, ShapeMeasuresOfChainCodes) {
  Segment square = chain({0, 2, 4, 6});
  const auto [compactness, area, perimeter] = square.computeShape();
  EXPECT_EQ(area, -1.0);
  EXPECT_EQ(perimeter, 4.0);
  // Perimeter squared over absolute area: 4² / 1 = 16.
  EXPECT_EQ(compactness, 16.0);
  Segment diagonal = chain({1, 3, 5, 7});
  // A diagonal step counts as 1.41, not the square root of 2: 4 × 1.41 = 5.64, and the tight
  // tolerance would reject 5.657.
  EXPECT_NEAR(std::get<2>(diagonal.computeShape()), 5.64, 1e-12);
  Segment empty;
  EXPECT_TRUE(std::isnan(std::get<0>(empty.computeShape())));
  Polygon out;
  EXPECT_FALSE(empty.findExtremeCorners(out));

  Segment points;
  points.addPoint(3, 4, 0);
  points.addPoint(3, 4, 9);
  EXPECT_EQ(points.getSize(), 2u);
  EXPECT_EQ(points.getFreemanCode()->chain, (std::vector<int32_t>{1}));
}

TEST(Segment, CopiesOwnTheirChainCode) {
  auto source = std::make_unique<Segment>(chain({0, 2}));
  Segment copy(*source);
  copy.getFreemanCode()->chain.push_back(4);
  EXPECT_EQ(source->getFreemanCode()->chain.size(), 2u);
  // Destroying the source before reading the copy again would expose a chain code shared by both.
  source.reset();
  EXPECT_EQ(copy.getFreemanCode()->chain.size(), 3u);
  FreemanCode external;
  external.chain = {6};
  copy.setFreemanCode(&external);
  EXPECT_EQ(copy.getFreemanCode(), &external);
}

TEST(Segment, QuadrilateralFitWithCovariances) {
  Segment square = tracedSquare(40);
  Polygon corners;
  const BoundingBox inside(-1, 41, -1, 41);
  ASSERT_TRUE(square.fitQuadrilateral(corners, inside, 5.0f, 2.0f, 2.0f));
  ASSERT_EQ(corners.getSize(), 4u);
  for (const auto& c : corners.getCoordinates()) {
    // The small shift lets a value just under 40 wrap round: 39.9999995 becomes 40.0000005, whose
    // remainder is near 0 instead of near 40.
    EXPECT_NEAR(std::fmod(std::fabs(c[0]) + 1e-6, 40.0), 0.0, 1e-5);
    EXPECT_NEAR(std::fmod(std::fabs(c[1]) + 1e-6, 40.0), 0.0, 1e-5);
  }
  const auto& c = corners.getCoordinates();
  // Pins the winding of the corners: (0,0), (40,0), (40,40) gives 40 × 40 - 0 × 0 = 1600, while
  // the reverse order would be negative.
  const double cross = (c[1][0] - c[0][0]) * (c[2][1] - c[1][1]) - (c[2][0] - c[1][0]) * (c[1][1] - c[0][1]);
  EXPECT_GE(cross, 0.0);

  std::vector<std::shared_ptr<DynamicMatrix>> covariances;
  ASSERT_TRUE(square.fitQuadrilateral(corners, &covariances, inside, DynamicMatrix::identity(3), true, 5.0f, 2.0f,
                                      2.0f));
  ASSERT_EQ(covariances.size(), 4u);
  for (const auto& m : covariances)
    for (double v : m->elements) EXPECT_TRUE(std::isfinite(v));

  // One range now ends at 30, short of corners at 40, so the fit must be refused.
  const BoundingBox excludesOne(-1, 30, -1, 41);
  EXPECT_FALSE(square.fitQuadrilateral(corners, excludesOne, 5.0f, 2.0f, 2.0f));
  Segment two;
  two.addPoint(0, 0, 0);
  two.addPoint(1, 1, 0);
  EXPECT_FALSE(two.fitQuadrilateral(corners, inside, 5.0f, 2.0f, 2.0f));
}
