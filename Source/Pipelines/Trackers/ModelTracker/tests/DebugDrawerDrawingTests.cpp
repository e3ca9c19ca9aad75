#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <utility>

#include "ModelTracker/KRVDebugDrawer.h"

using namespace KRV;

namespace {

// 64 × 48 pixels, focal length 60, principal point at the centre: a point at
// depth 1 with x = 0.1 lies 6 px right of the centre.
IntrinsicData smallCamera() { return IntrinsicData(Resolution(64, 48), 60.0 / 64.0, 60.0 / 48.0, 0.5, 0.5, 0.0); }

// One control point whose visualisation segment runs horizontally at row
// 24 + 60·y from column 26 to 38.
LineControlPointCorrespondency segmentAt(double y, uint32_t id, uint32_t modelID) {
  LineControlPointCorrespondency p;
  p.setDrawingPoints({-0.1, y, 1.0}, {0.1, y, 1.0});
  p.setID(id);
  p.setModelIDs(ModelIDs(modelID));
  return p;
}

LineControlPointCorrespondencyContainer twoSegments() {
  LineControlPointCorrespondencyContainer lineModel;
  lineModel.push_back(segmentAt(-0.2, 1, 5));  // row 12
  lineModel.push_back(segmentAt(0.2, 2, 6));   // row 36
  return lineModel;
}

using Colors = std::set<std::array<int, 4>>;

// The distinct colours (r, g, b, a) of one image row.
Colors rowColors(const ImageRGBA& image, int row) {
  Colors colors;
  for (uint64_t x = 0; x < image.getWidth(); ++x) {
    const PixelRGBA p = image.getPixels()[row * image.getWidth() + x];
    colors.insert({p.r, p.g, p.b, p.a});
  }
  return colors;
}

bool isCleared(const ImageRGBA& image) {
  ImageRGBA cleared;
  cleared.allocate(64, 48);
  cleared.clear();
  return image.getResolution().getWidth() == 64 && image.getResolution().getHeight() == 48 &&
         std::memcmp(image.getData(), cleared.getData(), 64 * 48 * sizeof(PixelRGBA)) == 0;
}

const Colors kBackground = {{0, 0, 0, 0}};

TEST(DebugDrawerDrawing, OtherOrDisabledStatesGiveAClearedImage) {
  DebugDrawer::Configuration c;
  c.tracked.enabled = true;
  c.critical.enabled = true;
  const CorrespondencyStatisticsStore results;
  for (int32_t state : {2, 3, -1, 4}) {
    const auto image =
        DebugDrawer::drawLineModel(c, twoSegments(), results, smallCamera(), EuclideanTransform::identity(), state);
    ASSERT_TRUE(image);
    EXPECT_TRUE(isCleared(*image)) << state;
  }
  // Colouring per correspondence does not draw in a disabled state either.
  c.colorMode = DebugDrawer::kPerCorrespondencyColorMode;
  EXPECT_TRUE(isCleared(
      *DebugDrawer::drawLineModel(c, twoSegments(), results, smallCamera(), EuclideanTransform::identity(), 2)));
}

TEST(DebugDrawerDrawing, DrawsInTheStyleOfTheState) {
  DebugDrawer::Configuration c;
  c.setEnabled(true);
  c.critical.lineWidth = 1;
  c.lost.lineWidth = 3;
  const CorrespondencyStatisticsStore results;
  const struct {
    int32_t state;
    std::array<int, 4> color;
    std::set<int> rows;  // the rows around 12 that are drawn
  } cases[] = {
      {0, {0, 255, 0, 255}, {12, 13}},
      {1, {255, 255, 0, 255}, {12}},
      {2, {255, 0, 0, 255}, {11, 12, 13}},
  };
  for (const auto& test : cases) {
    const auto image =
        DebugDrawer::drawLineModel(c, twoSegments(), results, smallCamera(), EuclideanTransform::identity(), test.state);
    for (int row = 9; row <= 15; ++row) {
      if (test.rows.count(row)) {
        EXPECT_EQ(rowColors(*image, row), (Colors{{0, 0, 0, 0}, test.color})) << test.state << " row " << row;
        // Columns 26 to 38 are the segment.
        EXPECT_EQ(image->getPixels()[row * 64 + 26].a, 255);
        EXPECT_EQ(image->getPixels()[row * 64 + 38].a, 255);
        EXPECT_EQ(image->getPixels()[row * 64 + 25].a, 0);
        EXPECT_EQ(image->getPixels()[row * 64 + 39].a, 0);
      } else {
        EXPECT_EQ(rowColors(*image, row), kBackground) << test.state << " row " << row;
      }
    }
    EXPECT_EQ(rowColors(*image, 36).size(), 2u) << test.state;  // the second segment
  }
}

TEST(DebugDrawerDrawing, ModelFilterAndPerCorrespondencyColours) {
  DebugDrawer::Configuration c;
  c.tracked.enabled = true;
  c.tracked.lineWidth = 1;
  c.modelFilter = 6u;
  const CorrespondencyStatisticsStore none;
  auto image = DebugDrawer::drawLineModel(c, twoSegments(), none, smallCamera(), EuclideanTransform::identity(), 0);
  EXPECT_EQ(rowColors(*image, 12), kBackground);
  EXPECT_EQ(rowColors(*image, 36), (Colors{{0, 0, 0, 0}, {0, 255, 0, 255}}));

  // Point 1 was always an inlier (green), point 2 was never seen (yellow).
  c.modelFilter.reset();
  c.tracked.color = {0, 0, 255};
  c.colorMode = DebugDrawer::kPerCorrespondencyColorMode;
  LineControlPointCorrespondencyContainer inliers;
  inliers.push_back(segmentAt(-0.2, 1, 5));
  inliers.elements().back().setInlier(true);
  CorrespondencyStatisticsStore results;
  for (int step = 0; step < 3; ++step) results.updateStatistics(inliers);
  image = DebugDrawer::drawLineModel(c, twoSegments(), results, smallCamera(), EuclideanTransform::identity(), 0);
  EXPECT_EQ(rowColors(*image, 12), (Colors{{0, 0, 0, 0}, {0, 255, 0, 255}}));
  EXPECT_EQ(rowColors(*image, 36), (Colors{{0, 0, 0, 0}, {255, 255, 0, 255}}));
}

TEST(DebugDrawerDrawing, HugeLineWidthDrawsLikeTheWidestUsefulOne) {
  // Wider than twice the image, a line covers the whole image across; the
  // largest width the settings can hold must draw the same, not run for ages.
  DebugDrawer::Configuration c;
  c.tracked.enabled = true;
  LineControlPointCorrespondencyContainer lineModel;
  lineModel.push_back(segmentAt(-0.2, 1, 5));
  const CorrespondencyStatisticsStore results;
  c.tracked.lineWidth = 200;
  const auto wide = DebugDrawer::drawLineModel(c, lineModel, results, smallCamera(), EuclideanTransform::identity(), 0);
  for (uint32_t width : {0x7fffffffu, 0xfffffff0u}) {
    c.tracked.lineWidth = width;
    const auto huge =
        DebugDrawer::drawLineModel(c, lineModel, results, smallCamera(), EuclideanTransform::identity(), 0);
    EXPECT_EQ(std::memcmp(huge->getData(), wide->getData(), 64 * 48 * sizeof(PixelRGBA)), 0) << width;
  }
  EXPECT_EQ(rowColors(*wide, 0), (Colors{{0, 0, 0, 0}, {0, 255, 0, 255}}));
  EXPECT_EQ(rowColors(*wide, 47), (Colors{{0, 0, 0, 0}, {0, 255, 0, 255}}));
}

}  // namespace
