// Edge-tracking validation: the three edge filters against OpenCV, inliers by
// gradient and angle, the filter margins, the spread statistics, per-model
// figures, the sum over views, the validity order and the records.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "EdgeTestScene.h"
#include "EdgeTracker/KRVEdgeTrackingValidator.h"
#include "Geometry/KRVCircle.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;

namespace {

// A dark image with a bright rectangle over columns 200-399 and rows 150-329.
ImageGREY rectangleImage() {
  // The step from 20 to 120 is 100 grey levels high; the gradient figures expected further down
  // follow from it.
  ImageGREY image = EdgeTest::greyImage(640, 480, 20);
  for (unsigned y = 150; y < 330; ++y)
    for (unsigned x = 200; x < 400; ++x) image.getPixels()[y * 640 + x].value = 120;
  return image;
}

// The camera 1 m in front of the model plane z = 0.
Camera frontCamera() { return Camera(EdgeTest::intrinsics640(), EdgeTest::pose(0, 0, 0, 0, 0, 1)); }

// A control point that the front camera projects to (u, v) with image direction (dx, dy).
LineControlPointCorrespondency pointAt(double u, double v, double dx, double dy, bool hypothesis = true) {
  LineControlPointCorrespondency p;
  // This inverts the projection for focal length 600, centre (320, 240) and depth 1. For u = 200,
  // x is -0.2, and 600 * -0.2 + 320 gives 200 again.
  p.setControlPoint((u - 320.0) / 600.0, (v - 240.0) / 600.0, 0.0);
  p.setDirection3D(dx * 0.01, dy * 0.01, 0.0);
  // The hypothesis sits exactly on the projected point, so positions in the spread statistics can
  // be worked out from u and v.
  if (hypothesis) p.hypotheses().push_back({u, v, 100.0f, 1.0});
  return p;
}

EdgeTrackingValidator::Settings settings(int32_t filter = 0) {
  EdgeTrackingValidator::Settings s;
  s.gradientThreshold = 3.0;
  s.maxAngle = 0.5;
  // Low limits let scenes of a few points pass the count tests, so that each test can fail on the
  // one thing it is about.
  s.minQuality = 0.5;
  s.minNumOfCorresp = 2;
  s.minNumOfCorrespWithHypoth = 2;
  s.minDistributionRatio = 0.05;
  s.edgeFilter = filter;
  return s;
}

}  // namespace

TEST(EdgeTrackingValidator, FiltersEqualOpenCVsDerivatives) {
  ImageGREY image;
  image.allocate(40, 30);
  // The fixed seed gives the same image in each run.
  std::mt19937 random(7);
  for (std::size_t i = 0; i < image.getPixelCount(); ++i) image.getPixels()[i].value = uint8_t(random() % 256);
  // The matrix takes rows before columns and uses the image's own pixels without a copy, so the
  // image must outlive it.
  const cv::Mat mat(30, 40, CV_8UC1, image.getPixels());
  cv::Mat sobel3x, sobel3y, sobel5x, sobel5y, scharrx, scharry;
  cv::Sobel(mat, sobel3x, CV_64F, 1, 0, 3);
  cv::Sobel(mat, sobel3y, CV_64F, 0, 1, 3);
  cv::Sobel(mat, sobel5x, CV_64F, 1, 0, 5);
  cv::Sobel(mat, sobel5y, CV_64F, 0, 1, 5);
  cv::Scharr(mat, scharrx, CV_64F, 1, 0);
  cv::Scharr(mat, scharry, CV_64F, 0, 1);
  // Two pixels are left out on each side. There the 5 x 5 kernel stays inside the image, and
  // OpenCV's way of filling in border pixels has no influence.
  for (int y = 2; y < 28; ++y) {
    for (int x = 2; x < 38; ++x) {
      const auto f0 = EdgeTrackingValidator::filterAt(0, image, x, y);
      const auto f1 = EdgeTrackingValidator::filterAt(1, image, x, y);
      const auto f2 = EdgeTrackingValidator::filterAt(2, image, x, y);
      // The filters return the negated derivative, and filter 0 is not normalised. Across a
      // straight step of 100 it reaches (1 + 2 + 1) * 100 = 400, while filters 1 and 2, divided by
      // 48 and 16, reach 100. A gradient threshold therefore means something different for filter
      // 0.
      ASSERT_DOUBLE_EQ(f0[0], -sobel3x.at<double>(y, x));
      ASSERT_DOUBLE_EQ(f0[1], -sobel3y.at<double>(y, x));
      ASSERT_DOUBLE_EQ(f1[0], -sobel5x.at<double>(y, x) / 48.0);
      ASSERT_DOUBLE_EQ(f1[1], -sobel5y.at<double>(y, x) / 48.0);
      ASSERT_DOUBLE_EQ(f2[0], -scharrx.at<double>(y, x) / 16.0);
      ASSERT_DOUBLE_EQ(f2[1], -scharry.at<double>(y, x) / 16.0);
    }
  }
}

