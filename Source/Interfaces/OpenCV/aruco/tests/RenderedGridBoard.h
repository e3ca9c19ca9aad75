#pragma once

// A printed grid board of the built-in markers on a white margin, rendered
// through a camera pose at 640x480 (f = 600 px, no distortion). Board
// coordinates are the configuration's pixels times metresPerPixel.

#include <cmath>
#include <random>

#include <opencv2/calib3d.hpp>

#include "TestSupport/KRVTestMarkerScene.h"
#include "aruco/arucofidmarkers.h"
#include "aruco/cameraparameters.h"

namespace ArucoTest {

inline cv::Mat cameraMatrix() { return (cv::Mat_<float>(3, 3) << 600, 0, 319.5f, 0, 600, 239.5f, 0, 0, 1); }

inline aruco::CameraParameters camera() {
  return aruco::CameraParameters(cameraMatrix(), cv::Mat::zeros(4, 1, CV_32F), cv::Size(640, 480));
}

struct Pose {
  cv::Matx33d R;
  cv::Vec3d t;

  cv::Mat rvec() const {
    cv::Mat r;
    cv::Rodrigues(cv::Mat(R), r);
    r.convertTo(r, CV_32F);
    return r;
  }
  cv::Mat tvec() const {
    cv::Mat t32;
    cv::Mat(t).convertTo(t32, CV_32F);
    return t32;
  }
};

/// A board facing the camera at `distance`, tilted by up to maxTiltDegrees
/// about an axis in its plane and rolled by any angle.
inline Pose randomPose(std::mt19937& rng, double distance, double maxTiltDegrees = 30) {
  std::uniform_real_distribution<double> unit(-1, 1);
  const double tilt = maxTiltDegrees * CV_PI / 180 * std::abs(unit(rng));
  const double axisAngle = CV_PI * unit(rng);
  const double roll = CV_PI * unit(rng);
  cv::Matx33d tiltR, rollR;
  cv::Rodrigues(cv::Vec3d(std::cos(axisAngle), std::sin(axisAngle), 0) * tilt, tiltR);
  cv::Rodrigues(cv::Vec3d(0, 0, roll), rollR);
  // One draw per statement, so that the pose is the same under every
  // compiler (the order of a call's arguments is unspecified; y first).
  const double y = 0.02 * unit(rng);
  const double x = 0.02 * unit(rng);
  return {rollR * tiltR, cv::Vec3d(x, y, distance)};
}

struct RenderedGridBoard {
  aruco::BoardConfiguration config;
  KRV::Testing::MarkerBoard texture;
  cv::Size printedSize;
  int margin = 30;
  double markerSize = 0.04;
  double metresPerPixel = 0;

  explicit RenderedGridBoard(cv::Size grid = {4, 3}, int side = 70, int distance = 20) {
    const cv::Mat printed = aruco::FiducidalMarkers::createGridBoardImage(grid, side, distance, config);
    printedSize = printed.size();
    cv::copyMakeBorder(printed, texture.texture, margin, margin, margin, margin, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
    metresPerPixel = markerSize / side;
  }

  /// Texture (pixel centres at integers) to image; configuration corners lie
  /// on pixel edges, half a pixel before the centres.
  cv::Matx33d homography(const Pose& pose) const {
    const double k = metresPerPixel;
    const cv::Matx33d textureToBoard(k, 0, k * (0.5 - margin - printedSize.width / 2), 0, k,
                                     k * (0.5 - margin - printedSize.height / 2), 0, 0, 1);
    const cv::Matx33d plane(pose.R(0, 0), pose.R(0, 1), pose.t[0], pose.R(1, 0), pose.R(1, 1), pose.t[1],
                            pose.R(2, 0), pose.R(2, 1), pose.t[2]);
    return cv::Matx33d(cameraMatrix()) * plane * textureToBoard;
  }

  /// Whether the whole texture lands `border` pixels inside the image.
  bool visible(const Pose& pose, double border = 20) const {
    const cv::Matx33d H = homography(pose);
    const double w = texture.texture.cols, h = texture.texture.rows;
    for (const cv::Point2d corner : {cv::Point2d(0, 0), cv::Point2d(w, 0), cv::Point2d(w, h), cv::Point2d(0, h)}) {
      const cv::Point2d p = KRV::Testing::applyHomography(H, corner);
      if (p.x < border || p.y < border || p.x > 640 - border || p.y > 480 - border) return false;
    }
    return true;
  }

  cv::Mat render(const Pose& pose, std::mt19937& rng,
                 const KRV::Testing::MarkerSceneOptions& options = KRV::Testing::MarkerSceneOptions()) const {
    return KRV::Testing::renderMarkerScene(texture, homography(pose), options, rng).image;
  }
};

}  // namespace ArucoTest
