#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ChArUco/KRVCharucoDetection.h"
#include "CharucoRender.h"

using namespace KRV;
using namespace ChArUcoTest;

namespace {

// A plain checkerboard of 3 x 3 squares (no markers: the pass only reads the
// pairs it is given) on white, `pixels` per square, the board's top-left
// edge at pixel edge (ox, oy). Its four inner corners are the samples of a
// 3 x 3 board with small markers, whose windows are limited by the board's
// outer margin to about 0.35 of a square.
struct SyntheticBoard {
  int pixels = 40, ox = 20, oy = 20, width = 160, height = 160;

  /// Board corner (i, j) in pixel-centre coordinates.
  cv::Point2d corner(int i, int j) const { return {ox - 0.5 + i * pixels, oy - 0.5 + j * pixels}; }

  cv::Mat render() const {
    cv::Mat m(height, width, CV_8UC1, cv::Scalar(255));
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        if ((r + c) % 2 == 0) cv::rectangle(m, cv::Rect(ox + c * pixels, oy + r * pixels, pixels, pixels), 0, cv::FILLED);
    return m;
  }

  /// The board's four outer corners, their image points moved by (dx, dy).
  MarkerCornerPairs pairs(const CharucoBoard& board, double dx, double dy) const {
    const double s = board.getSquaresSize();
    MarkerCornerPairs out;
    for (const auto& [i, j] : std::vector<std::pair<int, int>>{{0, 0}, {3, 0}, {3, 3}, {0, 3}}) {
      const cv::Point2d q = corner(i, j);
      out.emplace_back(HomgPoint2T<double>(i * s, j * s, 1.0), HomgPoint2T<double>(q.x + dx, q.y + dy, 1.0));
    }
    return out;
  }
};

CharucoBoard smallMarkerBoard() { return CharucoBoard(DictionaryType("DICT_4X4_50"), 0, 0.01, 0.04, 3, 3, 0); }

struct Quadrants {
  int halfSize = 0;  ///< 0: no patch
  uint8_t topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
};

/// Repaints the square of half size q.halfSize about an inner corner.
void paint(cv::Mat& m, cv::Point2d corner, const Quadrants& q) {
  if (q.halfSize == 0) return;
  const int cx = int(corner.x + 0.5), cy = int(corner.y + 0.5), h = q.halfSize;
  m(cv::Rect(cx - h, cy - h, h, h)).setTo(q.topLeft);
  m(cv::Rect(cx, cy - h, h, h)).setTo(q.topRight);
  m(cv::Rect(cx - h, cy, h, h)).setTo(q.bottomLeft);
  m(cv::Rect(cx, cy, h, h)).setTo(q.bottomRight);
}

}  // namespace

// Inside the pass a refined corner is rejected when its window lacks
// contrast or when it is not point-symmetric like a checkerboard corner; a
// flat window is rejected whatever the thresholds. The
// first inner corner is repainted (its window half-size is 11); the other
// three are untouched and accepted in every row. The pass gets the pairs a
// little off, as a marker detector gives them.
TEST(CharucoDetection, PassRejectsLowContrastAndNonCorners) {
  struct Case {
    const char* name;
    Quadrants patch;
    float homogeneousRegionThres;
    double cornernessThres;
    bool valid;
  };
  const Case cases[] = {
      {"checkerboard corner", {}, 10.0f, 0.3, true},
      // The contrast is measured in the window only: 126 - 120 = 6.
      {"contrast 6, threshold 10", {15, 120, 126, 126, 120}, 10.0f, 0.3, false},
      {"contrast 6, threshold 6.5", {15, 120, 126, 126, 120}, 6.5f, 0.3, false},
      {"contrast 6, threshold 5.5", {15, 120, 126, 126, 120}, 5.5f, 0.3, true},
      {"low contrast nearer than the window edge", {8, 120, 126, 126, 120}, 10.0f, 0.3, true},
      // One dark quadrant: refined onto it, but cornerness about 0.82.
      {"L-shaped corner", {15, 0, 255, 255, 255}, 10.0f, 0.3, false},
      {"L-shaped corner, cornerness threshold 0.9", {15, 0, 255, 255, 255}, 10.0f, 0.9, true},
      // Full contrast, cornerness about 0.99.
      {"straight edge", {15, 0, 255, 0, 255}, 10.0f, 0.3, false},
      // No contrast, and a flat window has no cornerness (NaN) at all.
      {"flat window", {15, 128, 128, 128, 128}, 10.0f, 0.3, false},
      {"flat window, thresholds open", {15, 128, 128, 128, 128}, -1000.0f, 1e9, false},
  };
  const CharucoBoard board = smallMarkerBoard();
  const SyntheticBoard synthetic;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat mat = synthetic.render();
    paint(mat, synthetic.corner(1, 1), c.patch);
    CharucoDetectionParameters settings;
    settings.homogeneousRegionThres = c.homogeneousRegionThres;
    settings.cornernessThres = c.cornernessThres;
    const ChessBoardCornerResult r =
        detectChessBoardCorners(board, toImage(mat), synthetic.pairs(board, 0.3, -0.2), settings);
    ASSERT_EQ(r.corners.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
      SCOPED_TRACE(j);
      ASSERT_EQ(r.windowSizes[j], 11u);
      EXPECT_EQ(r.corners[j].valid, j == 0 ? c.valid : true);
      if (!r.corners[j].valid) continue;
      const cv::Point2d truth = synthetic.corner(1 + int(j % 2), 1 + int(j / 2));
      EXPECT_NEAR(r.corners[j].imagePoint.x(), truth.x, 0.05);
      EXPECT_NEAR(r.corners[j].imagePoint.y(), truth.y, 0.05);
    }
  }
}

