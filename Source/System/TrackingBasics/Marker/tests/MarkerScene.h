#pragma once

// Test scenes of square markers seen by a pinhole camera: markers with their
// corners at (-h, h), (h, h), (h, -h), (-h, -h) in their own plane, placed by
// a similarity transform, and image points projected from a known camera pose
// with the intrinsics' fx, fy, cx, cy (no lens model), optionally offset or
// noisy.

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <random>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Marker/KRVMarker.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV::Testing {

/// f = 600 px, 640 x 480.
inline IntrinsicData camera640() {
  const IntrinsicData k(Resolution(640, 480), 600.0 / 640.0, 600.0 / 480.0, 0.5, 0.5, 0.0);
  return k;
}

inline EuclideanTransform toTransform(const Eigen::Matrix3d& r, const Eigen::Vector3d& t) {
  const Eigen::Quaterniond q(r);
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(t.x(), t.y(), t.z()),
                            OXM::Math::QuaternionT<double>(q.w(), q.x(), q.y(), q.z()), true);
}

inline Eigen::Matrix3d rotationOf(const EuclideanTransform& pose) {
  const auto m = pose.getRotationMatrix();
  Eigen::Matrix3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i, j);
  return r;
}

inline Eigen::Vector3d translationOf(const EuclideanTransform& pose) {
  const auto t = pose.getTranslation();
  return {t[0], t[1], t[2]};
}

/// Rotation angle (radians) between two poses and their translation distance
/// relative to the second one's distance.
struct PoseError {
  double rotation = 0.0;
  double translation = 0.0;
};

inline PoseError poseError(const EuclideanTransform& pose, const EuclideanTransform& truth) {
  PoseError e;
  e.rotation = Eigen::AngleAxisd(rotationOf(pose) * rotationOf(truth).transpose()).angle();
  e.translation = (translationOf(pose) - translationOf(truth)).norm() / translationOf(truth).norm();
  return e;
}

/// A marker of half side `h` placed by `placement`, its correspondences built.
inline std::shared_ptr<Marker> makeMarker(double h, const SimilarityTransform& placement = SimilarityTransform::identity()) {
  auto marker = std::make_shared<Marker>();
  auto& points = marker->getPoints3D();
  points[0] = HomgPoint3Covd(-h, h, 0.0, 1.0);
  points[1] = HomgPoint3Covd(h, h, 0.0, 1.0);
  points[2] = HomgPoint3Covd(h, -h, 0.0, 1.0);
  points[3] = HomgPoint3Covd(-h, -h, 0.0, 1.0);
  marker->getSRt().setSimilarityTransform(placement);
  marker->updateCorrespondencies();
  return marker;
}

inline SimilarityTransform placedAt(double x, double y, double z) {
  SimilarityTransform s = SimilarityTransform::identity();
  s.setTranslation(OXM::Math::VectorF<double, 3>(x, y, z));
  return s;
}

/// Pixel of a world point under the camera pose.
inline Eigen::Vector2d projectPoint(const IntrinsicData& k, const EuclideanTransform& pose, const Eigen::Vector3d& p) {
  const Eigen::Vector3d c = rotationOf(pose) * p + translationOf(pose);
  return {k.getFx() * c.x() / c.z() + k.getCx(), k.getFy() * c.y() / c.z() + k.getCy()};
}

/// Sets every correspondence's image point to the projection of its model
/// point (plus `offset` and Gaussian noise of `sigma` px) and marks the
/// marker detected and inlier.
inline void observe(Marker& marker, const IntrinsicData& k, const EuclideanTransform& pose,
                    const Eigen::Vector2d& offset = Eigen::Vector2d::Zero(), double sigma = 0.0,
                    std::mt19937* engine = nullptr) {
  if (marker.isCorrespondencesDirty()) marker.updateCorrespondencies();
  std::normal_distribution<double> noise(0.0, sigma > 0.0 ? sigma : 1.0);
  for (HomgPointsCovCorrespondency& c : *marker.getCorrespondences()) {
    const HomgPoint3d& m = c.get3DPoint();
    Eigen::Vector2d pixel = projectPoint(k, pose, Eigen::Vector3d(m.x(), m.y(), m.z())) + offset;
    if (sigma > 0.0 && engine) pixel += Eigen::Vector2d(noise(*engine), noise(*engine));
    c.set2DPoint(pixel.x(), pixel.y(), 1.0);
  }
  marker.setDetected(true);
  marker.setInlier(true);
}

/// A camera pose at `distance` looking at the origin of the plane z = 0
/// from a direction tilted by `tilt` radians, rolled by `roll`.
inline EuclideanTransform viewPose(double distance, double tilt, double tiltAzimuth, double roll,
                                   const Eigen::Vector3d& lookAt = Eigen::Vector3d::Zero()) {
  // Camera frame: z forward. Facing the plane from +z world would look down
  // -z; start from a camera that looks along world -z (rotation diag(1,-1,-1)).
  const Eigen::Matrix3d facing = Eigen::Vector3d(1.0, -1.0, -1.0).asDiagonal();
  const Eigen::Vector3d axis(std::cos(tiltAzimuth), std::sin(tiltAzimuth), 0.0);
  const Eigen::Matrix3d tiltR = Eigen::AngleAxisd(tilt, axis).toRotationMatrix();
  const Eigen::Matrix3d rollR = Eigen::AngleAxisd(roll, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  // World-to-camera rotation; the camera sits at lookAt + distance * (tilted +z).
  const Eigen::Matrix3d r = rollR * facing * tiltR.transpose();
  const Eigen::Vector3d centre = lookAt + distance * (tiltR * Eigen::Vector3d::UnitZ());
  return toTransform(r, -r * centre);
}

}  // namespace KRV::Testing