TEST(EdgeTrackingValidator, InliersNeedAStrongAlignedEdge) {
  const ImageGREY image = rectangleImage();
  Camera camera = frontCamera();
  std::deque<LineControlPointCorrespondency> points;
  points.push_back(pointAt(200.0, 200.0, 0.0, 1.0));   // on the left edge, along it
  points.push_back(pointAt(300.0, 150.0, -1.0, 0.0));  // on the top edge, along it (sign free)
  points.push_back(pointAt(399.6, 250.0, 0.3, 1.0));   // right edge, 17 degrees off
  points.push_back(pointAt(200.0, 250.0, 1.0, 0.0));   // left edge, at right angles
  points.push_back(pointAt(300.0, 240.0, 0.0, 1.0));   // inside: no gradient
  points.push_back(pointAt(1.0, 240.0, 0.0, 1.0));     // within the filter margin
  // Starting from true shows that process writes the flag of each point, even of the one in the
  // margin that it does not count.
  for (auto& p : points) p.setInlier(true);
  const EdgeTrackingValidationResult r =
      EdgeTrackingValidator::process(image, camera, EdgeTest::pointersTo(points), settings());
  // Six points less the one in the margin. The same five are the divisor of the quality below, 3 /
  // 5 = 0.6.
  EXPECT_EQ(r.getNumOfCorresp(), 5);
  EXPECT_EQ(r.getInlierCnt(), 3);
  EXPECT_EQ(r.getNumOfCorrespWithHypoth(), 5);
  EXPECT_FALSE(r.isZero());
  std::vector<bool> flags;
  for (const auto& p : points) flags.push_back(p.isInlier());
  EXPECT_EQ(flags, (std::vector<bool>{true, true, true, false, false, false}));
  // Each inlier adds the raw response of filter 0 to a step of 100, which is 400.
  EXPECT_DOUBLE_EQ(r.getGradValSum(), 3 * 400.0);
  EXPECT_DOUBLE_EQ(r.getMeanGradVal(), 400.0);
  EXPECT_DOUBLE_EQ(r.getQuality(), 0.6);

  // No angle passes 0; the result stays zero and the flags false.
  EdgeTrackingValidator::Settings strict = settings();
  strict.maxAngle = 0.0;
  EdgeTrackingValidationResult none =
      EdgeTrackingValidator::process(image, camera, EdgeTest::pointersTo(points), strict);
  // The points are still counted; what makes the result zero is the lack of inliers.
  EXPECT_EQ(none.getNumOfCorresp(), 5);
  EXPECT_EQ(none.getInlierCnt(), 0);
  EXPECT_TRUE(none.isZero());
  EXPECT_FALSE(none.isValid(strict));
  for (const auto& p : points) EXPECT_FALSE(p.isInlier());
}

TEST(EdgeTrackingValidator, MarginsPerFilterAndTooFewPoints) {
  const ImageGREY image = rectangleImage();
  Camera camera = frontCamera();
  // Here x is the column of the second point. If it falls into the margin one usable point
  // remains, yet the result reports 0 points and not 1.
  struct Case {
    int32_t filter;
    double x;
    int32_t count;
  };
  // Pixel (x + 0.5) truncated; margins 2, 3, 2.
  for (const Case& c : {Case{0, 1.9, 2}, Case{0, 1.4, 0}, Case{1, 2.6, 2}, Case{1, 2.3, 0}, Case{2, 637.4, 2},
                        Case{2, 637.6, 0}}) {
    std::deque<LineControlPointCorrespondency> points{pointAt(320.0, 200.0, 0.0, 1.0), pointAt(c.x, 100.0, 0, 1)};
    // In the camera centre: its projection is not finite and never counts.
    points.emplace_back().setControlPoint(0.0, 0.0, -1.0);
    const auto r = EdgeTrackingValidator::process(image, camera, EdgeTest::pointersTo(points), settings(c.filter));
    EXPECT_EQ(r.getNumOfCorresp(), c.count) << c.filter << " " << c.x;
  }
}

