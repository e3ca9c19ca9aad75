// New KLT features from model points that the camera sees in the frame.
#include <cmath>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImagePyramid.h"
#include "ImageProcessing/KRVShiThomasiCornerDetector.h"
#include "KLTTracker/KRVKLTModel.h"

namespace KRV {

// Expects pixel in level 0 coordinates and already inside the image; seedFromModelPoints checks
// this before calling.
void KLTModel::addFeatureAtModelPoint(const std::array<double, 3>& point, const std::array<double, 2>& pixel,
                                      const ImagePyramid& images, Camera& camera) {
  KLTCorrespondency& c = newCorrespondency();
  c.set3DPoint(HomgPoint3d(point[0], point[1], point[2], 1.0));
  c.setInlier(true);
  c.setState(3);
  // Row-major diagonal covariance: a variance of 0.25 is a standard deviation of 0.5 model units
  // along each axis.
  c.setCovariance3D({0.25, 0.0, 0.0, 0.0, 0.25, 0.0, 0.0, 0.0, 0.25});
  c.set2DPoint(pixel[0], pixel[1], 1.0);
  c.initPatches(images, 10, 10, 0, static_cast<float>(pixel[0]), static_cast<float>(pixel[1]));
  c.initialImagePoint = HomgPoint2d(pixel[0], pixel[1], 1.0);
  // The helper points are derived through the camera, so they are left unset here when it is not
  // valid.
  if (camera.isValid()) c.placeHelperPointsFromWarp(camera);
}

void KLTModel::seedFromModelPoints(const std::vector<std::array<double, 3>>& points, const ImagePyramid& images,
                                   Camera& camera) {
  // Clears out earlier non-persistent features first, so repeated calls do not pile them up.
  removeNonPersistent();
  const auto level0 = images.getLevel(0);
  const double W = static_cast<double>(level0->getWidth()), H = static_cast<double>(level0->getHeight());
  for (const auto& point : points) {
    const Camera::Vector2 p = camera.project(Camera::Vector3(point[0], point[1], point[2]), false);
    // Both ends are inclusive: at a width of 640, x may run from 0 to 639. A projection that is
    // not a number fails the comparisons and the point is skipped.
    if (0.0 <= p[0] && p[0] <= W - 1.0 && 0.0 <= p[1] && p[1] <= H - 1.0)
      addFeatureAtModelPoint(point, {p[0], p[1]}, images, camera);
  }
  // Runs once after the loop, when all new features are in place.
  updateLists();
}

namespace {

// Rodrigues' formula, every entry rounded to single precision.
std::array<double, 9> rotationOf(const std::array<double, 3>& r) {
  const double theta = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  std::array<double, 9> R{1, 0, 0, 0, 1, 0, 0, 0, 1};
  // For a zero vector R stays the identity, which avoids dividing by zero below.
  if (theta > 1e-15) {
    const double K[9] = {0, -r[2], r[1], r[2], 0, -r[0], -r[1], r[0], 0};
    // K is built from the unnormalised vector, so the usual factors sin θ and 1 − cos θ are
    // divided by θ and θ² to make up for its length.
    const double a = std::sin(theta) / theta, b = (1.0 - std::cos(theta)) / (theta * theta);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double k2 = 0.0;
        for (int m = 0; m < 3; ++m) k2 += K[i * 3 + m] * K[m * 3 + j];
        R[i * 3 + j] += a * K[i * 3 + j] + b * k2;
      }
  }
  for (double& v : R) v = static_cast<double>(static_cast<float>(v));
  return R;
}

// Starts at the plane's origin and moves a along the first column of R and b along the second, the
// plane's two in-plane axes.
HomgPoint3d onPlane(const std::array<double, 3>& t, const std::array<double, 9>& R, double a, double b) {
  return HomgPoint3d(t[0] + R[0] * a + R[1] * b, t[1] + R[3] * a + R[4] * b, t[2] + R[6] * a + R[7] * b, 1.0);
}

}  // namespace

// Finds corners on every pyramid level and places them on the plane by arithmetic alone; the
// camera argument is not used. pixelSize converts level 0 pixels to model units.
void KLTModel::seedFromPlanarTarget(const ImagePyramid& images, Camera& /*camera*/, float& qualityLevel,
                                    const std::array<double, 3>& planeOrigin,
                                    const std::array<double, 3>& planeRotation, float& pixelSize) {
  removeNonPersistent();
  const auto level0 = images.getLevel(0);
  // Integer halves, as in KLTPosterModel::getModelPoint; both must round odd sizes alike for a
  // pixel to get the same model point.
  const auto hw = static_cast<int64_t>(level0->getWidth() / 2), hh = static_cast<int64_t>(level0->getHeight() / 2);
  ShiThomasiCornerDetector::Parameters settings;
  settings.gridWidth = 6;
  settings.gridHeight = 6;
  settings.maxCornersPerCell = 10;
  settings.blockHalfSize = 4;
  settings.borderWidth = 0;
  settings.responseScale = 0.0001f;
  // A negative quality level means that none was set, and 0.3 is used instead.
  settings.responseThreshold = qualityLevel < 0.0f ? 0.3f : qualityLevel;
  settings.minDistance = 20;
  const std::array<double, 9> R = rotationOf(planeRotation);
  const double s = pixelSize;
  ShiThomasiCornerDetector detector;
  Point2Container corners;
  for (int level = 0; level < images.getNumberOfLevels(); ++level) {
    detector.detect(*images.getLevel(level), corners, settings);
    // Brings corners back to level 0 by 2^level: (50, 30) found on level 2 becomes (200, 120).
    const double factor = std::ldexp(1.0, level);
    for (const auto& corner : corners.getPoints()) {
      const double x = corner.x * factor, y = corner.y * factor;
      KLTCorrespondency& c = obtainCorrespondency();
      c.setID(static_cast<uint32_t>(nextFeatureId_++));
      c.set2DPoint(x, y, 1.0);
      // Offset of the pixel's centre from the picture centre: x = 200 in a picture 640 wide gives
      // u = 200 − 320 + 0.5 = −119.5.
      const double u = x - static_cast<double>(hw) + 0.5, v = y - static_cast<double>(hh) + 0.5;
      c.set3DPoint(onPlane(planeOrigin, R, s * u, s * v));
      c.setState(2);
      c.setCovariance3D({0.25, 0.0, 0.0, 0.0, 0.25, 0.0, 0.0, 0.0, 0.25});
      // The patches get the level the corner was found on, but its position in level 0 pixels.
      c.initPatches(images, 10, 10, static_cast<uint8_t>(level), static_cast<float>(x), static_cast<float>(y));
      c.checkScale = true;
      c.initialImagePoint = c.get2DPoint();
      // Ten pixels of the corner's own level, so 40 level 0 pixels on level 2. The helper points
      // lie that far up and to the right in the picture and, with the feature, span a right angle
      // on the plane.
      const double d = 10.0 * factor;
      c.helperPoint1 = onPlane(planeOrigin, R, s * u, s * (v - d));
      c.helperPoint2 = onPlane(planeOrigin, R, s * (u + d), s * v);
      // Lets the feature survive the removeNonPersistent() call that opens both seeding methods.
      c.persistent = true;
    }
  }
  updateLists();
}

}  // namespace KRV
