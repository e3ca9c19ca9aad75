// Line model from a depth image: the border rule, straight contours sampled
// into control points, cuts at depth steps and model-id changes, and images
// of any content traced without reading outside them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Base/KRVException.h"
#include "EdgeTestScene.h"
#include "EdgeTracker/KRVDepthContourLineModel.h"

using namespace KRV;

namespace {

// 30 x 40 depth image under a camera at the origin; negative left of
// column `edge`, positive from there on, |depth| = `depth(y)`.
template <typename Depth>
ImageZBuffer splitImage(int edge, Depth depth, unsigned width = 30, unsigned height = 40) {
  ImageZBuffer image;
  image.allocate(width, height);
  image.setCamera(Camera(IntrinsicData(Resolution(width, height), 1.0, 1.0, 0.5, 0.5, 0.0),
                         EuclideanTransform::identity()),
                  0.1f, 100.0f);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      image.getPixels()[y * width + x].value = float(int(x) < edge ? -depth(y) : depth(y));
  return image;
}

DepthContourParameters lineParameters(int32_t spacing) {
  DepthContourParameters p;
  p.sampleSpacing = spacing;
  return p;
}

}  // namespace

TEST(DepthContourLineModel, RefusesOtherImagesAndClearsTheBorder) {
  ImageGREY grey = EdgeTest::greyImage(10, 10, 1);
  try {
    extractDepthContourLineModel(grey, nullptr, {});
    ADD_FAILURE() << "no exception";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "Unsupported image type.");
  }
  ImageZBuffer flat = splitImage(-1, [](unsigned) { return 1.0f; }, 8, 6);
  EXPECT_EQ(extractDepthContourLineModel(flat, nullptr, {}).size(), 0u);
  for (unsigned y = 0; y < 6; ++y)
    for (unsigned x = 0; x < 8; ++x) {
      const bool border = x == 0 || y == 0 || x == 7 || y == 5;
      EXPECT_EQ(flat.getPixels()[y * 8 + x].value, border ? 0.0f : 1.0f) << x << ", " << y;
    }
  ImageZBuffer tiny = splitImage(1, [](unsigned) { return 1.0f; }, 2, 2);
  EXPECT_EQ(extractDepthContourLineModel(tiny, nullptr, {}).size(), 0u);
}

TEST(DepthContourLineModel, StraightEdgeBecomesEvenlySpacedControlPoints) {
  // The edge at column 15 is traced from vertex row 3 to the last row: a
  // contour of height - 3 points whose ends lie height - 4 pixels apart.
  struct Case {
    unsigned height;
    int32_t spacing;
    std::vector<double> ys;
  };
  const Case cases[] = {
      {44, 10, {11.0, 19.0, 27.0, 35.0}},  // 40 px: t = 0.2 ... 0.8
      {19, 10, {10.5}},                    // 15 px: one point at t = 0.5
      {40, 10, {12.0, 21.0, 30.0}},
      {9, 3, {5.5}},  // 6 contour points, 5 px: kept, one point
      {8, 1, {}},     // 5 contour points: dropped
  };
  for (const Case& c : cases) {
    ImageZBuffer image = splitImage(15, [](unsigned) { return 2.0f; }, 30, c.height);
    const auto points = extractDepthContourLineModel(image, nullptr, lineParameters(c.spacing));
    std::vector<double> ys;
    for (const auto& p : points) {
      ys.push_back(p.imagePoint()[1]);
      EXPECT_NEAR(p.imagePoint()[0], 15.0, 1e-5);
      EXPECT_EQ(p.direction2D(), (LineControlPointCorrespondency::Vector2{0.0, double(c.height) - 4.0}));
      EXPECT_DOUBLE_EQ(p.controlPoint()[2], 2.0);
      // Unprojected with fx = 30, cx = 15, fy = cy * 2.
      EXPECT_NEAR(p.controlPoint()[1], (p.imagePoint()[1] - c.height / 2.0) / double(c.height) * 2.0, 1e-6);
    }
    ASSERT_EQ(ys.size(), c.ys.size()) << c.height;
    for (std::size_t k = 0; k < ys.size(); ++k) EXPECT_NEAR(ys[k], c.ys[k], 1e-5) << c.height;  // single precision
  }
  // Visualisation segments meet halfway and span the piece.
  ImageZBuffer image = splitImage(15, [](unsigned) { return 2.0f; }, 30, 44);
  const auto points = extractDepthContourLineModel(image, nullptr, lineParameters(10));
  ASSERT_EQ(points.size(), 4u);
  const double F = (3.0 - 22.0) / 44.0 * 2.0, L = (43.0 - 22.0) / 44.0 * 2.0;
  EXPECT_NEAR(points[0].drawingPoint1()[1], F, 1e-6);
  EXPECT_NEAR(points[3].drawingPoint2()[1], L, 1e-6);
  for (std::size_t k = 0; k + 1 < points.size(); ++k)
    EXPECT_NEAR(points[k].drawingPoint2()[1], points[k + 1].drawingPoint1()[1], 1e-6);
  DepthContourParameters whole = lineParameters(10);
  whole.centredSegments = false;
  ImageZBuffer again = splitImage(15, [](unsigned) { return 2.0f; }, 30, 44);
  const auto wholePieces = extractDepthContourLineModel(again, nullptr, whole);
  EXPECT_NEAR(wholePieces[1].drawingPoint1()[1], F, 1e-6);
  EXPECT_NEAR(wholePieces[1].drawingPoint2()[1], L, 1e-6);
}

