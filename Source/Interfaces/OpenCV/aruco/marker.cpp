/*
 * Turns the four corners of a square marker into a 3D pose and converts poses into the forms a
 * renderer needs. calculateExtrinsics pairs the stored corners by index with a square of known
 * side, lets solvePnP find the pose and keeps it in rvec and tvec as single precision. The
 * conversions read only those two vectors, so they need a computed pose first: an unset vector
 * also holds three values and passes their shape check. Drawing and the measures of centre, area
 * and perimeter use the corners alone and work without a pose.
 */
#include "aruco/marker.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "aruco/arucoerror.h"

namespace aruco {

namespace {

const char* const kUnit = "Source/Interfaces/OpenCV/aruco/marker";

// Builds a new matrix on each call, so the rvec and tvec of one marker never start out on the same
// storage.
cv::Mat unsetPose() { return cv::Mat(3, 1, CV_32FC1, cv::Scalar::all(-999999)); }

// Unit quaternion (w, x, y, z) of a rotation matrix by Shoemake's trace method.
void quaternionFromMatrix(const double M[3][3], double q[4]) {
  // The trace equals 4w² - 1, so a positive trace keeps w above 0.5 and the divisions by 4w well
  // conditioned. A quarter turn about x has trace 1, which gives w = 0.707 and x = (1 + 1) / (4 *
  // 0.707) = 0.707.
  const double trace = M[0][0] + M[1][1] + M[2][2];
  if (trace > 0) {
    const double w = std::sqrt(trace + 1.0) / 2.0;
    q[0] = w;
    q[1] = (M[2][1] - M[1][2]) / (4 * w);
    q[2] = (M[0][2] - M[2][0]) / (4 * w);
    q[3] = (M[1][0] - M[0][1]) / (4 * w);
    return;
  }
  // Here w may be zero, so the largest diagonal element picks the vector component to divide by
  // instead. For diag(-1, -1, 1), a half turn about z, i is 2, s is 2 and the result is (0, 0, 0,
  // 1).
  int i = 0;
  if (M[1][1] > M[0][0]) i = 1;
  if (M[2][2] > M[i][i]) i = 2;
  // j and k follow i cyclically (i = 2 gives 0 and 1); any other order would flip the sign of w.
  const int j = (i + 1) % 3;
  const int k = (j + 1) % 3;
  const double s = std::sqrt(M[i][i] - M[j][j] - M[k][k] + 1.0);
  double v[3];
  v[i] = s / 2.0;
  const double f = 0.5 / s;
  q[0] = (M[k][j] - M[j][k]) * f;
  v[j] = (M[j][i] + M[i][j]) * f;
  v[k] = (M[k][i] + M[i][k]) * f;
  q[1] = v[0];
  q[2] = v[1];
  q[3] = v[2];
}

}  // namespace

Marker::Marker() : rvec(unsetPose()), tvec(unsetPose()) {}

Marker::Marker(const std::vector<cv::Point2f>& corners, int idIn)
    : std::vector<cv::Point2f>(corners), id(idIn), rvec(unsetPose()), tvec(unsetPose()) {}

// The pose matrices are cloned because copying a cv::Mat copies only its header and would leave
// both markers on one buffer.
Marker::Marker(const Marker& other)
    : std::vector<cv::Point2f>(other),
      id(other.id),
      markerSize(other.markerSize),
      rvec(other.rvec.clone()),
      tvec(other.tvec.clone()) {}

Marker& Marker::operator=(const Marker& other) {
  if (this == &other) return *this;
  std::vector<cv::Point2f>::operator=(other);
  id = other.id;
  markerSize = other.markerSize;
  rvec = other.rvec;
  tvec = other.tvec;
  return *this;
}

bool Marker::isValid() const { return id != -1 && size() == 4; }

void Marker::calculateExtrinsics(float markerSizeIn, const CameraParameters& camParams, bool setYPerpendicular) {
  if (!camParams.isValid())
    throwError(9004, "!CP.isValid(): invalid camera parameters. It is not possible to calculate extrinsics",
               "calculateExtrinsics", kUnit);
  calculateExtrinsics(markerSizeIn, camParams.cameraMatrix, camParams.distorsionCoeff, setYPerpendicular);
}

void Marker::calculateExtrinsics(float markerSizeIn, cv::Mat camMatrix, cv::Mat distCoeff, bool setYPerpendicular) {
  if (!isValid())
    throwError(9004, "!isValid(): invalid marker. It is not possible to calculate extrinsics", "calculateExtrinsics",
               kUnit);
  if (markerSizeIn <= 0) throwError(9004, "markerSize<=0: invalid markerSize", "calculateExtrinsics", kUnit);
  if (camMatrix.rows == 0 || camMatrix.cols == 0)
    throwError(9004, "CameraMatrix is empty", "calculateExtrinsics", kUnit);

  // Object and image points are matched by index, so the order of the corners decides the marker's
  // orientation. A side of 0.1 puts corner 0 at (-0.05, -0.05, 0) and corner 2 at (0.05, 0.05, 0).
  // The translation comes out in the unit of the side length.
  const float h = markerSizeIn * 0.5f;
  cv::Mat objectPoints(4, 3, CV_32FC1);
  const float corners3d[4][3] = {{-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) objectPoints.at<float>(i, j) = corners3d[i][j];
  cv::Mat imagePoints(4, 2, CV_32FC1);
  for (int i = 0; i < 4; ++i) {
    imagePoints.at<float>(i, 0) = (*this)[i].x;
    imagePoints.at<float>(i, 1) = (*this)[i].y;
  }
  // The solver writes to temporaries, so an exception from it leaves the previous pose untouched.
  cv::Mat raux, taux;
  cv::solvePnP(objectPoints, imagePoints, camMatrix, distCoeff, raux, taux, false, cv::SOLVEPNP_ITERATIVE);
  raux.convertTo(rvec, CV_32F);
  taux.convertTo(tvec, CV_32F);
  // Must follow the conversion to CV_32F, because rotateAboutX multiplies by a CV_32F matrix and
  // OpenCV needs equal types there.
  if (setYPerpendicular) rotateAboutX(rvec);
  markerSize = markerSizeIn;
}

void Marker::rotateAboutX(cv::Mat& rotationVector) {
  cv::Mat R(3, 3, CV_32FC1);
  cv::Rodrigues(rotationVector, R);
  const float angle = static_cast<float>(CV_PI / 2.0);
  cv::Mat RX = cv::Mat::eye(3, 3, CV_32FC1);
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  RX.at<float>(1, 1) = c;
  RX.at<float>(1, 2) = -s;
  RX.at<float>(2, 1) = s;
  RX.at<float>(2, 2) = c;
  // Multiplying on the right turns about the marker's own x axis; RX * R would turn about the
  // camera's. The new y axis is the old z axis and the new z axis is the old y axis negated.
  cv::Mat turned = R * RX;
  cv::Rodrigues(turned, rotationVector);
}

void Marker::draw(cv::Mat& image, cv::Scalar color, int lineWidth, bool writeId) const {
  if (size() != 4) return;
  const std::vector<cv::Point2f>& c = *this;
  for (int i = 0; i < 4; ++i) cv::line(image, c[i], c[(i + 1) % 4], color, lineWidth, cv::LINE_AA);
  // In BGR order corner 0 is red, corner 1 green and corner 2 blue. Corner 3 gets no box, so the
  // start and sense of the corners can be read from the image.
  const cv::Scalar boxColours[3] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}};
  for (int i = 0; i < 3; ++i)
    cv::rectangle(image, c[i] - cv::Point2f(2, 2), c[i] + cv::Point2f(2, 2), boxColours[i], lineWidth, cv::LINE_AA);
  if (!writeId) return;
  cv::Point centre(0, 0);
  // The running sum is cut to whole pixels after each corner, so the text may sit slightly off
  // getCenter: x values 10.6, 20.6, 20.6 and 10.6 sum to 60 and give 15 instead of 15.6.
  for (int i = 0; i < 4; ++i) {
    centre.x = static_cast<int>(centre.x + c[i].x);
    centre.y = static_cast<int>(centre.y + c[i].y);
  }
  centre.x = static_cast<int>(centre.x * 0.25);
  centre.y = static_cast<int>(centre.y * 0.25);
  char text[32];
  std::snprintf(text, sizeof(text), "id=%d", id);
  cv::putText(image, text, centre, cv::FONT_HERSHEY_SIMPLEX, 0.5,
              cv::Scalar(255 - color[0], 255 - color[1], 255 - color[2], 255), 2, cv::LINE_8);
}

