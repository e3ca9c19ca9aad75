#pragma once

// Test support: synthetic 2D-3D correspondences of points on the plane
// z = 0 seen from a known pose, with image noise and a share of wrong
// matches spread over the image, and the pose errors of an estimate.

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCorrespondency.h"

namespace KRV::Testing {

inline IntrinsicData vgaIntrinsics() {
  return IntrinsicData(Resolution(640, 480), 600.0 / 640.0, 600.0 / 480.0, 320.0 / 640.0, 240.0 / 480.0, 0.0);
}

/// Camera-from-plane pose: the camera at `distance` along its axis, the
/// plane tilted by `tiltDeg` about x and rotated in plane by `rollDeg`.
inline EuclideanTransform planePose(double distance, double tiltDeg, double rollDeg, double shiftX = 0.0) {
  constexpr double kDeg = M_PI / 180.0;
  const auto tilt = rotationVectorToQuaternion(OXM::Math::VectorF<double, 3>(tiltDeg * kDeg, 0.0, 0.0));
  const auto roll = rotationVectorToQuaternion(OXM::Math::VectorF<double, 3>(0.0, 0.0, rollDeg * kDeg));
  EuclideanTransform rotation(OXM::Math::VectorF<double, 3>(0.0, 0.0, 0.0), tilt * roll, true);
  EuclideanTransform pose = rotation;
  pose.setTranslation(OXM::Math::VectorF<double, 3>(shiftX, 0.0, distance));
  return pose;
}

inline bool project(const EuclideanTransform& pose, const IntrinsicData& intrinsics,
                    const OXM::Math::VectorF<double, 3>& point, double& u, double& v) {
  const auto c = pose * point;
  if (c[2] <= 1e-6) return false;
  const auto& K = intrinsics.getK();
  u = K[0] * c[0] / c[2] + K[1] * c[1] / c[2] + K[2];
  v = K[4] * c[1] / c[2] + K[5];
  return true;
}

struct PlanarScene {
  std::vector<std::unique_ptr<HomgPointsCorrespondency>> storage;
  std::vector<HomgPointsCorrespondency*> correspondences;
  std::vector<bool> isOutlier;

  /// `count` points on a 0.42 x 0.3 m plane, noise `sigma` pixels, the
  /// first round(outlierShare * count) points replaced by random image points.
  static PlanarScene make(const EuclideanTransform& pose, const IntrinsicData& intrinsics, int count, double sigma,
                          double outlierShare, unsigned seed) {
    PlanarScene scene;
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> px(-0.21, 0.21), py(-0.15, 0.15), ux(0.0, 640.0), uy(0.0, 480.0);
    std::normal_distribution<double> noise(0.0, sigma);
    const int outliers = int(std::lround(outlierShare * count));
    while (int(scene.storage.size()) < count) {
      // One draw at a time, y first: the order of two draws in one argument
      // list is up to the compiler, and the scene must not depend on it.
      const double y = py(engine);
      const double x = px(engine);
      const OXM::Math::VectorF<double, 3> p(x, y, 0.0);
      double u, v;
      if (!project(pose, intrinsics, p, u, v)) continue;
      const bool outlier = int(scene.storage.size()) < outliers;
      if (outlier) {
        u = ux(engine);
        v = uy(engine);
      } else {
        u += noise(engine);
        v += noise(engine);
      }
      scene.storage.push_back(
          std::make_unique<HomgPointsCorrespondency>(HomgPoint2d(u, v, 1.0), HomgPoint3d(p[0], p[1], p[2], 1.0)));
      scene.correspondences.push_back(scene.storage.back().get());
      scene.isOutlier.push_back(outlier);
    }
    return scene;
  }
};

inline double rotationErrorDeg(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto q = a.getRotation() * b.getRotation().conjugate();
  const double w = std::min(1.0, std::fabs(q.w));
  return 2.0 * std::acos(w) * 180.0 / M_PI;
}

inline double translationError(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto d = a.getTranslation() - b.getTranslation();
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace KRV::Testing
