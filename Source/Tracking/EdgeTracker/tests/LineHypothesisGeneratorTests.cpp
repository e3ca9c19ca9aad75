// Line hypothesis search: search length, border rule, peaks of a step edge,
// weights, the reduction modes, and the preparation and list utilities of a
// tracking step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "Base/KRVException.h"
#include "EdgeTestScene.h"
#include "EdgeTracker/KRVControlPointLists.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "EdgeTracker/KRVPixelLineWindow.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// 100 x 50, dark left of column `edge`, 100 from there on.
ImageGREY stepImage(unsigned edge) {
  // With a step of 100 the line search reports a gradient value of 300, the figure that the
  // weights and thresholds below are built on.
  ImageGREY image = EdgeTest::greyImage(100, 50, 0);
  for (unsigned y = 0; y < 50; ++y)
    for (unsigned x = edge; x < 100; ++x) image.getPixels()[y * 100 + x].value = 100;
  return image;
}

// A point searched along +x from (x, 25.5).
LineControlPointCorrespondency hypothesisPointAt(double x) {
  LineControlPointCorrespondency p;
  // Row 25.5 is the centre of a pixel row. The direction runs along the edge, and the search goes
  // at right angles to it.
  p.setImagePoint(x, 25.5);
  p.setDirection2D(0.0, 1.0);
  return p;
}

LineHypothesisGenerator::Settings settingsWithHalfLength10() {
  LineHypothesisGenerator::Settings s;
  s.searchLengthRelative = 0.2f;  // 0.2 * 50 = 10 samples each side
  return s;
}

std::vector<double> xsOf(const LineControlPointCorrespondency& p) {
  std::vector<double> xs;
  for (const auto& h : p.hypotheses()) xs.push_back(h.x);
  return xs;
}

}  // namespace

TEST(LineHypothesisGenerator, SearchLength) {
  const ImageGREY image = EdgeTest::greyImage(640, 480, 0);
  LineHypothesisGenerator::Settings s;
  EXPECT_EQ(LineHypothesisGenerator::searchLength(s, image), 30);
  // 0.005 * 480 is 2.4, which is raised to the smallest half length of 3.
  s.searchLengthRelative = 0.005f;
  EXPECT_EQ(LineHypothesisGenerator::searchLength(s, image), 3);
  s.searchLengthRelative = 0.01f;  // v = 4
  EXPECT_EQ(LineHypothesisGenerator::searchLength(s, image), 4);
}

TEST(LineHypothesisGenerator, StepEdgeGivesBothEndsOfTheFlatTop) {
  // Samples at columns 40 ... 60 (centre 50.5): index 5 is the first bright one.
  const ImageGREY image = stepImage(45);
  LineControlPointCorrespondency p = hypothesisPointAt(50.5);
  p.hypotheses().push_back({1.0, 1.0, 1.0f, 1.0});  // replaced by the search
  LineHypothesisGenerator::Settings s = settingsWithHalfLength10();
  LineHypothesisGenerator::generateHypotheses(image, {&p}, s);
  ASSERT_EQ(p.hypotheses().size(), 2u);
  // The gradient at column 44 sees columns 43 and 45, the one at 45 sees 44 and 46. Both span the
  // whole step and are equal, so the top is flat and both its ends count as peaks.
  EXPECT_EQ(xsOf(p), (std::vector<double>{44.5, 45.5}));  // indices s - 1 and s
  for (const auto& h : p.hypotheses()) {
    EXPECT_EQ(h.gradientValue, 300.0f);
    EXPECT_EQ(h.weight, 1.0);
    EXPECT_EQ(h.y, 25.5);
  }
  s.subPixelPeaks = true;
  LineHypothesisGenerator::generateHypotheses(image, {&p}, s);
  // The parabola through 0, 300, 300 has its top half a sample to the right, the one through 300,
  // 300, 0 half a sample to the left. Both meet at index 4.5, which is x = 40.5 + 4.5 = 45.
  EXPECT_EQ(xsOf(p), (std::vector<double>{45.0, 45.0}));  // both at s - 0.5
}