cv::Point2f Marker::getCenter() const {
  cv::Point2f sum(0, 0);
  for (const cv::Point2f& p : *this) sum += p;
  // Without corners the result is (0, 0) and the division by zero is avoided.
  if (empty()) return sum;
  return sum / static_cast<float>(size());
}

// Adds the two triangles on either side of the diagonal from corner 1 to corner 3, which is exact
// for a convex outline. The absolute values make the rotational sense irrelevant: a square of side
// 10 gives (100 + 100) * 0.5 = 100.
float Marker::getArea() const {
  if (size() != 4) return 0;
  const std::vector<cv::Point2f>& c = *this;
  const cv::Point2f a = c[1] - c[0], b = c[3] - c[0];
  const cv::Point2f d = c[1] - c[2], e = c[3] - c[2];
  return (std::fabs(a.x * b.y - a.y * b.x) + std::fabs(d.x * e.y - d.y * e.x)) * 0.5f;
}

float Marker::getPerimeter() const {
  if (size() != 4) return 0;
  float sum = 0;
  for (int i = 0; i < 4; ++i) {
    const cv::Point2f d = (*this)[i] - (*this)[(i + 1) % 4];
    sum += static_cast<float>(std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y));
  }
  return sum;
}

void Marker::getModelViewMatrix(double modelview[16]) const { poseToModelViewMatrix(rvec, tvec, modelview); }

