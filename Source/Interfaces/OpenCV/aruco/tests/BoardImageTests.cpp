// Printable boards of the built-in markers: grid, chessboard and frame
// layouts, their configurations, and the marker detector reading them back.

#include <gtest/gtest.h>

#include <set>

#include "ArucoErrorExpectation.h"
#include "aruco/arucofidmarkers.h"
#include "aruco/markerdetector.h"

using aruco::BoardConfiguration;
using aruco::FiducidalMarkers;
using ArucoTest::expectArucoError;

namespace {

struct LayoutCase {
  const char* name;
  int layout;  // 0 grid, 1 chessboard, 2 frame
  cv::Size grid;
  int side;
  int distance;
  bool centred;
  cv::Size imageSize;
  /// Top-left corners of the placed markers in image pixels, in order.
  std::vector<cv::Point> cells;
};

cv::Mat makeBoard(const LayoutCase& c, BoardConfiguration& config) {
  switch (c.layout) {
    case 0: return FiducidalMarkers::createGridBoardImage(c.grid, c.side, c.distance, config);
    case 1: return FiducidalMarkers::createBoardImage_ChessBoard(c.grid, c.side, config, c.centred);
    default: return FiducidalMarkers::createFrameBoardImage(c.grid, c.side, c.distance, config, c.centred);
  }
}

TEST(BoardImages, LayoutsPlaceMarkersAndDescribeThemInPixels) {
  const LayoutCase cases[] = {
      {"grid 3x2", 0, {3, 2}, 50, 10, true, {170, 110}, {{0, 0}, {60, 0}, {120, 0}, {0, 60}, {60, 60}, {120, 60}}},
      {"chessboard 3x3", 1, {3, 3}, 40, 0, false, {120, 120}, {{0, 0}, {80, 0}, {40, 40}, {0, 80}, {80, 80}}},
      {"chessboard 3x3 centred", 1, {3, 3}, 40, 0, true, {120, 120}, {{0, 0}, {80, 0}, {40, 40}, {0, 80}, {80, 80}}},
      {"chessboard 2x1", 1, {2, 1}, 30, 0, false, {60, 30}, {{0, 0}}},
      {"chessboard 0x3", 1, {0, 3}, 30, 0, false, {0, 0}, {}},
      {"frame 4x3", 2, {4, 3}, 30, 5, false, {135, 100},
       {{0, 0}, {35, 0}, {70, 0}, {105, 0}, {0, 35}, {105, 35}, {0, 70}, {35, 70}, {70, 70}, {105, 70}}},
      {"frame 3x3 centred", 2, {3, 3}, 20, 4, true, {68, 68},
       {{0, 0}, {24, 0}, {48, 0}, {0, 24}, {48, 24}, {0, 48}, {24, 48}, {48, 48}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardConfiguration config;
    const cv::Mat board = makeBoard(c, config);
    if (c.imageSize.area() == 0)
      EXPECT_TRUE(board.empty());
    else
      ASSERT_EQ(board.size(), c.imageSize);
    EXPECT_EQ(config.mInfoType, BoardConfiguration::INFO_PIXELS);
    ASSERT_EQ(config.size(), c.cells.size());
    if (board.empty()) continue;
    EXPECT_EQ(board.type(), CV_8UC1);
    const cv::Point2f offset = c.centred ? cv::Point2f(board.cols / 2, board.rows / 2) : cv::Point2f(0, 0);
    cv::Mat covered(board.size(), CV_8UC1, cv::Scalar(0));
    std::set<int> ids;
    for (size_t k = 0; k < config.size(); ++k) {
      const aruco::MarkerInfo& info = config[k];
      ids.insert(info.id);
      const cv::Point2f p(c.cells[k].x - offset.x, c.cells[k].y - offset.y);
      const float s = static_cast<float>(c.side);
      const std::vector<cv::Point3f> expected = {{p.x, p.y, 0}, {p.x + s, p.y, 0}, {p.x + s, p.y + s, 0}, {p.x, p.y + s, 0}};
      EXPECT_EQ(static_cast<const std::vector<cv::Point3f>&>(info), expected) << "marker " << k;
      const cv::Rect cell(c.cells[k], cv::Size(c.side, c.side));
      const cv::Mat drawn = FiducidalMarkers::createMarker(info.id, c.side, true, false);
      EXPECT_EQ(cv::norm(board(cell), drawn, cv::NORM_INF), 0.0) << "marker " << k;
      covered(cell).setTo(255);
    }
    EXPECT_EQ(ids.size(), config.size()) << "ids repeat";
    // Everything else is white paper.
    cv::Mat paper;
    cv::compare(board, 255, paper, cv::CMP_NE);
    paper.setTo(0, covered);
    EXPECT_EQ(cv::countNonZero(paper), 0);
  }
}

TEST(BoardImages, IdListLimitsAndRepeatedCalls) {
  BoardConfiguration config;
  // 1x1 requests (3 * 1) / 4 = 0 ids but places one marker.
  expectArucoError([&] { FiducidalMarkers::createBoardImage_ChessBoard({1, 1}, 20, config, false); },
                   {999, "INTERNAL ERROR. REWRITE THIS!!", " FiducidalMarkers::createBoardImage_ChessBoard",
                    "arucofidmarkers"});
  // A frame requests 4 w h ids: 17x16 exceeds the 1024 ids although it
  // places only 62 markers.
  expectArucoError([&] { FiducidalMarkers::createFrameBoardImage({17, 16}, 20, 2, config, false); },
                   {8888, "Number of possible markers is exceeded", "FiducidalMarkers::getListOfValidMarkersIds_random",
                    "arucofidmarkers"});
  config.clear();
  FiducidalMarkers::createFrameBoardImage({16, 16}, 20, 2, config, false);
  EXPECT_EQ(config.size(), 60u);

  // Chessboard and frame append; the grid keeps exactly one entry per cell.
  FiducidalMarkers::createBoardImage_ChessBoard({2, 2}, 20, config, true);
  EXPECT_EQ(config.size(), 62u);
  FiducidalMarkers::createFrameBoardImage({3, 3}, 20, 2, config, true);
  EXPECT_EQ(config.size(), 70u);
  FiducidalMarkers::createGridBoardImage({2, 2}, 20, 2, config);
  EXPECT_EQ(config.size(), 4u);
  for (const aruco::MarkerInfo& info : config) EXPECT_EQ(info.size(), 4u);

  // A zero count with a positive distance makes a negative image side,
  // which OpenCV refuses before the configuration is touched.
  EXPECT_THROW(FiducidalMarkers::createGridBoardImage({0, 3}, 20, 10, config), cv::Exception);
  EXPECT_THROW(FiducidalMarkers::createFrameBoardImage({3, 0}, 20, 10, config, false), cv::Exception);
  EXPECT_EQ(config.size(), 4u);

  // Excluded ids are never drawn.
  std::vector<int> excluded(1000);
  for (int i = 0; i < 1000; ++i) excluded[i] = i;
  FiducidalMarkers::createGridBoardImage({4, 6}, 20, 2, config, &excluded);
  for (const aruco::MarkerInfo& info : config) EXPECT_GE(info.id, 1000);
}

// The configuration's corners are where the marker detector finds the
// printed markers, in the detector's corner order.
TEST(BoardImages, DetectorFindsTheConfiguredCorners) {
  BoardConfiguration config;
  const cv::Mat board = FiducidalMarkers::createGridBoardImage({4, 3}, 70, 20, config);
  const int margin = 40;
  cv::Mat paper;
  cv::copyMakeBorder(board, paper, margin, margin, margin, margin, cv::BORDER_CONSTANT, cv::Scalar(255));

  aruco::MarkerDetector detector;
  std::vector<aruco::Marker> markers;
  detector.detect(paper, markers);
  ASSERT_EQ(markers.size(), config.size());
  const cv::Point2f shift(margin + board.cols / 2, margin + board.rows / 2);
  for (const aruco::Marker& m : markers) {
    const int index = config.indexOfMarkerId(m.id);
    ASSERT_GE(index, 0) << m.id;
    for (int c = 0; c < 4; ++c) {
      // Configuration corners lie on the pixel edges; pixel centres sit at
      // integers, so the edge of column x0 is at x0 - 0.5.
      const cv::Point3f& q = config[index][c];
      const cv::Point2f expected(q.x + shift.x - 0.5f, q.y + shift.y - 0.5f);
      EXPECT_LT(cv::norm(m[c] - expected), 1.0) << "id " << m.id << " corner " << c;
    }
  }
}

}  // namespace