TEST(LineHypothesisGenerator, WeightsAndReductionModes) {
  const ImageGREY image = stepImage(45);
  struct Case {
    const char* mode;
    float threshold, tolerance;
    std::vector<double> xs;
    std::vector<double> weights;
  };
  // The weight is (|g| - T) / (2 * tol * T) + 0.5, limited to 0 and 1. For |g| = 300, T = 250 and
  // tol = 0.2 that is 50 / 100 + 0.5 = 1. A tolerance of 0 would divide by zero; the weight
  // expected there is 1. For CLOSEST, 45.5 is 5 pixels from the centre and 44.5 is 6.
  const Case cases[] = {
      {"MULTIPLE", 300.0f, 0.5f, {44.5, 45.5}, {0.5, 0.5}},  // |g| at the threshold: 0.5
      {"MULTIPLE", 250.0f, 0.2f, {44.5, 45.5}, {1.0, 1.0}},  // at (1 + tol) T: 1
      {"MULTIPLE", 400.0f, 0.2f, {}, {}},                    // below (1 - tol) T
      {"STRONGEST", 300.0f, 0.5f, {44.5}, {0.0}},            // equal values: the first, weight 0
      {"STRONGEST", 300.0f, 0.0f, {44.5}, {1.0}},            // no tolerance: unscaled
      {"CLOSEST", 300.0f, 0.5f, {45.5}, {0.5}},              // nearer to the centre 50.5
      {"BOGUS", 300.0f, 0.0f, {44.5, 45.5}, {1.0, 1.0}},     // undefined id: as MULTIPLE
  };
  for (const Case& c : cases) {
    LineHypothesisGenerator::Settings s = settingsWithHalfLength10();
    s.hypothesisMode = c.mode;
    s.gradientThreshold = c.threshold;
    s.thresholdTolerance = c.tolerance;
    LineControlPointCorrespondency p = hypothesisPointAt(50.5);
    LineHypothesisGenerator::generateHypotheses(image, {&p}, s);
    EXPECT_EQ(xsOf(p), c.xs) << c.mode << " " << c.threshold;
    std::vector<double> weights;
    for (const auto& h : p.hypotheses()) weights.push_back(h.weight);
    EXPECT_EQ(weights, c.weights) << c.mode << " " << c.threshold;
  }
}