// A refined corner closer to the image border than the minimum window size
// (the distance rounded up) is rejected. With a safety factor of at most 1
// and an exact prediction the window (at most the border distance, scaled)
// falls below the minimum first, so the corner is skipped unrefined; the
// border test decides when the refinement moves the corner towards the
// border (a prediction some pixels inward) or when the safety factor
// exceeds 1. Two inner corners lie 12.5 px from the left border (border
// distance 13), the other two far inside; only the minimum differs between
// the rows of a pair, the window and the refined point stay the same.
TEST(CharucoDetection, PassRejectsCornersNearTheBorder) {
  struct Case {
    const char* name;
    double safetyFactor;
    uint32_t minimumWindow;
    double inward;  ///< prediction error away from the border, pixels
    uint32_t window;
    enum { Accepted, RejectedRefined, SkippedAsPredicted } outcome;
  };
  const Case cases[] = {
      {"exact prediction: window 9, minimum 9", 0.8, 9, 0.0, 9, Case::Accepted},
      {"exact prediction: window 9 below minimum 10", 0.8, 10, 0.0, 9, Case::SkippedAsPredicted},
      {"exact prediction: window 9 below minimum 14", 0.8, 14, 0.0, 9, Case::SkippedAsPredicted},
      {"6 px inward: window 14, border 13, minimum 13", 0.8, 13, 6.0, 14, Case::Accepted},
      {"6 px inward: window 14, border 13, minimum 14", 0.8, 14, 6.0, 14, Case::RejectedRefined},
      {"safety 1.2: window 14, border 13, minimum 13", 1.2, 13, 0.0, 14, Case::Accepted},
      {"safety 1.2: window 14, border 13, minimum 14", 1.2, 14, 0.0, 14, Case::RejectedRefined},
  };
  const CharucoBoard board = smallMarkerBoard();
  SyntheticBoard synthetic;
  synthetic.pixels = 80;
  synthetic.ox = -67;  // inner corner column 1 at x = 12.5
  synthetic.width = 180;
  synthetic.height = 270;
  const ImageGREY image = toImage(synthetic.render());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharucoDetectionParameters settings;
    settings.refinementWindowSafetyFactor = c.safetyFactor;
    settings.minimumRefinementWindowSize = c.minimumWindow;
    const ChessBoardCornerResult r =
        detectChessBoardCorners(board, image, synthetic.pairs(board, c.inward, 0.2), settings);
    ASSERT_EQ(r.corners.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
      SCOPED_TRACE(j);
      const ChessBoardCorner& corner = r.corners[j];
      const cv::Point2d truth = synthetic.corner(1 + int(j % 2), 1 + int(j / 2));
      if (j % 2 == 1) {
        EXPECT_TRUE(corner.valid);
        continue;
      }
      ASSERT_NEAR(truth.x, 12.5, 1e-12);
      EXPECT_EQ(r.windowSizes[j], c.window);
      EXPECT_EQ(corner.valid, c.outcome == Case::Accepted);
      if (c.outcome == Case::SkippedAsPredicted) {
        EXPECT_EQ(corner.imagePoint.x(), r.predictedCorners[j].imagePoint.x());
        EXPECT_EQ(corner.imagePoint.y(), r.predictedCorners[j].imagePoint.y());
      } else {
        EXPECT_NEAR(corner.imagePoint.x(), truth.x, 0.05);
        EXPECT_NEAR(corner.imagePoint.y(), truth.y, 0.05);
      }
    }
  }
}
