#pragma once

// Synthetic KLT features for the pose-solver tests: model points inside the
// textured box's volume, their exact images under a known pose, and the pose
// errors the tests compare.

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicData.h"
#include "KLTTracker/KRVKLTCorrespondency.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVRotationFunctions.h"
#include "Math/KRVSimilarityTransform.h"

namespace KRV::Testing::KLTPose {

/// 640 x 480, f = 729.6, principal point (319.5, 239.5).
inline IntrinsicData intrinsics() {
  return IntrinsicData(Resolution(640, 480), IntrinsicData::Matrix3(729.6, 0.0, 319.5, 0.0, 729.6, 239.5, 0.0, 0.0, 1.0));
}

inline EuclideanTransform pose(double rx, double ry, double rz, double tx, double ty, double tz) {
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(tx, ty, tz),
                            rotationVectorToQuaternion(OXM::Math::VectorF<double, 3>(rx, ry, rz)), true);
}

/// K (R X + t) dehomogenised, written out so that the tests do not lean on
/// the projection code under test.
inline std::array<double, 2> project(const IntrinsicData& K, const EuclideanTransform& cameraFromModel,
                                     const std::array<double, 3>& X) {
  const auto R = cameraFromModel.getRotationMatrix();
  const auto& t = cameraFromModel.getTranslation();
  double c[3];
  for (std::size_t r = 0; r < 3; ++r) c[r] = R(r, 0) * X[0] + R(r, 1) * X[1] + R(r, 2) * X[2] + t[r];
  return {K.getFx() * c[0] / c[2] + K.getSkew() * c[1] / c[2] + K.getCx(), K.getFy() * c[1] / c[2] + K.getCy()};
}

/// `count` features at random points of the box volume (100 x 80 x 50 mm),
/// each seen exactly (plus optional Gaussian noise in pixels) by the camera
/// at `cameraFromModel`. The deque keeps the features' addresses stable.
inline std::vector<KLTCorrespondency*> makeFeatures(std::deque<KLTCorrespondency>& storage, std::size_t count,
                                                    const IntrinsicData& K, const EuclideanTransform& cameraFromModel,
                                                    unsigned seed, double noise = 0.0) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> x(-0.05, 0.05), y(-0.04, 0.04), z(-0.025, 0.025);
  std::normal_distribution<double> pixelNoise(0.0, noise > 0.0 ? noise : 1.0);
  std::vector<KLTCorrespondency*> features;
  for (std::size_t i = 0; i < count; ++i) {
    const std::array<double, 3> X{x(random), y(random), z(random)};
    auto uv = project(K, cameraFromModel, X);
    if (noise > 0.0) {
      uv[0] += pixelNoise(random);
      uv[1] += pixelNoise(random);
    }
    KLTCorrespondency& c = storage.emplace_back();
    c.set3DPoint(HomgPoint3d(X[0], X[1], X[2], 1.0));
    c.set2DPoint(uv[0], uv[1], 1.0);
    c.kltState = KLTCorrespondency::TRACKED;
    features.push_back(&c);
  }
  return features;
}

inline double translationError(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto d = a.getTranslation() - b.getTranslation();
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

/// The angle of a^-1 b in radians.
inline double rotationError(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto& p = a.getRotation();
  const auto& q = b.getRotation();
  const double dot = std::fabs(p.w * q.w + p.x * q.x + p.y * q.y + p.z * q.z);
  return 2.0 * std::acos(std::min(1.0, dot));
}

/// The largest image distance, over the features' model points, between
/// their projections under the two poses.
inline double maxReprojectionDifference(const IntrinsicData& K, const EuclideanTransform& a,
                                        const EuclideanTransform& b, const std::vector<KLTCorrespondency*>& features) {
  double worst = 0.0;
  for (const KLTCorrespondency* f : features) {
    const auto& X = f->get3DPoint();
    const std::array<double, 3> p{X.x() / X.w(), X.y() / X.w(), X.z() / X.w()};
    const auto u = project(K, a, p), v = project(K, b, p);
    worst = std::max(worst, std::hypot(u[0] - v[0], u[1] - v[1]));
  }
  return worst;
}

}  // namespace KRV::Testing::KLTPose