TEST(LineHypothesisGenerator, NoisyProfilesGiveEveryPeakOfTheScalarScan) {
  // Blocky noise (many peaks, long windows, so that peaks fall on every
  // position of the scan and near both ends) above steep ramps, whose
  // gradients are strong and equal along x (no peak inside a ramp).
  ImageGREY image;
  image.allocate(200, 120);
  // A fixed start value makes the image the same in each run; overflow of the unsigned state is
  // well defined.
  uint32_t state = 7u;
  for (unsigned y = 0; y < 120; ++y)
    for (unsigned x = 0; x < 200; ++x) {
      state = state * 1664525u + 1013904223u;
      // The top byte of the state is the noise value. One block of three columns in four is a
      // constant 80 instead, which adds flat stretches to the profiles.
      const uint8_t noise = (x / 3) % 4 == 0 ? uint8_t(80) : uint8_t(state >> 24);
      // The ramp climbs by 8 per column to 192 and falls back to 0 every 25 columns.
      image.getPixels()[y * 200 + x].value = y < 90 ? noise : uint8_t(8 * (x % 25));
    }
  std::deque<LineControlPointCorrespondency> points;
  // The angle changes from point to point, so the windows cross the pixels in many directions. The
  // centres stay above row 90, in the noise.
  for (int k = 0; k < 40; ++k) {
    points.emplace_back();
    const double angle = 0.37 * k;
    points.back().setImagePoint(20.0 + 4.1 * k, 15.0 + 1.8 * k);
    points.back().setDirection2D(std::cos(angle), std::sin(angle));
  }
  for (int k = 0; k < 5; ++k) {  // searched along +x, one pixel per sample
    points.emplace_back();
    points.back().setImagePoint(40.5 + 23.0 * k, 100.5);
    points.back().setDirection2D(0.0, 1.0);
  }
  LineControlPointList list;
  for (auto& p : points) list.push_back(&p);
  for (const bool subPixel : {false, true})
    for (const float relative : {0.05f, 0.3f, 0.6f}) {
      LineHypothesisGenerator::Settings s;
      s.searchLengthRelative = relative;
      s.gradientThreshold = 60.0f;
      s.thresholdTolerance = 0.25f;
      s.subPixelPeaks = subPixel;
      LineHypothesisGenerator::generateHypotheses(image, list, s);
      // Gradients from 0.75 * 60 = 45 upwards are accepted, below the threshold itself.
      const float acceptance = (1.0f - s.thresholdTolerance) * s.gradientThreshold;
      std::size_t found = 0;
      for (auto& p : points) {
        // The reference samples the same window as the search and then scans it in a plain loop,
        // so a difference must come from the scan and not from the sampling.
        PixelLineWindow w;
        w.sampleGrey(p.imagePoint()[0], p.imagePoint()[1], p.direction2D()[0], p.direction2D()[1], image,
                     LineHypothesisGenerator::searchLength(s, image));
        std::vector<LineControlPointHypothesis> expected;
        // Three samples are left out at both ends. With seven samples the first and last index
        // coincide and one position is tested; with fewer the loop does not start.
        for (int32_t i = w.firstPixel + 3; w.lastPixel - w.firstPixel > 5 && i <= w.lastPixel - 3; ++i) {
          const float gm = w.gradientAt(i - 1), g = w.gradientAt(i), gp = w.gradientAt(i + 1);
          const float d1 = g - gm, d2 = gp - g;
          // A peak is where the slope changes sign or is flat on one side; flat on both sides is
          // not a peak. The sign of the change is not tested, so a dip between two strong
          // gradients counts as well.
          if (!(std::fabs(g) >= acceptance) || !(d1 * d2 <= 0.0f) || (d1 == 0.0f && d2 == 0.0f)) continue;
          // This second difference equals d2 - d1. It cannot be 0 here, because the slopes do not
          // share a sign and are not both 0, so the division below is defined. The shift from i is
          // at most half a sample.
          const double c = double(gm) - 2.0 * double(g) + double(gp);
          const auto at = subPixel ? w.positionAtFraction((double(i) * c + (double(gm) - double(gp)) * 0.5) / c)
                                   : w.positionAtD(i);
          // The weight rises from 0 at a gradient of 45 over 0.5 at 60 to 1 at 75, and is cut off
          // beyond that.
          const float weight = (std::fabs(g) - s.gradientThreshold) / (2.0f * s.thresholdTolerance * s.gradientThreshold) + 0.5f;
          expected.push_back({at[0], at[1], std::fabs(g), double(std::min(1.0f, std::max(0.0f, weight)))});
        }
        ASSERT_EQ(p.hypotheses().size(), expected.size()) << relative << " " << subPixel;
        for (std::size_t k = 0; k < expected.size(); ++k) {
          const auto& h = p.hypotheses()[k];
          // Equality is exact. A faster scan must keep the same order of operations and the same
          // precision in float and double, or these checks fail.
          EXPECT_EQ(h.x, expected[k].x);
          EXPECT_EQ(h.y, expected[k].y);
          EXPECT_EQ(h.gradientValue, expected[k].gradientValue);
          EXPECT_EQ(h.weight, expected[k].weight);
        }
        found += expected.size();
      }
      // Without enough peaks the comparison above would prove little.
      EXPECT_GT(found, points.size()) << "the profiles should be rich in peaks";
    }
}

