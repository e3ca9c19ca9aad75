// Where the marker detection action puts the corners of single rendered
// markers, measured as the signed radial error (positive away from the
// marker's centre): a detector whose corners sit inside their marker reads
// every marker small, hence far, and a whole-history adjustment cannot undo
// that. First the rendered scene itself is checked: the 50 % crossings of
// its edges, fitted by lines, meet at the true corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Actions/KRVActionPipe.h"
#include "DataBases/KRVDataSet.h"
#include "MarkerDetectScene.h"
#include "OpenCV/KRVOCVMarkerDetectAction.h"

using namespace KRV;
using namespace KRV::Testing;

namespace {

constexpr int kCells = 6;
constexpr int kCellTexels = 20;

const MarkerBoard& singleMarkerBoard() {
  static const MarkerBoard board = makeMarkerBoard(
      {3}, [](int id, int side) { return drawDictionaryMarker(cv::aruco::DICT_4X4_50, id, side); }, 1, kCells,
      kCellTexels, 2);
  return board;
}

/// The board seen head-on with `side` pixels per marker side, turned by
/// `rollDegrees`, tilted by `tiltDegrees` about the image's x axis, its
/// centre moved off the image centre by `offset` (sub-pixel placement).
cv::Matx33d markerHomography(cv::Size image, double side, double rollDegrees, double tiltDegrees, cv::Point2d offset) {
  const MarkerBoard& board = singleMarkerBoard();
  const double f = 800.0;
  const double m = side / (kCells * kCellTexels) / f;  // metres per texel at distance 1
  cv::Matx33d tilt, roll;
  cv::Rodrigues(cv::Vec3d(tiltDegrees * CV_PI / 180.0, 0, 0), tilt);
  cv::Rodrigues(cv::Vec3d(0, 0, rollDegrees * CV_PI / 180.0), roll);
  const cv::Matx33d R = tilt * roll;
  const double cu = 0.5 * (board.texture.cols - 1), cv_ = 0.5 * (board.texture.rows - 1);
  const cv::Vec3d c0(R(0, 0) * m, R(1, 0) * m, R(2, 0) * m);
  const cv::Vec3d c1(R(0, 1) * m, R(1, 1) * m, R(2, 1) * m);
  const cv::Vec3d c2 = cv::Vec3d(0, 0, 1) - c0 * cu - c1 * cv_;
  const cv::Matx33d K(f, 0, 0.5 * (image.width - 1) + offset.x, 0, f, 0.5 * (image.height - 1) + offset.y, 0, 0, 1);
  return K * cv::Matx33d(c0[0], c1[0], c2[0], c0[1], c1[1], c2[1], c0[2], c1[2], c2[2]);
}

MarkerScene renderMarker(double side, double roll, double tilt, double blur, double noise, cv::Point2d offset,
                         std::mt19937& rng) {
  MarkerSceneOptions options;
  options.imageSize = cv::Size(480, 480);
  options.blurSigma = blur;
  options.noiseSigma = noise;
  return renderMarkerScene(singleMarkerBoard(), markerHomography(options.imageSize, side, roll, tilt, offset), options,
                           rng);
}

/// Bilinear intensity at (x, y).
double intensityAt(const cv::Mat& grey, double x, double y) {
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  auto I = [&](int u, int v) { return static_cast<double>(grey.at<uint8_t>(v, u)); };
  return (1 - fx) * (1 - fy) * I(ix, iy) + fx * (1 - fy) * I(ix + 1, iy) + (1 - fx) * fy * I(ix, iy + 1) +
         fx * fy * I(ix + 1, iy + 1);
}

/// Line (a, b, c), a x + b y + c = 0 with (a, b) a unit vector, through the
/// 50 % crossings of the edge from `from` to `to`, sampled across the edge
/// between its 20 % and 80 % points (away from the corners' rounding).
cv::Vec3d fitEdge(const cv::Mat& grey, cv::Point2d from, cv::Point2d to, double dark, double light) {
  const cv::Point2d along = (to - from) / cv::norm(to - from);
  const cv::Point2d normal(-along.y, along.x);
  const double half = 0.5 * (dark + light);
  std::vector<cv::Point2d> crossings;
  for (double s = 0.2; s <= 0.8; s += 0.01) {
    const cv::Point2d base = from + s * (to - from);
    double previous = intensityAt(grey, base.x - 3 * normal.x, base.y - 3 * normal.y);
    for (double d = -3 + 0.05; d <= 3; d += 0.05) {
      const double value = intensityAt(grey, base.x + d * normal.x, base.y + d * normal.y);
      if ((previous - half) * (value - half) <= 0 && previous != value) {
        const double at = d - 0.05 * (value - half) / (value - previous);
        crossings.push_back(base + at * normal);
        break;
      }
      previous = value;
    }
  }
  cv::Vec4f line;
  std::vector<cv::Point2f> points(crossings.begin(), crossings.end());
  cv::fitLine(points, line, cv::DIST_L2, 0, 1e-6, 1e-6);
  const double a = -line[1], b = line[0];
  return {a, b, -(a * line[2] + b * line[3])};
}

cv::Point2d intersect(const cv::Vec3d& l, const cv::Vec3d& m) {
  const cv::Vec3d p = l.cross(m);
  return {p[0] / p[2], p[1] / p[2]};
}

}  // namespace