TEST(EdgeTrackingValidator, RefusesBadFiltersAndImages) {
  const ImageGREY image = rectangleImage();
  Camera camera = frontCamera();
  std::deque<LineControlPointCorrespondency> points{pointAt(200.0, 200.0, 0, 1), pointAt(200.0, 210.0, 0, 1)};
  // A set flag shows further down that an unsupported filter returns before any point is changed.
  points[0].setInlier(true);
  {
    Testing::LogCapture log;
    // An unknown filter number is logged and gives an empty result, whereas the wrong image size
    // below throws.
    const auto r = EdgeTrackingValidator::process(image, camera, EdgeTest::pointersTo(points), settings(3));
    EXPECT_EQ(r.getNumOfCorresp(), 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("EdgeTrackingValidator::process: Unsupported edge filter type \"3\""),
              std::string::npos)
        << log.lines[0];
    EXPECT_TRUE(points[0].isInlier());
  }
  const ImageGREY small = EdgeTest::greyImage(320, 240, 0);
  try {
    EdgeTrackingValidator::process(small, camera, EdgeTest::pointersTo(points), settings());
    // Without this line the test would pass silently if nothing were thrown.
    ADD_FAILURE() << "no exception";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "Image and Intrinsic resolutions do not match");
  }
}

TEST(EdgeTrackingValidator, SpreadStatistics) {
  const ImageGREY image = rectangleImage();
  Camera camera = frontCamera();
  // Points along the left edge only: no spread across it.
  std::deque<LineControlPointCorrespondency> line;
  // The rows run from 160 to 295 and stay on the rectangle's edge, so all ten points are inliers
  // and the spread alone can make the result invalid.
  for (int i = 0; i < 10; ++i) line.push_back(pointAt(200.0, 160.0 + 15.0 * i, 0, 1));
  EdgeTrackingValidationResult r =
      EdgeTrackingValidator::process(image, camera, EdgeTest::pointersTo(line), settings());
  EXPECT_NEAR(r.getStdDeviationB(), 0.0, 1e-6);
  EXPECT_NEAR(r.getDistributionRatio(), 0.0, 1e-6);
  // The squared deviations of 0 to 9 sum to 82.5; divided by n - 1 = 9 that is 55 / 6, and the
  // spacing of 15 enters squared. The result is about 45.4 pixels.
  EXPECT_NEAR(r.getStdDeviationA(), std::sqrt(15.0 * 15.0 * 55.0 / 6.0), 1e-9);  // sample deviation of 0, 15 ... 135
  EXPECT_FALSE(r.isValid(settings()));

  // One point with hypotheses: the statistics are 0.
  for (std::size_t i = 1; i < line.size(); ++i) line[i].hypotheses().clear();
  r = EdgeTrackingValidator::process(image, camera, EdgeTest::pointersTo(line), settings());
  EXPECT_EQ(r.getNumOfCorrespWithHypoth(), 1);
  EXPECT_EQ(r.getStdDeviationA(), 0.0);
  EXPECT_EQ(r.getDistributionRatio(), 0.0);

  // Known scatter, with and without a debug container for the ellipse.
  EdgeTrackingValidationResult known(3, 2, 2, {10.0, 20.0}, {4.0, 1.0, 1.0, 2.0}, true, {}, 10.0);
  const double l1 = 3.0 + std::sqrt(2.0), l2 = 3.0 - std::sqrt(2.0);
  EXPECT_NEAR(known.getStdDeviationA(), std::sqrt(l1), 1e-12);
  EXPECT_NEAR(known.getStdDeviationB(), std::sqrt(l2), 1e-12);
  auto geometry = std::make_shared<GeometryContainer>();
  EdgeTrackingValidationResult drawn(3, 2, 2, {10.0, 20.0}, {4.0, 1.0, 1.0, 2.0}, false, {}, 10.0);
  drawn += known;  // statistics accumulated false in the sum: no ellipse, all 0
  drawn.setDebugGeometry(geometry);
  EXPECT_EQ(drawn.getStdDeviationB(), 0.0);
  EXPECT_EQ(geometry->size(), 0);
  known.setDebugGeometry(geometry);
  // The deviations were first read before the container was set. Adding an empty result must leave
  // the figures as they are, and the next read must put exactly one ellipse into the container.
  known += EdgeTrackingValidationResult();
  EXPECT_NEAR(known.getStdDeviationB(), std::sqrt(l2), 1e-12);
  ASSERT_EQ(geometry->size(), 1);
  const auto* ellipse = dynamic_cast<const Ellipse*>(geometry->getData()[0].get());
  ASSERT_NE(ellipse, nullptr);
}