TEST(DepthContourLineModel, ControlPointsOfSlantedEdgesLieOnTheEdges) {
  // A square turned by `angle` about a centre off the pixel grid, depth 2
  // inside and -2 outside (sign by pixel centre). Its outline steps around
  // the true sides; the control points of each straight piece must follow
  // the side itself, not the chord between two of the steps' corners.
  constexpr unsigned W = 80, H = 80;
  for (const double angle : {0.12, 0.35, 0.61, 1.0}) {
    SCOPED_TRACE(angle);
    const double cx = 40.3, cy = 39.6, half = 24.0, c = std::cos(angle), s = std::sin(angle);
    // Signed distance outside the nearest side.
    const auto outside = [&](double x, double y) {
      const double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
      return std::max(std::fabs(u), std::fabs(v)) - half;
    };
    ImageZBuffer image;
    image.allocate(W, H);
    image.setCamera(Camera(IntrinsicData(Resolution(W, H), 1.0, 1.0, 0.5, 0.5, 0.0), EuclideanTransform::identity()),
                    0.1f, 100.0f);
    for (unsigned y = 0; y < H; ++y)
      for (unsigned x = 0; x < W; ++x)
        image.getPixels()[y * W + x].value = outside(x + 0.5, y + 0.5) <= 0.0 ? 2.0f : -2.0f;
    const auto points = extractDepthContourLineModel(image, nullptr, lineParameters(5));
    ASSERT_GT(points.size(), 20u);
    double sum = 0.0, largest = 0.0;
    for (const auto& p : points) {
      const double d = outside(p.imagePoint()[0], p.imagePoint()[1]);
      sum += d;
      largest = std::max(largest, std::fabs(d));
      // The 3D point is the image point unprojected at depth 2 (fx = 80, cx = 40).
      EXPECT_NEAR(p.controlPoint()[0], (p.imagePoint()[0] - 40.0) / 80.0 * 2.0, 1e-5);
      EXPECT_NEAR(p.controlPoint()[1], (p.imagePoint()[1] - 40.0) / 80.0 * 2.0, 1e-5);
    }
    EXPECT_LT(std::fabs(sum / double(points.size())), 0.05) << "mean offset outwards";
    EXPECT_LT(largest, 0.3) << "largest offset";
  }
}

