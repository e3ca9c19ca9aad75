/* The poster scene of the C++ host scenarios: a textured poster picture
 * (640 x 480, 0.3 m wide) and camera frames of it rendered at known
 * camera-from-poster poses (640 x 480, f 600 px, 2x supersampled, blur
 * sigma 0.8, noise sigma 3) on a mid-grey wall, optionally with a dark bar
 * over a third of the poster. OpenCV draws the pictures. */
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kwCHost.h"

namespace kwPoster {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFocal = 600.0;
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;
constexpr double kRealWidth = 0.3;
inline const cv::Matx33d K(kFocal, 0, 0.5 * kWidth, 0, kFocal, 0.5 * kHeight, 0, 0, 1);

#define POSTER_CALIBRATION                                                                           \
  "{\"width\":640,\"height\":480,\"fx\":0.9375,\"fy\":1.25,\"cx\":0.5,\"cy\":0.5,\"s\":0,\"k1\":0," \
  "\"k2\":0,\"k3\":0,\"k4\":0,\"k5\":0,\"calibrated\":true}"

/* A smooth texture of several scales, well spread over the grey range. */
inline cv::Mat posterPicture() {
  cv::RNG rng(31);
  cv::Mat sum(kPictureHeight, kPictureWidth, CV_32F, cv::Scalar(0));
  for (const double sigma : {2.0, 5.0, 12.0, 30.0}) {
    cv::Mat layer(sum.size(), CV_32F);
    rng.fill(layer, cv::RNG::NORMAL, 0.0, 1.0);
    cv::GaussianBlur(layer, layer, cv::Size(0, 0), sigma);
    cv::normalize(layer, layer, -1.0, 1.0, cv::NORM_MINMAX);
    sum += layer;
  }
  cv::Mat picture;
  cv::normalize(sum, sum, 10.0, 245.0, cv::NORM_MINMAX);
  sum.convertTo(picture, CV_8U);
  return picture;
}

/* Picture pixels to the poster's model plane: centred, metres. */
inline cv::Matx33d modelFromPicture() {
  const double s = kRealWidth / kPictureWidth;
  return {s, 0, -0.5 * kPictureWidth * s, 0, s, -0.5 * kPictureHeight * s, 0, 0, 1};
}

inline cv::Matx33d cameraFromPicture(const kwHost::Pose& pose) {
  const cv::Matx33d P(pose.R(0, 0), pose.R(0, 1), pose.t[0], pose.R(1, 0), pose.R(1, 1), pose.t[1], pose.R(2, 0),
                      pose.R(2, 1), pose.t[2]);
  return K * P * modelFromPicture();
}

/* The largest distance, in pixels, between the picture's corners under the two poses. */
inline double cornerError(const kwHost::Pose& a, const kwHost::Pose& b) {
  const cv::Matx33d Ha = cameraFromPicture(a), Hb = cameraFromPicture(b);
  double worst = 0.0;
  for (const cv::Vec3d& corner : {cv::Vec3d(0, 0, 1), cv::Vec3d(kPictureWidth, 0, 1),
                                 cv::Vec3d(kPictureWidth, kPictureHeight, 1), cv::Vec3d(0, kPictureHeight, 1)}) {
    const cv::Vec3d pa = Ha * corner, pb = Hb * corner;
    worst = std::max(worst, std::hypot(pa[0] / pa[2] - pb[0] / pb[2], pa[1] / pa[2] - pb[1] / pb[2]));
  }
  return worst;
}

enum class Bar { None, RightThird, MiddleThird };

/* The frame of the poster at `pose` on a mid-grey wall, with a dark bar over
 * the full height of the poster's right or middle third. */
inline cv::Mat renderFrame(const cv::Mat& picture, const kwHost::Pose& pose, Bar occluder, unsigned seed) {
  const int s = 2;
  const cv::Matx33d toCanvas(s, 0, (s - 1) / 2.0, 0, s, (s - 1) / 2.0, 0, 0, 1);
  cv::Mat canvas(kHeight * s, kWidth * s, CV_8UC1, cv::Scalar(128));
  cv::warpPerspective(picture, canvas, cv::Mat(toCanvas * cameraFromPicture(pose)), canvas.size(), cv::INTER_LINEAR,
                      cv::BORDER_TRANSPARENT);
  if (occluder != Bar::None) {
    std::vector<cv::Point> bar;
    const bool right = occluder == Bar::RightThird;
    const double x0 = (right ? 0.67 : 0.33) * kPictureWidth, x1 = (right ? 1.05 : 0.67) * kPictureWidth;
    const double y0 = -0.05 * kPictureHeight, y1 = 1.05 * kPictureHeight;
    for (const cv::Vec3d& corner : {cv::Vec3d(x0, y0, 1), cv::Vec3d(x1, y0, 1), cv::Vec3d(x1, y1, 1),
                                   cv::Vec3d(x0, y1, 1)}) {
      const cv::Vec3d p = toCanvas * cameraFromPicture(pose) * corner;
      bar.emplace_back(cvRound(p[0] / p[2]), cvRound(p[1] / p[2]));
    }
    cv::fillConvexPoly(canvas, bar, cv::Scalar(40));
  }
  cv::Mat image, work;
  cv::resize(canvas, image, cv::Size(kWidth, kHeight), 0, 0, cv::INTER_AREA);
  image.convertTo(work, CV_32F);
  cv::GaussianBlur(work, work, cv::Size(0, 0), 0.8);
  cv::Mat noise(work.size(), CV_32F);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
  work += noise;
  cv::Mat frame;
  work.convertTo(frame, CV_8UC1);
  return frame;
}

/* Camera from model: the poster faced at `distance`, tilted about x and y
 * (degrees), shifted sideways by `shift` metres. */
inline kwHost::Pose posterPose(double distance, double tiltX, double tiltY, double shift) {
  const cv::Matx33d R = kwHost::axisAngle(cv::Vec3d(1, 0, 0), tiltX * CV_PI / 180.0) *
                        kwHost::axisAngle(cv::Vec3d(0, 1, 0), tiltY * CV_PI / 180.0);
  return {R, cv::Vec3d(shift, 0.3 * shift, distance)};
}

}  // namespace kwPoster
