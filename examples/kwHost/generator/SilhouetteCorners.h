#pragma once

// Compares a render of the box with an independent projection of its corners:
// the corners of the rendered silhouette, measured to sub-pixel precision from
// the render's coverage, against the box corners that cv::projectPoints puts
// in the image from the ground-truth pose.

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "DemoTrajectory.h"

namespace KRV::Demo {

struct CornerComparison {
  /// Silhouette corners measured and compared.
  int measured = 0;
  /// The largest distance of a measured corner from its projected corner, px.
  double largestDeviation = 0.0;
  /// Empty when every corner is within the limit and every projected corner
  /// that the silhouette must show was measured.
  std::string failure;
};

/// Silhouette polygon corners, sub-pixel, in OpenCV pixel coordinates (pixel
/// centres at integers). `coverage` is 8-bit, 255 for a fully covered pixel;
/// corners on the image border (where the image cuts the box) are left out.
std::vector<cv::Point2d> measureSilhouetteCorners(const cv::Mat& coverage);

/// The box corners through cv::projectPoints with cx - 0.5 and cy - 0.5, so
/// that they are in the same pixel coordinates as the measured corners.
std::vector<cv::Point2d> projectBoxCorners(const Pose& pose);

CornerComparison compareSilhouetteCorners(const cv::Mat& coverage, const Pose& pose, double limit = 0.5);

}  // namespace KRV::Demo
