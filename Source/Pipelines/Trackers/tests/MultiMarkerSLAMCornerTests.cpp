// The corners the marker-SLAM node's detection finds on the rendered marker
// map of MultiMarkerSLAMScene.h, against the true projected corners and
// against OpenCV's detection with sub-pixel corners: per marker and by the
// angle between the view ray and the marker's normal, the mean signed offset
// along the marker's own axes (as seen in the image), the mean shift in image
// x and y (a half-pixel convention shows there) and the RMS distance. The
// board pose from either set of corners through OpenCV's solver on the true
// layout separates the corners' share of the pose error from the rest.
// The corners must show no mean offset in any group (a half-pixel
// convention, or side lines fitted off the edge, would), must not turn the
// markers about their normals on average, and neither they nor the board
// pose from them may be worse than OpenCV's. 48 frames;
// KW_MMSLAM_FRAMES sets another count.
#include <gtest/gtest.h>

#include <opencv2/aruco.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "Marker/KRVMarker.h"
#include "MultiMarkerSLAMScene.h"
#include "MultiMarkerSLAMTestSupport.h"

using namespace KRV;
using KRV::Testing::TestMarkerSLAM;
using namespace KRV::Testing::MarkerSLAMScene;

namespace {

int cornerFrames() {
  const char* value = std::getenv("KW_MMSLAM_FRAMES");
  const int count = value ? std::atoi(value) : 0;
  return count > 0 ? count : 48;
}

double medianOf(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

cv::Point2d project(const Pose& pose, const cv::Vec3d& p) {
  const cv::Vec3d c = pose.R * p + pose.t;
  return {kFocal * c[0] / c[2] + 0.5 * kWidth, kFocal * c[1] / c[2] + 0.5 * kHeight};
}

/// Errors of corners: along the marker's x and y axes (signed so that
/// positive is away from the marker's centre), in image x and y, squared.
struct Tally {
  double alongX = 0, alongY = 0, imageX = 0, imageY = 0, squared = 0;
  int count = 0;
  void add(double ax, double ay, const cv::Point2d& e) {
    alongX += ax;
    alongY += ay;
    imageX += e.x;
    imageY += e.y;
    squared += e.dot(e);
    ++count;
  }
  double mean(double sum) const { return sum / std::max(count, 1); }
  double rms() const { return std::sqrt(squared / std::max(count, 1)); }
  std::string text() const {
    char line[160];
    std::snprintf(line, sizeof line, "n %4d  outward x %+.3f y %+.3f  image x %+.3f y %+.3f  rms %.3f", count,
                  mean(alongX), mean(alongY), mean(imageX), mean(imageY), rms());
    return line;
  }
};

/// Adds the errors of `found` (any order) against the marker's true corners;
/// corners farther than 3 px from any true one are not counted.
void tallyCorners(const Pose& pose, const PlacedMarker& m, const std::vector<cv::Point2d>& found,
                  std::vector<Tally*> tallies) {
  const std::vector<cv::Point3d> corners = cornersOf(m);
  for (const cv::Point2d& p : found) {
    std::size_t best = 0;
    double bestDistance = 1e9;
    std::array<cv::Point2d, 4> truth;
    for (std::size_t k = 0; k < 4; ++k) {
      truth[k] = project(pose, cv::Vec3d(corners[k]));
      if (cv::norm(p - truth[k]) < bestDistance) {
        bestDistance = cv::norm(p - truth[k]);
        best = k;
      }
    }
    if (bestDistance > 3.0) continue;
    // The image directions of the marker's axes at this corner, pointing
    // away from the centre.
    const cv::Vec3d local = cv::Vec3d(corners[best]) - m.centre;
    const cv::Vec3d xAxis(m.R(0, 0), m.R(1, 0), m.R(2, 0)), yAxis(m.R(0, 1), m.R(1, 1), m.R(2, 1));
    const double sx = local.dot(xAxis) > 0 ? 1 : -1, sy = local.dot(yAxis) > 0 ? 1 : -1;
    cv::Point2d dx = project(pose, cv::Vec3d(corners[best]) + sx * xAxis) - truth[best];
    cv::Point2d dy = project(pose, cv::Vec3d(corners[best]) + sy * yAxis) - truth[best];
    // Signed offsets across the two sides meeting here: the component of the
    // error along each side's outward normal in the image.
    cv::Point2d nx(-dy.y, dy.x), ny(-dx.y, dx.x);  // normal of the side along y, of the side along x
    nx /= cv::norm(nx);
    ny /= cv::norm(ny);
    if (nx.dot(dx) < 0) nx = -nx;
    if (ny.dot(dy) < 0) ny = -ny;
    const cv::Point2d e = p - truth[best];
    for (Tally* t : tallies) t->add(e.dot(nx), e.dot(ny), e);
  }
}

bool boardPose(const std::vector<std::vector<cv::Point2f>>& corners, const std::vector<int>& ids, Pose& pose) {
  std::vector<cv::Point3f> objects;
  std::vector<cv::Point2f> images;
  const std::vector<PlacedMarker> placed = layout();
  for (std::size_t i = 0; i < ids.size(); ++i)
    for (const PlacedMarker& m : placed)
      if (m.id == ids[i]) {
        const std::vector<cv::Point3d> c = cornersOf(m);
        for (std::size_t k = 0; k < 4; ++k) {
          objects.emplace_back(c[k]);
          images.push_back(corners[i][k]);
        }
      }
  if (objects.size() < 4) return false;
  cv::Vec3d rvec, tvec;
  if (!cv::solvePnP(objects, images, K, cv::noArray(), rvec, tvec)) return false;
  cv::Matx33d R;
  cv::Rodrigues(rvec, R);
  pose = {R, tvec};
  return true;
}

/// The turn (world axes, degrees) from the true orientation of marker `m`
/// to the one its four corners alone give; the world is defined by marker
/// 0, so the spread of this turn bounds how well any map built on it can be
/// oriented.
void markerZeroTurn(const Pose& pose, const PlacedMarker& m, const std::vector<cv::Point2d>& found,
                    std::vector<cv::Vec3d>& turns) {
  const std::vector<cv::Point3d> corners = cornersOf(m);
  std::vector<cv::Point3f> objects;
  std::vector<cv::Point2f> images;
  for (const cv::Point3d& c : corners) {
    const cv::Point2d t = project(pose, cv::Vec3d(c));
    for (const cv::Point2d& p : found)
      if (cv::norm(p - t) < 3.0) {
        objects.emplace_back(cv::Vec3f(cv::Vec3d(c) - m.centre));
        images.emplace_back(p);
      }
  }
  if (objects.size() != 4) return;
  cv::Vec3d rvec, tvec;
  if (!cv::solvePnP(objects, images, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE_SQUARE)) return;
  cv::Matx33d Rcm;
  cv::Rodrigues(rvec, Rcm);
  // World from marker as measured: the camera's true pose carries it back.
  const cv::Matx33d measured = pose.R.t() * Rcm, d = measured * m.R.t();
  cv::Vec3d turn;
  cv::Rodrigues(d, turn);
  turns.push_back(turn * 180.0 / CV_PI);
}

int angleBin(const Pose& pose, const PlacedMarker& m) {
  const cv::Vec3d c = pose.R * m.centre + pose.t;
  const cv::Vec3d normal = pose.R * cv::Vec3d(m.R(0, 2), m.R(1, 2), m.R(2, 2));
  const double angle = std::acos(std::fabs(normal.dot(c) / cv::norm(c))) * 180.0 / CV_PI;
  return std::min(3, static_cast<int>(angle / 20.0));
}

}  // namespace

TEST(MarkerSLAMSceneCorners, DetectedCornersAgainstTheTruthAndOpenCV) {
  TestMarkerSLAM node;
  node.load(KRV::Testing::slamConfiguration(knownMap()));
  auto intrinsic = std::make_shared<IntrinsicDataPerspective>();
  // The scene is drawn with pixel centres at integers; the node works in
  // the SDK's convention (centres at i + 0.5), where the same camera has its
  // principal point half a pixel further.
  intrinsic->getIntrinsicData() =
      IntrinsicData(Resolution(kWidth, kHeight),
                    IntrinsicData::Matrix3(kFocal, 0, 0.5 * kWidth + 0.5, 0, kFocal, 0.5 * kHeight + 0.5, 0, 0, 1));
  ASSERT_TRUE(node.callSetter("intrinsic", intrinsic));

  std::map<int, Tally> oursById, cvById, oursByAngle, cvByAngle;
  Tally ours, theirs;
  std::vector<double> ourPnP, cvPnP, ourPnPAngle, cvPnPAngle;
  std::vector<cv::Vec3d> zeroTurns;
  std::vector<double> normalTurns;
  std::mt19937 rng(7);
  for (const auto& [pose, occlude] : views(cornerFrames(), rng)) {
    const Frame frame = render(pose, occlude, rng);
    auto image = std::make_shared<ImageGREY>();
    image->allocate(static_cast<uint64_t>(frame.grey.cols), static_cast<uint64_t>(frame.grey.rows));
    for (int r = 0; r < frame.grey.rows; ++r)
      for (int c = 0; c < frame.grey.cols; ++c)
        image->getPixels()[r * frame.grey.cols + c].value = frame.grey.at<unsigned char>(r, c);
    ASSERT_TRUE(node.callSetter("image", image));
    AbstractApplication::the()->step();
    node.apply();

    cv::Ptr<cv::aruco::DetectorParameters> parameters = cv::aruco::DetectorParameters::create();
    parameters->cornerRefinementMethod = cv::aruco::CORNER_REFINE_SUBPIX;
    std::vector<std::vector<cv::Point2f>> cvCorners;
    std::vector<int> cvIds;
    cv::aruco::detectMarkers(frame.grey, kDictionary, cvCorners, cvIds, parameters);

    std::vector<std::vector<cv::Point2f>> ourCorners;
    std::vector<int> ourIds;
    for (const PlacedMarker& m : layout()) {
      auto marker = node.getActionScope().dataSet->get<Marker>("World.Marker_" + std::to_string(m.id) + ".Marker");
      ASSERT_TRUE(marker);
      const int bin = angleBin(pose, m);
      if (marker->isDetected()) {
        std::vector<cv::Point2d> found;
        std::vector<cv::Point2f> ordered;
        for (const auto& c : marker->getCorrespondences()->elements()) {
          // In the scene's convention, like the truth and OpenCV's corners.
          const HomgPoint2d& p = c.get2DPoint();
          found.emplace_back(p.x() / p.w() - 0.5, p.y() / p.w() - 0.5);
          ordered.emplace_back(found.back());
        }
        tallyCorners(pose, m, found, {&ours, &oursById[m.id], &oursByAngle[bin]});
        if (m.id == 0) markerZeroTurn(pose, m, found, zeroTurns);
        // The same turn in the marker's own axes: its third component is
        // the turn about the marker's normal, which no view angle explains.
        std::vector<cv::Vec3d> turn;
        markerZeroTurn(pose, m, found, turn);
        if (!turn.empty()) normalTurns.push_back((m.R.t() * turn.front())[2]);
        ourCorners.push_back(ordered);
        ourIds.push_back(m.id);
      }
      for (std::size_t i = 0; i < cvIds.size(); ++i)
        if (cvIds[i] == m.id) {
          std::vector<cv::Point2d> found(cvCorners[i].begin(), cvCorners[i].end());
          tallyCorners(pose, m, found, {&theirs, &cvById[m.id], &cvByAngle[bin]});
        }
    }
    if (frame.visible < 2 || occlude) continue;
    Pose a, b;
    // Our corners are in the marker's correspondence order; OpenCV's solver
    // needs them in the layout's corner order: match by nearest true corner.
    for (std::size_t i = 0; i < ourIds.size(); ++i) {
      const std::vector<cv::Point3d> c = cornersOf(layout()[static_cast<std::size_t>(ourIds[i])]);
      std::vector<cv::Point2f> sorted(4);
      for (std::size_t k = 0; k < 4; ++k) {
        const cv::Point2d t = project(pose, cv::Vec3d(c[k]));
        double best = 1e9;
        for (const cv::Point2f& p : ourCorners[i])
          if (cv::norm(cv::Point2d(p) - t) < best) {
            best = cv::norm(cv::Point2d(p) - t);
            sorted[k] = p;
          }
      }
      ourCorners[i] = sorted;
    }
    if (boardPose(ourCorners, ourIds, a)) {
      ourPnP.push_back(positionError(pose, a));
      ourPnPAngle.push_back(angleDegrees(a.R, pose.R));
    }
    if (boardPose(cvCorners, cvIds, b)) {
      cvPnP.push_back(positionError(pose, b));
      cvPnPAngle.push_back(angleDegrees(b.R, pose.R));
    }
  }
  std::printf("all corners   ours   %s\n              OpenCV %s\n", ours.text().c_str(), theirs.text().c_str());
  for (const auto& [id, t] : oursById)
    std::printf("marker %d      ours   %s\n              OpenCV %s\n", id, t.text().c_str(), cvById[id].text().c_str());
  for (const auto& [bin, t] : oursByAngle)
    std::printf("view %2d-%2d deg ours   %s\n              OpenCV %s\n", 20 * bin, 20 * bin + 20, t.text().c_str(),
                cvByAngle[bin].text().c_str());
  std::printf("board pose from our corners %.4f %% %.4f deg, from OpenCV's %.4f %% %.4f deg (medians, %zu / %zu frames)\n",
              100 * medianOf(ourPnP), medianOf(ourPnPAngle), 100 * medianOf(cvPnP), medianOf(cvPnPAngle), ourPnP.size(),
              cvPnP.size());
  cv::Vec3d meanTurn(0, 0, 0);
  std::vector<double> turnSizes;
  for (const cv::Vec3d& t : zeroTurns) {
    meanTurn += t / static_cast<double>(zeroTurns.size());
    turnSizes.push_back(cv::norm(t));
  }
  std::printf("marker 0 alone: orientation error median %.3f deg, mean turn (%+.3f, %+.3f, %+.3f) deg over %zu "
              "frames\n",
              medianOf(turnSizes), meanTurn[0], meanTurn[1], meanTurn[2], zeroTurns.size());
  double normalTurn = 0;
  for (double t : normalTurns) normalTurn += t / static_cast<double>(normalTurns.size());
  std::printf("every marker alone: mean turn about its normal %+.4f deg over %zu views\n", normalTurn,
              normalTurns.size());
  // No marker and no view angle with a mean offset: a half-pixel convention
  // or a side line fitted off the edge would show in every group.
  auto unbiased = [](const Tally& t, const std::string& what) {
    if (t.count < 40) return;
    SCOPED_TRACE(what + ": " + t.text());
    for (double sum : {t.alongX, t.alongY, t.imageX, t.imageY}) EXPECT_LT(std::fabs(t.mean(sum)), 0.05);
    EXPECT_LT(t.rms(), 0.3);
  };
  ASSERT_GT(ours.count, 1000 * cornerFrames() / 120);
  EXPECT_GE(ours.count, theirs.count * 9 / 10);
  unbiased(ours, "all corners");
  for (const auto& [id, t] : oursById) unbiased(t, "marker " + std::to_string(id));
  for (const auto& [bin, t] : oursByAngle) unbiased(t, "view from " + std::to_string(20 * bin) + " deg");
  // Nor may the corners turn the markers about their normals on average
  // (side lines that all lean the same way round the contour would): a
  // common turn of every marker turns the map built from them.
  ASSERT_GT(normalTurns.size(), 100u);
  EXPECT_LT(std::fabs(normalTurn), 0.02);
  EXPECT_LE(ours.rms(), theirs.rms());
  EXPECT_LE(medianOf(ourPnP), medianOf(cvPnP));
  EXPECT_LE(medianOf(ourPnPAngle), medianOf(cvPnPAngle));
}
