// Debug drawing of edge tracking: the geometry drawing action's declaration
// and its missing-slot rule, and line control points coloured by their
// inlier history.
#include <gtest/gtest.h>

#include "DataBases/KRVDataSet.h"
#include "EdgeTestScene.h"
#include "EdgeTracker/KRVDrawGeometryContainerIntoImageAction.h"
#include "EdgeTracker/KRVLineControlPointDrawing.h"
#include "Geometry/KRVGeometryContainer.h"
#include "Geometry/KRVLine.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

// Checks debug drawing along two routes. The action takes its inputs from a data set: key 0 names
// the geometry slot, key 1 the image it changes in place, and apply looks both up at each call.
// The free drawing functions take a container and a camera, project the drawing points and colour
// them by inlier statistics or by one given colour. Results are judged by single pixels, picked as
// row times width plus column.
TEST(DrawGeometryContainerIntoImageAction, DeclaresItsSlotsAndDrawSize) {
  DrawGeometryContainerIntoImageAction action;
  const auto& keys = action.getKeys();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].description, "input geo container to be drawn");
  EXPECT_EQ(keys[0].direction, Action::KeyIn);
  EXPECT_EQ(keys[1].description, "image to be drawn, inout");
  EXPECT_EQ(keys[1].direction, Action::KeyInOut);
  EXPECT_EQ(keys[0].key, "GeometryContainer");
  EXPECT_EQ(action.getAttributes().getAttributeS("DrawSize"), "2");
  EXPECT_TRUE(action.getAttributes().setAttributeS("DrawSize", "5"));
  EXPECT_EQ(action.drawSize, 5);
}

TEST(DrawGeometryContainerIntoImageAction, DrawsOrReportsAMissingSlot) {
  DrawGeometryContainerIntoImageAction action;
  action.getKey(0) = "geometry";
  action.getKey(1) = "image";
  ActionScope scope(std::make_shared<DataSet>(), nullptr);
  auto image = std::make_shared<ImageGREY>(EdgeTest::greyImage(10, 10, 0));
  scope.dataSet->set("image", image);
  Testing::LogCapture log;
  // Init succeeds although the geometry slot is still empty; the slots are tested in apply, so
  // they may be filled after init.
  EXPECT_TRUE(action.init(scope));
  EXPECT_FALSE(action.apply(scope));
  // A slot holding another type counts as missing. Both failing calls log one line each, which
  // gives the two lines below.
  scope.dataSet->set("geometry", std::make_shared<ImageGREY>());  // another type
  EXPECT_FALSE(action.apply(scope));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[1].find("DrawGeometryContainerIntoImageAction::apply: Mandatory slot not present."),
            std::string::npos)
      << log.lines[1];

  auto geometry = std::make_shared<GeometryContainer>();
  // The raw pointer goes into the container and must not be deleted here.
  auto* line = new Line(1.0, 4.0, 8.0, 4.0);
  line->setColor(1.0f, 1.0f, 1.0f);
  geometry->push_back(line);
  scope.dataSet->set("geometry", geometry);
  action.drawSize = 3;
  EXPECT_TRUE(action.apply(scope));
  // The line lies on row 4, so a draw size of 3 covers rows 3 to 5 and leaves row 6 at 0.
  for (int y : {3, 4, 5}) EXPECT_EQ(image->getPixels()[y * 10 + 5].value, 255) << y;
  EXPECT_EQ(image->getPixels()[6 * 10 + 5].value, 0);
}

TEST(LineControlPointDrawing, InlierRatioColours) {
  struct Case {
    uint32_t outliers, inliers;
    PixelRGB color;
  };
  EXPECT_EQ(ImageDrawUtils::inlierRatioColor(nullptr).g, 255);
  // The colour runs from red over yellow to green with the inlier share. For 1 of 4 green is 2 *
  // 0.25 * 255 = 127.5, cut to 127; no samples give the same yellow as one half.
  for (const Case& c : {Case{0, 0, {255, 255, 0}}, Case{3, 1, {255, 127, 0}}, Case{0, 4, {0, 255, 0}},
                        Case{1, 1, {255, 255, 0}}, Case{1, 3, {127, 255, 0}}, Case{4, 0, {255, 0, 0}}}) {
    CorrespondencyStatistics s;
    for (uint32_t i = 0; i < c.outliers; ++i) s.add(false);
    for (uint32_t i = 0; i < c.inliers; ++i) s.add(true);
    const PixelRGB got = ImageDrawUtils::inlierRatioColor(&s);
    EXPECT_EQ((std::array<int, 3>{got.r, got.g, got.b}), (std::array<int, 3>{c.color.r, c.color.g, c.color.b}))
        << c.outliers << " / " << c.inliers;
  }
}

TEST(LineControlPointDrawing, DrawsTheVisualisationSegmentsOfTheSelectedModel) {
  LineControlPointCorrespondencyContainer container;
  const auto segment = [](double v) {
    // From image (300, v) to (340, v) under the camera 1 m in front of z = 0.
    LineControlPointCorrespondency p;
    // With focal length 600 and depth 1, x = 20 / 600 lands 20 pixels right of column 320. For v =
    // 100, y is -140 / 600 and lands on row 100.
    p.setDrawingPoints({-20.0 / 600.0, (v - 240.0) / 600.0, 0.0}, {20.0 / 600.0, (v - 240.0) / 600.0, 0.0});
    return p;
  };
  container.push_back(segment(100.0));
  container.elements().back().setModelIDs(ModelIDs(3, 7));
  container.push_back(segment(200.0));
  container.elements().back().setModelIDs(ModelIDs(3));
  Camera camera(EdgeTest::intrinsics640(), EdgeTest::pose(0, 0, 0, 0, 0, 1));
  ImageRGBA image;
  image.allocate(640, 480);
  image.clear();
  CorrespondencyStatisticsStore store;  // no entries: yellow
  ImageDrawUtils::drawLineControlPointCorrespondenciesIntoImage(container, image, camera, store, 1, 7u);
  const PixelRGBA drawn = image.getPixels()[100 * 640 + 320];
  EXPECT_EQ((std::array<int, 4>{drawn.r, drawn.g, drawn.b, drawn.a}), (std::array<int, 4>{255, 255, 0, 255}));
  EXPECT_EQ(image.getPixels()[200 * 640 + 320].a, 0);  // model 3 only: not drawn
  // Without a model argument both segments are drawn, so row 200 now turns blue.
  ImageDrawUtils::drawLineControlPointCorrespondenciesIntoImage(container, image, camera, PixelRGB{0, 0, 255}, 1);
  EXPECT_EQ(image.getPixels()[200 * 640 + 320].b, 255);
}