TEST(EdgeTrackingValidator, ModelFiguresAndTheSumOverViews) {
  const ImageGREY image = rectangleImage();
  std::deque<LineControlPointCorrespondency> points{pointAt(200.0, 200.0, 0, 1), pointAt(200.0, 260.0, 0, 1),
                                                    pointAt(300.0, 240.0, 0, 1)};
  // A point may belong to several models and then counts for each. Model 5 gets points 0 and 2,
  // model 9 points 0 and 1; point 2 lies inside the rectangle, where there is no gradient, so
  // model 5 has one inlier.
  points[0].setModelIDs(ModelIDs(5, 9));
  points[1].setModelIDs(ModelIDs(9));
  points[2].setModelIDs(ModelIDs(5));
  std::vector<EdgeTrackingViewData> views(2);
  views[0] = {std::make_shared<ImageGREY>(image), EdgeTest::intrinsics640(), EuclideanTransform::identity(),
              EdgeTest::pointersTo(points)};
  // The second view looks at a blank image: no inliers.
  views[1] = views[0];
  views[1].image = std::make_shared<ImageGREY>(EdgeTest::greyImage(640, 480, 0));
  const auto results =
      EdgeTrackingValidator::processViews(SimilarityTransform(EdgeTest::pose(0, 0, 0, 0, 0, 1), 1.0), views,
                                          settings());
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(results[0].isZero());
  EXPECT_TRUE(results[1].isZero());
  const auto models = results[0].getModelResults();
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models.at(5).getNumOfCorresp(), 2);
  EXPECT_EQ(models.at(5).getNumOfInliers(), 1);
  EXPECT_EQ(models.at(9).getNumOfInliers(), 2);
  // The box is given as smallest x, smallest y, largest x and largest y, not as a position with a
  // size.
  EXPECT_EQ(models.at(9).getBoundingBox(), (std::array<float, 4>{200.0f, 200.0f, 200.0f, 260.0f}));

  EdgeTrackingValidationResult sum = EdgeTrackingValidator::sumResults(results);
  EXPECT_FALSE(sum.isZero());
  // Points are counted once per view, 3 + 3, while the inliers come from the first view alone. A
  // sum is zero if all its parts are, as the next check but two shows.
  EXPECT_EQ(sum.getNumOfCorresp(), 6);
  EXPECT_EQ(sum.getInlierCnt(), 2);
  EXPECT_EQ(sum.getModelResults().at(9).getNumOfCorresp(), 4);
  EXPECT_TRUE(EdgeTrackingValidator::sumResults({results[1], results[1]}).isZero());
  // Summing leaves the spread statistics uncomputed until they are asked for.
  EXPECT_TRUE(sum.isCacheDirty());

  // A scaled pose is used through its Euclidean part.
  const auto scaled = EdgeTrackingValidator::processViews(SimilarityTransform(EdgeTest::pose(0, 0, 0, 0, 0, 1), 2.0),
                                                          {views[0]}, settings());
  // If the scale of 2 were applied, the points would project elsewhere; the same two inliers show
  // that it is dropped.
  EXPECT_EQ(scaled[0].getInlierCnt(), 2);
}