TEST(LineHypothesisGenerator, ShortWindowsAndDegenerateDirections) {
  // Half length 3; bright from column 92: the window of centre 91.5 reaches
  // column 94 (seven samples), the one of centre 92.5 stops at six.
  const ImageGREY image = stepImage(92);
  LineHypothesisGenerator::Settings s;
  s.searchLengthRelative = 0.005f;
  LineControlPointCorrespondency seven = hypothesisPointAt(91.5), six = hypothesisPointAt(92.5), still = hypothesisPointAt(50.5);
  // A zero direction gives no line to search along, so the point ends without hypotheses.
  still.setDirection2D(0.0, 0.0);
  LineHypothesisGenerator::generateHypotheses(image, {&seven, &six, &still}, s);
  // The window covers columns 88 to 94, and its middle index 3 is column 91, the first one whose
  // gradient sees the bright side.
  EXPECT_EQ(xsOf(seven), (std::vector<double>{91.5}));  // only the middle index is searched
  EXPECT_TRUE(six.hypotheses().empty());
  EXPECT_TRUE(still.hypotheses().empty());
}

TEST(LineHypothesisGenerator, RefusesOtherImageTypesBeforeChangingPoints) {
  ImageFLOAT image;
  image.allocate(100, 50);
  LineControlPointCorrespondency p = hypothesisPointAt(50.5);
  p.hypotheses().push_back({1.0, 2.0, 3.0f, 1.0});
  try {
    LineHypothesisGenerator::generateHypotheses(image, {&p}, {});
    ADD_FAILURE() << "no exception";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "Unsupported image type");
  }
  // The old hypothesis is still there, so the type is refused before the points are cleared. With
  // an empty list the same image is accepted.
  EXPECT_EQ(p.hypotheses().size(), 1u);
  EXPECT_NO_THROW(LineHypothesisGenerator::generateHypotheses(image, {}, {}));
}

TEST(LineHypothesisGenerator, BorderVoidRangeCoveringTheImageWarns) {
  const ImageGREY image = EdgeTest::greyImage(640, 480, 0);
  LineHypothesisGenerator::Settings s;
  {
    Testing::LogCapture log;
    // Half of the shorter side from both borders leaves nothing. This is a warning, not an error,
    // and it comes even when there are no points to search.
    s.borderVoidRange = 0.5f;
    LineHypothesisGenerator::generateHypotheses(image, {}, s);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("BorderVoidRange covers the complete image"), std::string::npos) << log.lines[0];
  }
  struct Case {
    float range;
    int32_t pixels;
  };
  // Up to 1 the range is a fraction of the shorter side, 0.0625 * 480 = 30; above 1 it is in
  // pixels, with 12.7 cut to 12. Exactly 1 still means the fraction, hence 480. The warning starts
  // at 240, where the two borders meet.
  for (const Case& c : {Case{0.0625f, 30}, Case{12.7f, 12}, Case{1.0f, 480}}) {
    s.borderVoidRange = c.range;
    Testing::LogCapture log;
    EXPECT_EQ(LineHypothesisGenerator::checkBorderVoidRange(s, image), c.pixels) << c.range;
    EXPECT_EQ(log.lines.size(), c.pixels >= 240 ? 1u : 0u) << c.range;
  }
}