TEST(DepthContourLineModel, SamplingWithoutLineFit) {
  ImageZBuffer image = splitImage(15, [](unsigned) { return 2.0f; }, 30, 40);
  DepthContourParameters p = lineParameters(10);
  p.sampleWithoutLineFit = true;
  const auto points = extractDepthContourLineModel(image, nullptr, p);
  std::vector<double> ys;
  for (const auto& c : points) ys.push_back(c.imagePoint()[1]);
  EXPECT_EQ(ys, (std::vector<double>{8.0, 18.0, 28.0}));  // windows 3-13, 13-23, 23-33
  ASSERT_EQ(points.size(), 3u);
  EXPECT_NEAR(points[0].controlPoint()[1], (8.0 - 20.0) / 40.0 * 2.0, 1e-6);  // the point 5 after the start
  EXPECT_EQ(points[0].direction2D(), (LineControlPointCorrespondency::Vector2{0.0, 10.0}));
}

TEST(DepthContourLineModel, DepthStepsAndModelChangesCutTheContour) {
  // Depth 1 above row 20, 2 from there: the jump exceeds 50 / 1000.
  ImageZBuffer image = splitImage(15, [](unsigned y) { return y < 20 ? 1.0f : 2.0f; });
  const auto points = extractDepthContourLineModel(image, nullptr, lineParameters(5));
  ASSERT_GT(points.size(), 2u);
  bool near = false, far = false;
  for (const auto& p : points) {
    const double z = p.controlPoint()[2];
    EXPECT_TRUE(z == 1.0 || z == 2.0) << z;  // no piece spans the jump
    near = near || z == 1.0;
    far = far || z == 2.0;
  }
  EXPECT_TRUE(near && far);

  // One depth, model 4 above row 20 and model 9 below.
  ImageZBuffer flat = splitImage(15, [](unsigned) { return 2.0f; });
  ImageGREY32 ids;
  ids.allocate(30, 40);
  for (unsigned y = 0; y < 40; ++y)
    for (unsigned x = 0; x < 30; ++x) ids.getPixels()[y * 30 + x].value = y < 20 ? 4 : 9;
  const auto byModel = extractDepthContourLineModel(flat, &ids, lineParameters(5));
  ASSERT_GT(byModel.size(), 2u);
  for (const auto& p : byModel) {
    EXPECT_EQ(p.modelIDs().type, 1u);
    EXPECT_TRUE(p.modelIDs().first == 4 || p.modelIDs().first == 9);
    // Every piece stays on one side of row 20.
    EXPECT_EQ(p.drawingPoint1()[1] < 0.0, p.drawingPoint2()[1] <= 0.0) << p.imagePoint()[1];
  }
}

TEST(DepthContourLineModel, AnyContentIsTracedInsideTheImage) {
  std::mt19937 random(11);
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 0.0f, -0.0f};
  for (int trial = 0; trial < 60; ++trial) {
    const unsigned width = 3 + random() % 60, height = 3 + random() % 60;
    ImageZBuffer image;
    image.allocate(width, height);
    image.setCamera(Camera(IntrinsicData(Resolution(width, height), 1.0, 1.0, 0.5, 0.5, 0.0),
                           EuclideanTransform::identity()),
                    0.1f, 100.0f);
    ImageGREY32 ids;
    ids.allocate(width, height);
    for (std::size_t i = 0; i < image.getPixelCount(); ++i) {
      const unsigned kind = random() % 10;
      image.getPixels()[i].value = kind == 0 ? specials[random() % 5] : float(int(random() % 200) - 100) / 10.0f;
      ids.getPixels()[i].value = random() % 3;
    }
    DepthContourParameters parameters;
    parameters.sampleSpacing = int32_t(random() % 12) - 1;
    parameters.sampleWithoutLineFit = trial % 2 == 0;
    const auto points = extractDepthContourLineModel(image, trial % 3 == 0 ? nullptr : &ids, parameters);
    for (const auto& p : points) {
      EXPECT_GE(p.imagePoint()[0], 0.0);
      EXPECT_LE(p.imagePoint()[0], double(width));
      EXPECT_GE(p.imagePoint()[1], 0.0);
      EXPECT_LE(p.imagePoint()[1], double(height));
    }
  }
}