TEST(EdgeTrackingValidationResult, ValidityTestsInOrder) {
  // 10 points, 6 inliers, 8 with hypotheses, an even spread.
  const auto make = [] { return EdgeTrackingValidationResult(10, 6, 8, {0, 0}, {70, 0, 0, 35}, true, {}, 60.0); };
  struct Case {
    const char* what;
    void (*tweak)(EdgeTrackingValidator::Settings&);
    bool valid;
  };
  // Each row changes one limit. The limits treat equality differently: a quality equal to its
  // minimum fails, while a minor deviation equal to its minimum passes.
  const Case cases[] = {
      {"defaults", [](EdgeTrackingValidator::Settings&) {}, true},
      {"count", [](EdgeTrackingValidator::Settings& s) { s.minNumOfCorresp = 11; }, false},
      {"with hypotheses", [](EdgeTrackingValidator::Settings& s) { s.minNumOfCorrespWithHypoth = 9; }, false},
      {"quality strict", [](EdgeTrackingValidator::Settings& s) { s.minQuality = 0.6; }, false},
      {"ratio", [](EdgeTrackingValidator::Settings& s) { s.minDistributionRatio = 0.71; }, false},  // ratio 0.7071
      {"minor deviation", [](EdgeTrackingValidator::Settings& s) { s.minStdDeviationB = std::sqrt(5.0); }, true},
      {"minor deviation above", [](EdgeTrackingValidator::Settings& s) { s.minStdDeviationB = 2.3; }, false},
  };
  for (const Case& c : cases) {
    EdgeTrackingValidator::Settings s = settings();
    // The settings are built anew for each row, so no change carries over to the next.
    c.tweak(s);
    EdgeTrackingValidationResult r = make();
    EXPECT_EQ(r.isValid(s), c.valid) << c.what;
  }
  // A result made from a point count alone is zero, and so is not valid however many points it
  // names.
  EdgeTrackingValidationResult zero(10, {});
  EXPECT_FALSE(zero.isValid(EdgeTrackingValidator::Settings{}));
}

TEST(EdgeTrackingValidationResult, JsonXmlAndAttributes) {
  EdgeTrackingValidationResult r(4, 3, 2, {1.5, 2.25}, {4.0, 1.0, 1.0, 2.0}, true, {}, 12.0);
  const Json::Value json = r.toJson();
  EXPECT_EQ(json["numOfCorresp"].asInt(), 4);
  EXPECT_EQ(json["numOfCorrespWithHypoth"].asInt(), 2);
  EXPECT_DOUBLE_EQ(json["quality"].asDouble(), 0.75);
  EXPECT_DOUBLE_EQ(json["stdDeviationB"].asDouble(), r.getStdDeviationB());
  EXPECT_EQ(json.size(), 5u);

  const std::string text = Testing::writeElement(r, "EdgeTrackingValidationResult");
  for (const char* part : {"projectedControlPointWithHypothAccum='[1.5 2.25 ]'", "distribution='[4  1  ; 1  2  ]'",
                           "NumOfCorresp='4'", "InlierCnt='3'", "IsZero='0'", "CacheDirty='0'"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  // The sums themselves are stored, not just the figures derived from them, so a result that was
  // read back can be compared exactly.
  EdgeTrackingValidationResult back;
  Testing::readElement(back, text, "EdgeTrackingValidationResult");
  EXPECT_EQ(back.getInlierCnt(), 3);
  EXPECT_EQ(back.getPositionSum(), r.getPositionSum());
  EXPECT_EQ(back.getDistribution(), r.getDistribution());
  EXPECT_FALSE(back.isZero());

  // In turn: too few numbers, too many, no brackets, and text that is not a number. Each must
  // throw instead of leaving a half-filled vector.
  for (const char* bad : {"[1.5 ]", "[1.5 2 3 ]", "1.5 2.25", "[1.5 x ]"}) {
    std::string broken = text;
    // The 11 is the length of the text searched for, including the blank before the closing
    // bracket.
    broken.replace(broken.find("[1.5 2.25 ]"), 11, bad);
    EdgeTrackingValidationResult target;
    EXPECT_THROW(Testing::readElement(target, broken, "EdgeTrackingValidationResult"), ParsingException) << bad;
  }

  EXPECT_EQ(r.getAttributes().getAttributeS("NumOfCorresp"), "4");
  EXPECT_EQ(r.getAttributes().getAttributeS("Quality"), "0.75");
  const EdgeTrackingValidationResult copy = r;
  EXPECT_EQ(copy.getAttributes().getAttributeS("NumOfCorresp"), "4");
}
