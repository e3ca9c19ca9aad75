#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <string>
#include <vector>

#include "Actions/KRVAction.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCvMat.h"
#include "OpenCV/KRVOCVFindChessboardCornersAction.h"
#include "TestSupport/KRVTestChessboard.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

using namespace KRV;

namespace {

using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

std::shared_ptr<ImageGREY> greyImage(const cv::Mat& pixels) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(static_cast<unsigned>(pixels.cols), static_cast<unsigned>(pixels.rows));
  pixels.copyTo(imageToCvMat(*image));
  return image;
}

/// A 10 x 7 board (9 x 6 inner corners), 40 px squares, slightly turned,
/// centred in a 640 x 480 image, or shifted so that its right part is cut off.
Testing::ChessboardImage board(bool partlyVisible = false) {
  Testing::ChessboardStyle style;
  style.blurSigma = 0.8;
  const cv::Point2d centre = partlyVisible ? cv::Point2d(560, 240) : cv::Point2d(320, 240);
  return Testing::renderChessboard(cv::Size(640, 480), Testing::headOnBoardToImage(1.0, 40.0, centre, 0.1), style);
}

struct Fixture {
  OCVFindChessboardCornersAction action;
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  ActionScope scope{data, nullptr};

  Fixture() {
    action.setKey(0, "Image");
    action.setKey(1, "Corners");
  }
  bool run(const cv::Mat& pixels) {
    data->set("Image", greyImage(pixels));
    action.init(scope);
    return action.apply(scope);
  }
  std::shared_ptr<Container> corners() { return data->get<Container>("Corners"); }
};

void expectPoint(const HomgPoint3d& p, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(p.x(), x);
  EXPECT_DOUBLE_EQ(p.y(), y);
  EXPECT_DOUBLE_EQ(p.z(), z);
  EXPECT_DOUBLE_EQ(p.w(), 1.0);
}

}  // namespace

TEST(OCVFindChessboardCornersAction, FoundBoardGivesTheDetectorsCornersWithTheCentredGrid) {
  const Testing::ChessboardImage rendered = board();
  Fixture f;
  ASSERT_TRUE(f.run(rendered.image));
  auto corners = f.corners();
  ASSERT_TRUE(corners);
  ASSERT_EQ(corners->size(), 54u);

  std::vector<cv::Point2f> expected;
  ASSERT_TRUE(cv::findChessboardCorners(rendered.image, cv::Size(9, 6), expected, 11));
  const std::vector<HomgPoint3d>& grid = f.action.getGridPoints();
  ASSERT_EQ(grid.size(), 54u);
  for (std::size_t i = 0; i < 54; ++i) {
    const HomgPointsCovCorrespondency& c = (*corners)[i];
    EXPECT_EQ(c.getID(), i);
    EXPECT_EQ(c.getState(), 3u);
    EXPECT_TRUE(c.isInlier());
    // The detector's corners (pixel centres at integers) in the SDK's
    // convention (centres at i + 0.5).
    EXPECT_EQ(c.get2DPoint().x(), static_cast<double>(expected[i].x) + 0.5);
    EXPECT_EQ(c.get2DPoint().y(), static_cast<double>(expected[i].y) + 0.5);
    EXPECT_EQ(c.get2DPoint().w(), 1.0);
    EXPECT_EQ(c.get3DPoint(), grid[i]);
    // The detector finds the rendered corners, in the renderer's order.
    EXPECT_NEAR(expected[i].x, rendered.corners[i].x, 0.5);
    EXPECT_NEAR(expected[i].y, rendered.corners[i].y, 0.5);
  }
  expectPoint(grid[0], -114.0, -71.25, 0.0);
  expectPoint(grid[8], 114.0, -71.25, 0.0);
  expectPoint(grid[45], -114.0, 71.25, 0.0);
  expectPoint(grid[53], 114.0, 71.25, 0.0);
  EXPECT_DOUBLE_EQ(grid[1].x() - grid[0].x(), 28.5);
  EXPECT_DOUBLE_EQ(grid[9].y() - grid[0].y(), 28.5);
  EXPECT_EQ(f.action.findChessboardFlags(), 11);
  f.action.getAttributes().setAttributeS("FastCheck", "0");
  EXPECT_EQ(f.action.findChessboardFlags(), 3);
}

// With the four-corner description the grid spans the configured top-left,
// top-right and bottom-left corners; the bottom-right one has no influence.
TEST(OCVFindChessboardCornersAction, FourCornerDescriptionSpansTheConfiguredCorners) {
  Fixture f;
  AttributeManager& a = f.action.getAttributes();
  ASSERT_TRUE(a.setAttributeS("UseSimple3DDescription", "0"));
  ASSERT_TRUE(a.setAttributeS("Corner_3_BR", "[-7 9 1e6]"));
  ASSERT_TRUE(f.run(board().image));
  const std::vector<HomgPoint3d>& grid = f.action.getGridPoints();
  ASSERT_EQ(grid.size(), 54u);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 9; ++c) expectPoint(grid[r * 9 + c], 100.0 * r, 100.0 * c, 0.0);

  // Back to the simple description: the corners are recomputed at once.
  ASSERT_TRUE(a.setAttributeS("UseSimple3DDescription", "1"));
  EXPECT_EQ(a.getAttributeS("Corner_1_TL"), "[-114 -71.25 0 ]");
  EXPECT_EQ(a.getAttributeS("Corner_3_BR"), "[114 71.25 0 ]");
}

