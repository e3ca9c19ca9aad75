/*
 * Sends world points to pixels along two separate paths. Without distortion a point is multiplied
 * by the cached matrix P, which is rebuilt on demand once a setter has marked it stale. With
 * distortion it goes through the pose and then the intrinsics, so P plays no part. Changes made
 * through the non-const getters do not mark P stale, so ComputeP has to follow them before an
 * undistorted projection.
 */
#include "DataBases/Camera/KRVCamera.h"

#include <cmath>
#include <ostream>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/Camera/KRVCamera";
constexpr double kTiny = static_cast<double>(1e-15f);

IntrinsicData calibratedDefaults() {
  IntrinsicData intrinsics;
  intrinsics.calibrated(true);
  return intrinsics;
}

}  // namespace

// The intrinsics start as calibrated because ComputeP refuses uncalibrated ones.
Camera::Camera() : intrinsic(calibratedDefaults()) {}

Camera::Camera(const IntrinsicData& intrinsicData, const EuclideanTransform& transform)
    : intrinsic(intrinsicData), pose(transform) {
  if (!ComputeP()) throw InternalError("Cannot create camera from extrinsic and intrinsic data");
}

bool Camera::ComputeP() {
  if (!intrinsic.getCalibrated()) {
    Log::the().logMessage("Camera::ComputeP cannot compute camera, initrinsic data not calibrated!\n", LOG_ERROR,
                          kSource, 116);
    return false;
  }
  // Both early returns leave P and the stale flag as they were; only a completed product clears
  // the flag.
  if (intrinsic.getWidth() == 0 || intrinsic.getHeight() == 0) {
    Log::the().logMessage("Camera::ComputeP cannot compute camera, initrinsic data image size is set to 0!\n",
                          LOG_ERROR, kSource, 122);
    return false;
  }
  try {
    const auto& K = intrinsic.getK();
    const auto R = pose.getRotationMatrix();
    const Vector3 t = pose.getTranslation();
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t c = 0; c < 3; ++c) P(r, c) = K(r, 0) * R(0, c) + K(r, 1) * R(1, c) + K(r, 2) * R(2, c);
      // The last column is K·t: a first row of K of 500, 0, 320 and t = (0, 0, 2) give P(0, 3) =
      // 640.
      P(r, 3) = K(r, 0) * t[0] + K(r, 1) * t[1] + K(r, 2) * t[2];
    }
    pStale = false;
    return true;
  } catch (...) {
    Log::the().logMessage("Camera::ComputeP exception caught.\n", LOG_ERROR, kSource, 136);
    pStale = true;
    return false;
  }
}

void Camera::setIntrinsicData(const IntrinsicData& value) {
  intrinsic = value;
  pStale = true;
}

void Camera::setExtrinsicData(const EuclideanTransform& value) {
  pose = value;
  pStale = true;
}

void Camera::setPose(const EuclideanTransform& value) {
  if (&value != &pose) pose = value;
}

void Camera::setValid(bool valid) {
  intrinsic.calibrated(valid);
  pose.setValid(valid);
}

HomgPoint2T<double> Camera::project(const HomgPoint3T<double>& point, bool withDistortion) {
  if (withDistortion) {
    // The w of the point is not used on this path, so callers pass points with w = 1.
    const Vector3 c = pose * Vector3(point.x(), point.y(), point.z());
    return intrinsic.projectCameraPoint2Pixel(c, false);
  }
  if (pStale) ComputeP();
  HomgPoint2T<double> pixel;
  for (std::size_t r = 0; r < 3; ++r)
    pixel[r] = P(r, 0) * point.x() + P(r, 1) * point.y() + P(r, 2) * point.z() + P(r, 3) * point.w();
  // A w of tiny magnitude marks a point near the camera plane, and the pixel then stays
  // homogeneous. Otherwise (640, 480, 2) becomes (320, 240, 1).
  if (pixel.w() != 1.0 && std::fabs(pixel.w()) > kTiny) {
    pixel.x() /= pixel.w();
    pixel.y() /= pixel.w();
    pixel.w() = 1.0;
  }
  return pixel;
}

Camera::Vector2 Camera::project(const Vector3& point, bool withDistortion) {
  if (withDistortion) {
    const HomgPoint2T<double> pixel = projectWorldPoint2Pixel(point);
    return Vector2(pixel.x(), pixel.y());
  }
  if (pStale) ComputeP();
  const double w = P(2, 0) * point[0] + P(2, 1) * point[1] + P(2, 2) * point[2] + P(2, 3);
  // This overload has no w to hand back, so a point exactly in the camera plane gives (0, 0).
  if (w == 0.0) return Vector2(0.0, 0.0);
  return Vector2((P(0, 0) * point[0] + P(0, 1) * point[1] + P(0, 2) * point[2] + P(0, 3)) / w,
                 (P(1, 0) * point[0] + P(1, 1) * point[1] + P(1, 2) * point[2] + P(1, 3)) / w);
}

HomgPoint2T<double> Camera::projectWorldPoint2Pixel(const Vector3& point) {
  return intrinsic.projectCameraPoint2Pixel(pose * point, false);
}

HomgPoint3T<double> Camera::unproject(const HomgPoint2T<double>& pixel, double depth, bool withDistortion) const {
  // The last argument is the negated flag, matching the false that the distorting projections
  // pass.
  const Vector3 c = intrinsic.unprojectPixel2CameraPoint(pixel, depth, !withDistortion);
  const Vector3 world = pose.inverse() * c;
  return HomgPoint3T<double>(world[0], world[1], world[2], 1.0);
}

bool Camera::isInFront(const HomgPoint3T<double>& point) const {
  const Vector3 c = pose * Vector3(point.x(), point.y(), point.z());
  return c[2] > 0.0;
}

std::ostream& operator<<(std::ostream& out, const Camera& camera) {
  out << "Intrinsic parameters: " << std::endl << camera.getIntrinsicData() << std::endl;
  out << "Extrinsic parameters: " << std::endl << camera.getExtrinsicData() << std::endl;
  return out;
}

}  // namespace KRV