TEST(MarkerCornerBias, RenderedEdgesMeetAtTheTrueCorners) {
  struct Case {
    double side, roll, tilt, blur;
  };
  std::mt19937 rng(3);
  for (const Case& c : {Case{240, 0, 0, 0.8}, Case{240, 17, 0, 0.8}, Case{200, -31, 35, 1.2}, Case{260, 8, 20, 0}}) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " roll " << c.roll << " tilt " << c.tilt);
    const MarkerScene scene = renderMarker(c.side, c.roll, c.tilt, c.blur, 0, {0.3, 0.7}, rng);
    const SceneMarker& marker = scene.markers.at(0);
    std::array<cv::Vec3d, 4> edges;
    for (int k = 0; k < 4; ++k)
      edges[std::size_t(k)] = fitEdge(scene.image, marker.corners[std::size_t(k)], marker.corners[std::size_t((k + 1) % 4)],
                                      0, 255);
    for (int k = 0; k < 4; ++k) {
      const cv::Point2d corner = intersect(edges[std::size_t((k + 3) % 4)], edges[std::size_t(k)]);
      const cv::Point2d truth(marker.corners[std::size_t(k)].x, marker.corners[std::size_t(k)].y);
      EXPECT_LT(cv::norm(corner - truth), 0.02) << "corner " << k << " at " << corner << ", true " << truth;
    }
  }
}

namespace {

/// Signed radial errors (positive away from the marker centre), the mean
/// offset and the RMS distance of a set of detected corners.
struct Tally {
  double radial = 0, squared = 0;
  cv::Point2d shift{0, 0};
  int count = 0;
  void add(const cv::Point2d& error, const cv::Point2d& outwards) {
    radial += error.dot(outwards);
    squared += error.dot(error);
    shift += error;
    ++count;
  }
  double meanRadial() const { return radial / std::max(count, 1); }
  cv::Point2d meanShift() const { return shift / std::max(count, 1); }
  double rms() const { return std::sqrt(squared / std::max(count, 1)); }
};

/// Runs the action (line-fit corners, or with `refine` the SDK's sub-pixel
/// refinement after them) on the scene and adds the corners' errors to the
/// tally; false when the marker was not found.
bool measure(const MarkerScene& scene, bool refine, Tally& tally) {
  auto marker = marker4x4(3);
  ActionScope scope{std::make_shared<DataSet>(), std::make_shared<ActionPipe>()};
  scope.dataSet->set("World", worldOf({marker}));
  scope.dataSet->set("ImageRGB", greyImageOf(scene.image));
  OCVMarkerDetectAction action;
  action.getAttributes().setAttributeS("UseKrvCornerRefinement", refine ? "1" : "0");
  if (!action.apply(scope) || !marker->isDetected()) return false;
  const SceneMarker& truth = scene.markers.at(0);
  cv::Point2d centre(0, 0);
  for (const cv::Point2f& p : truth.corners) centre += 0.25 * cv::Point2d(p.x, p.y);
  const auto& found = marker->getCorrespondences()->elements();
  for (std::size_t k = 0; k < 4; ++k) {
    // The found corners are in the SDK's convention (pixel centres at
    // i + 0.5), the scene's at integers.
    const HomgPoint2d& p = found[k].get2DPoint();
    const cv::Point2d t(truth.corners[k].x + 0.5, truth.corners[k].y + 0.5);
    tally.add(cv::Point2d(p.x() / p.w() - t.x, p.y() / p.w() - t.y), (t - centre) / cv::norm(t - centre));
  }
  return true;
}

}  // namespace