TEST(ControlPointLists, ProjectionGivesUnitDirections) {
  Camera camera(EdgeTest::intrinsics640(), EdgeTest::pose(0, 0, 0, 0, 0, 1));
  LineControlPointCorrespondency a, still;
  a.setControlPoint(0.1, 0.0, 0.0);
  // The direction is 0.5 long in the model but must come out with length 1 in the image.
  a.setDirection3D(0.0, 0.5, 0.0);
  still.setControlPoint(0.0, 0.0, 0.0);
  projectControlPoints(camera, {&a, &still});
  EXPECT_DOUBLE_EQ(a.imagePoint()[0], 380.0);
  EXPECT_DOUBLE_EQ(a.imagePoint()[1], 240.0);
  EXPECT_DOUBLE_EQ(a.direction2D()[0], 0.0);
  EXPECT_DOUBLE_EQ(a.direction2D()[1], 1.0);
  // A point without a direction gets (0, 0) and not the result of dividing by a length of 0. The
  // line search relies on this to skip such points.
  EXPECT_EQ(still.direction2D(), (LineControlPointCorrespondency::Vector2{0.0, 0.0}));
}

TEST(ControlPointLists, ProjectionEqualsTheCamerasProjectionBitForBit) {
  // A rotated pose, so that every entry of the projection matrix counts.
  const EuclideanTransform pose = EdgeTest::pose(0.3, -0.25, 0.2, 0.01, -0.005, 0.5);
  struct Case {
    std::array<double, 3> X, D;
  };
  const Case cases[] = {
      {{0.0123, -0.0456, 0.0789}, {0.001, 0.002, -0.0005}},
      {{-0.07, 0.031, -0.02}, {-0.0003, 0.0, 0.0011}},
      {{0.05, 0.05, 0.05}, {0.0, 0.0, 0.0}},  // no direction
      {{0.2, -0.1, 0.0}, {0.0, 1e-9, 0.0}},   // a direction below the image's resolution
  };
  std::deque<LineControlPointCorrespondency> points;
  for (const Case& c : cases) {
    points.emplace_back();
    points.back().setControlPoint(c.X[0], c.X[1], c.X[2]);
    points.back().setDirection3D(c.D[0], c.D[1], c.D[2]);
  }
  // A stale camera (the first projection computes its matrix) and a ready one.
  for (const bool ready : {false, true}) {
    Camera camera(EdgeTest::intrinsics640(), pose);
    // Setting the pose again marks the projection matrix as out of date, while a newly built
    // camera has it ready. Both states must lead to the same bits.
    if (!ready) camera.setExtrinsicData(pose);
    ASSERT_EQ(camera.isPStale(), !ready);
    LineControlPointList list;
    for (auto& p : points) list.push_back(&p);
    projectControlPoints(camera, list);
    // A second camera does the reference projection, so it cannot prepare the matrix of the one
    // being tested.
    Camera reference(EdgeTest::intrinsics640(), pose);
    for (std::size_t k = 0; k < points.size(); ++k) {
      const auto& X = points[k].controlPoint();
      const auto& D = points[k].direction3D();
      const Camera::Vector2 p = reference.project(Camera::Vector3(X[0], X[1], X[2]), false);
      // The image direction is the difference between the projections of X + D and X, not a
      // projection of D itself.
      const Camera::Vector2 q = reference.project(Camera::Vector3(X[0] + D[0], X[1] + D[1], X[2] + D[2]), false);
      const double dx = q[0] - p[0], dy = q[1] - p[1], length = std::sqrt(dx * dx + dy * dy);
      const LineControlPointCorrespondency::Vector2 direction =
          length != 0.0 ? LineControlPointCorrespondency::Vector2{dx / length, dy / length}
                        : LineControlPointCorrespondency::Vector2{0.0, 0.0};
      // Exact comparison ties projectControlPoints to the camera's own order of arithmetic;
      // changing one of them alone breaks this test.
      EXPECT_EQ(points[k].imagePoint(), (LineControlPointCorrespondency::Vector2{p[0], p[1]})) << k << " " << ready;
      EXPECT_EQ(points[k].direction2D(), direction) << k << " " << ready;
    }
  }
}