// A board cut by the image border is not found: the container, filled by an
// earlier frame, ends up empty. So does a board of another pattern size, and
// a pattern size whose corner count does not fit 32 bits.
TEST(OCVFindChessboardCornersAction, IncompleteBoardsLeaveTheContainerEmpty) {
  struct Case {
    const char* name;
    bool partlyVisible;
    const char* width;
    const char* height;
  };
  const Case cases[] = {{"partly visible", true, "9", "6"},
                        {"other pattern", false, "7", "5"},
                        {"pattern product of 2^32", false, "65536", "65536"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    ASSERT_TRUE(f.run(board().image));
    ASSERT_EQ(f.corners()->size(), 54u);
    f.action.getAttributes().setAttributeS("PatternWidth", c.width);
    f.action.getAttributes().setAttributeS("PatternHeight", c.height);
    EXPECT_TRUE(f.run(board(c.partlyVisible).image));
    EXPECT_EQ(f.corners()->size(), 0u);
  }
}

TEST(OCVFindChessboardCornersAction, CornerTextsReadAndWrite) {
  struct Case {
    const char* text;
    const char* readBack;
  };
  const Case cases[] = {
      {"[1 2 3]", "[1 2 3 ]"},       {"[1, 2, 3]", "[1 0 0 ]"},        {"1 2 3", "[1 2 3 ]"},
      {"[a b c]", "[0 0 0 ]"},       {"[0.1 -2.5e3 7]", "[0.10000000000000001 -2500 7 ]"},
      {"", "[0 0 0 ]"},
  };
  OCVFindChessboardCornersAction action;
  AttributeManager& a = action.getAttributes();
  EXPECT_EQ(a.getAttributeS("Corner_1_TL"), "[0 0 0 ]");
  EXPECT_EQ(a.getAttributeS("Corner_2_TR"), "[0 800 0 ]");
  EXPECT_EQ(a.getAttributeS("Corner_3_BR"), "[500 800 0 ]");
  EXPECT_EQ(a.getAttributeS("Corner_4_BL"), "[500 0 0 ]");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(a.setAttributeS("Corner_1_TL", c.text));
    EXPECT_EQ(a.getAttributeS("Corner_1_TL"), c.readBack);
  }
}

// The image under the image key is never replaced: an image of another type
// stays and is reported; an absent one gets an empty grey image.
TEST(OCVFindChessboardCornersAction, UnusableImagesAreReportedAndKept) {
  Testing::LogCapture log;
  Fixture f;
  auto rgb = std::make_shared<ImageRGB>();
  rgb->allocate(64, 48);
  f.data->set("Image", rgb);
  f.action.init(f.scope);
  EXPECT_TRUE(f.action.apply(f.scope));
  EXPECT_EQ(f.data->get("Image"), rgb);
  EXPECT_FALSE(f.corners());

  f.data->erase("Image");
  f.data->set("Image", std::make_shared<ImageGREY>());
  EXPECT_TRUE(f.action.apply(f.scope));

  f.data->clear();
  EXPECT_TRUE(f.action.apply(f.scope));
  auto created = f.data->get<ImageGREY>("Image");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->getWidth(), 0u);
  EXPECT_FALSE(f.corners());

  const std::vector<std::string> lines = log.take();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("OCVFindChessboardCornersAction::apply input image Image is not a grey image\n"),
            std::string::npos);
  EXPECT_NE(lines[1].find("OCVFindChessboardCornersAction::apply empty input image Image\n"), std::string::npos);
  EXPECT_NE(lines[2].find("OCVFindChessboardCornersAction::apply empty input image Image\n"), std::string::npos);
}

TEST(OCVFindChessboardCornersAction, EmptyOutputKeyWritesNothing) {
  Fixture f;
  f.action.setKey(1, "");
  EXPECT_TRUE(f.run(board().image));
  EXPECT_EQ(f.data->size(), 1u);
}

// OpenCV refuses pattern sides of 2 or less; its exception leaves apply.
TEST(OCVFindChessboardCornersAction, PatternSideOfTwoThrowsOpenCVsError) {
  for (const char* attribute : {"PatternWidth", "PatternHeight"}) {
    SCOPED_TRACE(attribute);
    Fixture f;
    f.action.getAttributes().setAttributeS(attribute, "2");
    EXPECT_THROW(f.run(board().image), cv::Exception);
  }
}

TEST(OCVFindChessboardCornersAction, IsCreatedByItsTypeName) {
  const std::unique_ptr<Base> object = TypeFactory::create("Action", "OCVFindChessboardCornersAction");
  ASSERT_TRUE(dynamic_cast<OCVFindChessboardCornersAction*>(object.get()));
  EXPECT_EQ(object->getCategory(), "Action");
}