void Marker::getPoseParameters(double position[3], double orientation[4]) const {
  poseToPoseParameters(rvec, tvec, position, orientation);
}

namespace {

// The three values of a pose vector in single precision.
cv::Vec3f poseVector(const cv::Mat& m, const char* function) {
  // Rows and columns are both accepted; the reshape to three rows gives them one layout before the
  // elements are read.
  if (m.total() != 3 || m.channels() != 1)
    throwError(cv::Error::StsBadSize, "pose vectors must hold three values", function, kUnit);
  cv::Mat f;
  m.reshape(1, 3).convertTo(f, CV_32F);
  return {f.at<float>(0), f.at<float>(1), f.at<float>(2)};
}

// R has a fixed float type, so the vector goes through poseVector first, which brings double input
// to float as well.
cv::Matx33f rotationOf(const cv::Mat& rvec, const char* function) {
  const cv::Vec3f r = poseVector(rvec, function);
  cv::Matx33f R;
  cv::Rodrigues(cv::Mat(r), R);
  return R;
}

}  // namespace

// Both vectors are checked before the first write, so an error leaves modelview as it was. An
// identity rotation with t = (1, 2, 3) gives the diagonal 1, 1, -1, 1 and the last column 1, 2,
// -3, 1.
void poseToModelViewMatrix(const cv::Mat& rvec, const cv::Mat& tvec, double modelview[16]) {
  const cv::Matx33f R = rotationOf(rvec, "poseToModelViewMatrix");
  const cv::Vec3f t = poseVector(tvec, "poseToModelViewMatrix");
  for (int c = 0; c < 3; ++c) {
    modelview[4 * c + 0] = R(0, c);
    modelview[4 * c + 1] = R(1, c);
    modelview[4 * c + 2] = -R(2, c);
    modelview[4 * c + 3] = 0;
  }
  modelview[12] = t[0];
  modelview[13] = t[1];
  modelview[14] = -t[2];
  modelview[15] = 1;
}

void poseToPoseParameters(const cv::Mat& rvec, const cv::Mat& tvec, double position[3], double orientation[4]) {
  const cv::Matx33f R = rotationOf(rvec, "poseToPoseParameters");
  const cv::Vec3f t = poseVector(tvec, "poseToPoseParameters");
  position[0] = -t[0];
  position[1] = -t[1];
  position[2] = t[2];
  // Negating the first two components of each axis is the half turn about z, which keeps the
  // matrix a proper rotation. The third axis follows as the cross product of the other two. For an
  // identity rotation x = (-1, 0, 0), y = (0, -1, 0) and z = (0, 0, 1), so the orientation is (0,
  // 0, 0, 1).
  const double x[3] = {-R(0, 0), -R(1, 0), R(2, 0)};
  const double y[3] = {-R(0, 1), -R(1, 1), R(2, 1)};
  const double z[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
  const double M[3][3] = {{x[0], y[0], z[0]}, {x[1], y[1], z[1]}, {x[2], y[2], z[2]}};
  quaternionFromMatrix(M, orientation);
}

void printPoint(const cv::Point3f& point, const std::string& label) {
  std::cout << label << " " << point.x << " " << point.y << " " << point.z << std::endl;
}

}  // namespace aruco