TEST(ControlPointLists, SelectionKeepsPointsInsideAndThinsEvenly) {
  const ImageGREY image = EdgeTest::greyImage(100, 50, 0);
  std::deque<LineControlPointCorrespondency> points(12);
  for (std::size_t i = 0; i < 10; ++i) points[i].setImagePoint(20.0 + double(i), 25.0);
  points[10].setImagePoint(5.0, 25.0);   // inside the 10 px border
  points[11].setImagePoint(89.0, 40.0);  // below the bottom border: y > 50 - 1 - 10
  const LineControlPointList all = EdgeTest::pointersTo(points);
  const LineControlPointList first10(all.begin(), all.begin() + 10);
  const std::vector<const Image*> images{&image};
  struct Case {
    int32_t maxCount;
    uint32_t stride;
    std::vector<std::size_t> indices;
  };
  // Ten points are inside the border. A limit of 3 raises the step to 10 / 3 = 3, which gives 0, 3
  // and 6, and index 9 would be a fourth. A limit of 0 means no limit, so the stride of 4 alone
  // thins the list.
  const Case cases[] = {
      {3, 1, {0, 3, 6}},
      {20, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0, 4, {0, 4, 8}},
  };
  for (const Case& c : cases) {
    // The border of 10.0 is above 1 and therefore taken in pixels, unlike the 0.5 further down.
    const auto selected = selectControlPoints({all}, images, c.maxCount, c.stride, 10.0);
    ASSERT_EQ(selected.size(), 1u);
    std::vector<std::size_t> indices;
    for (const auto* p : selected[0])
      for (std::size_t k = 0; k < points.size(); ++k)
        if (&points[k] == p) indices.push_back(k);
    EXPECT_EQ(indices, c.indices) << c.maxCount;
  }
  // A border of half the image keeps nothing; clearing empties every list.
  for (auto& p : points) p.hypotheses().push_back({});
  // Half of 50 is 25 pixels, so the largest row allowed would be 50 - 1 - 25 = 24 and the points
  // on row 25 drop out. The lists share points, and points outside the border are cleared too.
  const auto none = clearAndSelectControlPoints({first10, all}, {&image, &image}, 0, 1, 0.5);
  EXPECT_TRUE(none[0].empty());
  for (const auto& p : points) EXPECT_TRUE(p.hypotheses().empty());
}

TEST(ControlPointLists, ListUtilities) {
  std::deque<LineControlPointCorrespondency> points(10);
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Inliers are the five even indices, and hypotheses sit at 0, 3, 6 and 9, so the two
    // selections give different lists.
    points[i].setInlier(i % 2 == 0);
    points[i].setControlPoint(double(i), 0.0, 0.0);
    if (i % 3 == 0) points[i].hypotheses().push_back({});
  }
  const LineControlPointList list = EdgeTest::pointersTo(points);
  EXPECT_EQ(copyCorrespondencePointers(list), list);
  EXPECT_EQ(selectCorrespondencesWithHypotheses(list),
            (LineControlPointList{&points[0], &points[3], &points[6], &points[9]}));
  // Here 0 means no points, whereas a limit of 0 in the selection above means no limit.
  EXPECT_TRUE(subsampleInliers(list, 0).empty());
  // The number is an upper bound: asking for 2 of the five inliers gives one, the third in order.
  EXPECT_EQ(subsampleInliers(list, 2), (LineControlPointList{&points[4]}));
  EXPECT_EQ(subsampleInliers(list, 10).size(), 5u);
  const auto controls = collectControlPoints(list);
  ASSERT_EQ(controls.size(), 10u);
  EXPECT_EQ(controls[7][0], 7.0);

  auto container = std::make_shared<LineControlPointCorrespondencyContainer>();
  // The container holds its own copies, so the pointers collected below lead to its elements and
  // not to the deque, and they depend on the container staying alive.
  container->push_back(points[0]);
  container->push_back(points[1]);
  const std::vector<std::shared_ptr<LineControlPointCorrespondencyContainer>> containers{container};
  const auto lists = collectCorrespondencePointers(containers);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0], (LineControlPointList{&(*container)[0], &(*container)[1]}));
}