// Single markers of 40 to 200 px, turned, tilted, blurred and noised, each
// case twelve times at other rolls and sub-pixel placements. The line-fit
// corners (the action's default) lie on the outline: no mean offset towards
// or away from the centre, and no common shift. The SDK's sub-pixel
// refinement solves the gradient-orthogonality equations in a window of a
// twelfth of the marker: on a blurred L-shaped corner the rounded tip's
// gradients pull that solution into the dark square, by 0.1 to 0.35 px here
// (most for small markers and strong blur), so only its shift and spread are
// held, and the pull to a bound.
TEST(MarkerCornerBias, CornersAreNotPulledIntoTheMarker) {
  struct Case {
    double side, roll, tilt, blur, noise, linesRms;
  };
  const Case cases[] = {{40, 0, 0, 0.8, 4, 0.25},   {40, 23, 0, 0.8, 4, 0.2},  {60, 7, 30, 0.8, 4, 0.15},
                        {80, 0, 0, 0.8, 4, 0.15},   {80, 37, 20, 1.2, 4, 0.15}, {120, 13, 0, 0.8, 4, 0.1},
                        {120, 41, 40, 1.5, 6, 0.15}, {200, 3, 10, 0.8, 2, 0.1}, {60, 19, 0, 0.5, 0, 0.15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " roll " << c.roll << " tilt " << c.tilt << " blur "
                                    << c.blur << " noise " << c.noise);
    std::mt19937 rng(101);
    std::uniform_real_distribution<double> subpixel(-0.5, 0.5);
    Tally lines, refined;
    int missed = 0;
    for (int trial = 0; trial < 12; ++trial) {
      const MarkerScene scene =
          renderMarker(c.side, c.roll + 5 * trial, c.tilt, c.blur, c.noise, {subpixel(rng), subpixel(rng)}, rng);
      missed += measure(scene, false, lines) ? 0 : 1;
      missed += measure(scene, true, refined) ? 0 : 1;
    }
    std::printf("side %4.0f roll %3.0f tilt %3.0f blur %.1f noise %.0f: lines %+.3f px (rms %.3f), refined %+.3f px "
                "(rms %.3f)\n",
                c.side, c.roll, c.tilt, c.blur, c.noise, lines.meanRadial(), lines.rms(), refined.meanRadial(),
                refined.rms());
    EXPECT_EQ(missed, 0);
    EXPECT_LT(std::fabs(lines.meanRadial()), 0.05);
    EXPECT_LT(lines.rms(), c.linesRms);
    for (const Tally* t : {&lines, &refined}) {
      EXPECT_LT(std::fabs(t->meanShift().x), 0.05);
      EXPECT_LT(std::fabs(t->meanShift().y), 0.05);
    }
    EXPECT_LT(refined.meanRadial(), 0.0);
    EXPECT_GT(refined.meanRadial(), -0.4);
    EXPECT_LT(refined.rms(), 0.45);
  }
}
