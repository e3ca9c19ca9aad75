#pragma once

// One square marker found in an image: its four corners in pixels (x right,
// y down, in the detector's order), its id and, once computed, its pose in
// camera coordinates. The marker detector produces lists of them; boards,
// the board detector and the SDK's marker detection action consume them.

#include <iosfwd>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "aruco/cameraparameters.h"

namespace aruco {

class Marker : public std::vector<cv::Point2f> {
 public:
  /// -1 when not identified.
  int id = -1;
  /// Side length in metres of the last pose computation; -1 until then.
  float markerSize = -1;
  /// Rodrigues rotation and translation (3x1 CV_32FC1) of the marker centre
  /// in camera coordinates; every element -999999 while unset.
  cv::Mat rvec;
  cv::Mat tvec;

  Marker();
  Marker(const std::vector<cv::Point2f>& corners, int id = -1);
  /// The copy gets its own pose storage.
  Marker(const Marker& other);
  /// Assignment copies corners, id and size, but rvec and tvec then share the
  /// source's storage (OpenCV header copies): a later pose computation on one
  /// marker shows in the other. Take a copy with the copy constructor when
  /// the values must stay apart.
  Marker& operator=(const Marker& other);
  Marker(Marker&&) noexcept = default;
  Marker& operator=(Marker&&) noexcept = default;

  /// Markers order by ascending id.
  bool operator<(const Marker& other) const { return id < other.id; }

  /// An id other than -1 and exactly four corners.
  bool isValid() const;

  /// Pose of a marker of side `markerSize` metres with `camParams` (error
  /// 9004 when they are not valid).
  void calculateExtrinsics(float markerSize, const CameraParameters& camParams, bool setYPerpendicular);
  /// Pose by iterative solvePnP on the corners, corner 0 at (-s/2, -s/2, 0)
  /// of the marker plane; errors 9004 for an invalid marker, a size <= 0 or
  /// an empty camera matrix. setYPerpendicular turns the marker frame a
  /// quarter turn about its x axis (new y is the plane normal).
  void calculateExtrinsics(float markerSize, cv::Mat camMatrix, cv::Mat distCoeff,
                           bool setYPerpendicular);

  /// Turns a Rodrigues vector by a quarter turn about the frame's x axis.
  static void rotateAboutX(cv::Mat& rotationVector);

  /// Sides, boxes on corners 0 to 2 and optionally "id=<id>" at the centre;
  /// nothing for a marker without four corners.
  void draw(cv::Mat& image, cv::Scalar color, int lineWidth = 1, bool writeId = true) const;

  /// Mean of the corners.
  cv::Point2f getCenter() const;
  /// Area of the quadrilateral; 0 without four corners.
  float getArea() const;
  /// Sum of the four side lengths; 0 without four corners.
  float getPerimeter() const;

  /// Column-major model-view matrix for a camera looking down -z.
  void getModelViewMatrix(double modelview[16]) const;
  /// Position (-T0, -T1, T2) and the orientation quaternion (w, x, y, z).
  void getPoseParameters(double position[3], double orientation[4]) const;
};

/// Column-major model-view matrix of a pose (Rodrigues vector and
/// translation, three values each of any depth) for a camera looking down
/// -z: the rows of [R | t] with the third negated. A vector without three
/// values raises cv::Error::StsBadSize (poses read from files may have any
/// shape).
void poseToModelViewMatrix(const cv::Mat& rvec, const cv::Mat& tvec, double modelview[16]);
/// Position (-t0, -t1, t2) and orientation quaternion (w, x, y, z) of the
/// pose turned by a half turn about the camera's z axis; the same check.
void poseToPoseParameters(const cv::Mat& rvec, const cv::Mat& tvec, double position[3], double orientation[4]);

/// Debug output: "<label> x y z" and a newline on standard output.
void printPoint(const cv::Point3f& point, const std::string& label);

}  // namespace aruco
