// The lens of the test chessboard renderer: its distortion is OpenCV's
// model, its undistortion inverts it, and a rendered distorted board has its
// corners where the renderer reports them.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "TestSupport/KRVTestChessboard.h"

namespace KRV::Testing {
namespace {

ChessboardLens strongLens() {
  ChessboardLens lens;
  lens.K = cv::Matx33d(500.0, 0.0, 319.5, 0.0, 505.0, 239.5, 0.0, 0.0, 1.0);
  lens.k1 = -0.25;
  lens.k2 = 0.08;
  lens.p1 = 0.0008;
  lens.p2 = -0.0005;
  lens.k3 = 0.01;
  return lens;
}

TEST(ChessboardLens, DistortionIsOpenCVsAndUndistortionInvertsIt) {
  const ChessboardLens lens = strongLens();
  const cv::Mat distortion = (cv::Mat_<double>(5, 1) << lens.k1, lens.k2, lens.p1, lens.p2, lens.k3);
  std::vector<cv::Point3d> rays;
  std::vector<cv::Point2d> ideal;
  for (double y = -30.0; y <= 510.0; y += 60.0)
    for (double x = -40.0; x <= 680.0; x += 80.0) {
      ideal.emplace_back(x, y);
      rays.emplace_back((x - lens.K(0, 2)) / lens.K(0, 0), (y - lens.K(1, 2)) / lens.K(1, 1), 1.0);
    }
  std::vector<cv::Point2d> projected;
  cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), cv::Mat(lens.K), distortion, projected);
  for (std::size_t i = 0; i < ideal.size(); ++i) {
    const cv::Point2d distorted = distortPixel(lens, ideal[i]);
    EXPECT_NEAR(distorted.x, projected[i].x, 1e-9) << i;
    EXPECT_NEAR(distorted.y, projected[i].y, 1e-9) << i;
    double J[4];
    const cv::Point2d back = undistortPixel(lens, distorted, J);
    EXPECT_NEAR(back.x, ideal[i].x, 1e-9) << i;
    EXPECT_NEAR(back.y, ideal[i].y, 1e-9) << i;
    // The Jacobian of the undistortion against central differences.
    const double h = 1e-4;
    const cv::Point2d dx = undistortPixel(lens, distorted + cv::Point2d(h, 0)) - undistortPixel(lens, distorted - cv::Point2d(h, 0));
    const cv::Point2d dy = undistortPixel(lens, distorted + cv::Point2d(0, h)) - undistortPixel(lens, distorted - cv::Point2d(0, h));
    EXPECT_NEAR(J[0], dx.x / (2 * h), 1e-6) << i;
    EXPECT_NEAR(J[1], dy.x / (2 * h), 1e-6) << i;
    EXPECT_NEAR(J[2], dx.y / (2 * h), 1e-6) << i;
    EXPECT_NEAR(J[3], dy.y / (2 * h), 1e-6) << i;
  }
}

// OpenCV's corner search with a small window, errors against the reported
// corners: the largest and the mean.
std::pair<double, double> cornerErrors(const ChessboardImage& board) {
  std::vector<cv::Point2f> found;
  if (!cv::findChessboardCorners(board.image, cv::Size(board.cols, board.rows), found, cv::CALIB_CB_ADAPTIVE_THRESH))
    return {1e9, 1e9};
  cv::cornerSubPix(board.image, found, cv::Size(3, 3), cv::Size(-1, -1),
                   cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 50, 0.001));
  // OpenCV may number the grid from either end.
  const std::size_t n = found.size();
  const bool reversed = cv::norm(cv::Point2d(found[0]) - board.corners[0]) > cv::norm(cv::Point2d(found[0]) - board.corners[n - 1]);
  double worst = 0.0, sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double e = cv::norm(cv::Point2d(found[i]) - board.corners[reversed ? n - 1 - i : i]);
    worst = std::max(worst, e);
    sum += e;
  }
  return {worst, sum / static_cast<double>(n)};
}

TEST(ChessboardLens, RenderedCornersLieWhereTheLensPutsThem) {
  const ChessboardLens lens = strongLens();
  ChessboardStyle style;
  style.squareSide = 20.0;
  const cv::Size size(640, 480);
  // A board that fills much of the image, off centre, where the lens bends most.
  const cv::Matx33d H = poseBoardToImage(lens.K, cv::Vec3d(0.3, -0.2, 0.1), cv::Vec3d(-30.0, 20.0, 240.0));
  const ChessboardImage bent = renderChessboard(size, H, style, lens);
  const ChessboardImage straight = renderChessboard(size, H, style);
  ASSERT_EQ(bent.corners.size(), 54u);
  double moved = 0.0;
  for (std::size_t i = 0; i < 54; ++i) moved = std::max(moved, cv::norm(bent.corners[i] - straight.corners[i]));
  EXPECT_GT(moved, 10.0);
  // The distorted board's corners are found as close to the lens's
  // positions as the straight board's to the homography's.
  const auto [bentWorst, bentMean] = cornerErrors(bent);
  const auto [straightWorst, straightMean] = cornerErrors(straight);
  EXPECT_LT(bentWorst, std::max(0.1, 1.5 * straightWorst)) << straightWorst;
  EXPECT_LT(bentMean, std::max(0.03, 1.5 * straightMean)) << straightMean;
  // Without a lens the image is the one the renderer always drew.
  EXPECT_EQ(cv::norm(straight.image, renderChessboard(size, H, style, ChessboardLens()).image, cv::NORM_INF), 0.0);
}

}  // namespace
}  // namespace KRV::Testing
