#pragma once

// Shared fixtures of the edge-tracking tests and benchmarks: the optimiser's
// edge preset, the 640 x 480 camera, poses from rotation vectors, grey images,
// the edges of a 0.1 m cube as line control points, and a rendered square
// plate with its edges.

#include <array>
#include <cmath>
#include <deque>
#include <vector>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "EdgeTracker/KRVEdgeTrackingValidator.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"
#include "LMOptimization/KRVMEstimator.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV::EdgeTest {

/// The model tracker's edge preset of the optimiser settings.
inline LMOptimizerSettingsT<1> edgePreset() {
  LMOptimizerSettingsT<1> s;
  s.maxLMIter = 30;
  s.initDampFac = 4e-6;
  s.minErrDiff = 4e-5;
  s.maxFailureCnt = 15;
  s.mEstimatorSettings.threshold = 2.5;
  s.mEstimatorSettings.parameterMode.set("ADAPTIVEMEDIAN");
  s.mEstimatorSettings.useExactHessian = true;
  s.mEstimatorSettings.setEstimatorType(ROBUSTIFIER_GEMANMCCLURE);
  return s;
}

/// The validation the edge-tracking scenes judge their poses with.
inline EdgeTrackingValidator::Settings validationSettings() {
  EdgeTrackingValidator::Settings s;
  s.gradientThreshold = 3.0;
  s.maxAngle = 0.5;
  s.minQuality = 0.5;
  s.minNumOfCorresp = 20;
  s.minNumOfCorrespWithHypoth = 5;
  s.minDistributionRatio = 0.05;
  s.edgeFilter = 1;
  return s;
}

/// fx = fy = 600, cx = 320, cy = 240 at 640 x 480.
inline IntrinsicData intrinsics640() { return IntrinsicData(Resolution(640, 480), 600.0 / 640.0, 1.25, 0.5, 0.5, 0.0); }

inline EuclideanTransform pose(double rx, double ry, double rz, double tx, double ty, double tz) {
  EuclideanTransform p(OXM::Math::VectorF<double, 3>(tx, ty, tz),
                       rotationVectorToQuaternion(OXM::Math::VectorF<double, 3>(rx, ry, rz)), true);
  return p;
}

/// The cube seen from its corner with three faces visible, 0.5 m away.
inline EuclideanTransform cubePose() { return pose(0.5, -0.6, 0.1, 0.0, 0.0, 0.5); }

inline ImageGREY greyImage(unsigned width, unsigned height, uint8_t value) {
  ImageGREY image;
  image.allocate(width, height);
  for (std::size_t i = 0; i < image.getPixelCount(); ++i) image.getPixels()[i].value = value;
  return image;
}

/// Control points every `spacing` metres along the twelve edges of the cube
/// of side 0.1 centred at the origin.
inline std::deque<LineControlPointCorrespondency> cubeControlPoints(double spacing = 0.01) {
  std::deque<LineControlPointCorrespondency> points;
  const double h = 0.05;
  for (int axis = 0; axis < 3; ++axis) {
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        for (double s = -h + spacing / 2; s < h; s += spacing) {
          std::array<double, 3> X{};
          X[std::size_t(axis)] = s;
          X[std::size_t((axis + 1) % 3)] = a ? h : -h;
          X[std::size_t((axis + 2) % 3)] = b ? h : -h;
          std::array<double, 3> D{};
          D[std::size_t(axis)] = 0.01;
          LineControlPointCorrespondency& p = points.emplace_back();
          p.setControlPoint(X[0], X[1], X[2]);
          p.setDirection3D(D[0], D[1], D[2]);
        }
      }
    }
  }
  return points;
}

template <typename Container>
LineControlPointList pointersTo(Container& points) {
  LineControlPointList list;
  for (auto& p : points) list.push_back(&p);
  return list;
}

/// One hypothesis per point: its exact projection under `truth`, plus an
/// optional distractor `offset` pixels along the image normal.
template <typename Container>
void plantHypotheses(Container& points, const EuclideanTransform& truth, double offset = 0.0) {
  Camera camera(intrinsics640(), truth);
  for (LineControlPointCorrespondency& p : points) {
    const auto& X = p.controlPoint();
    const auto& D = p.direction3D();
    const auto a = camera.project(Camera::Vector3(X[0], X[1], X[2]), false);
    const auto b = camera.project(Camera::Vector3(X[0] + D[0], X[1] + D[1], X[2] + D[2]), false);
    double nx = b[1] - a[1], ny = -(b[0] - a[0]);
    const double n = std::hypot(nx, ny);
    nx /= n;
    ny /= n;
    p.hypotheses().clear();
    p.hypotheses().push_back({a[0], a[1], 100.0f, 1.0});
    if (offset != 0.0) p.hypotheses().push_back({a[0] + offset * nx, a[1] + offset * ny, 100.0f, 1.0});
  }
}

inline double translationDistance(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto d = a.getTranslation() - b.getTranslation();
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

/// Angle of a⁻¹ b in radians.
inline double rotationDistance(const EuclideanTransform& a, const EuclideanTransform& b) {
  const auto q = a.getRotation().conjugate() * b.getRotation();
  return 2.0 * std::acos(std::min(1.0, std::fabs(q.w) / q.norm()));
}

/// Half side of the square plate z = 0.
constexpr double kHalfSide = 0.06;

/// The plate, grey 200 on 40, seen from `pose` by the 640 x 480 camera and
/// rendered with 4 x 4 samples per pixel.
inline ImageGREY renderPlate(const EuclideanTransform& pose) {
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  // Plane normal and offset in camera coordinates.
  const double n[3] = {R(0, 2), R(1, 2), R(2, 2)};
  const double d = n[0] * t[0] + n[1] * t[1] + n[2] * t[2];
  ImageGREY image = EdgeTest::greyImage(640, 480, 40);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      int covered = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double u = x + (sx + 0.5) / 4.0, v = y + (sy + 0.5) / 4.0;
          const double ray[3] = {(u - 320.0) / 600.0, (v - 240.0) / 600.0, 1.0};
          const double s = d / (n[0] * ray[0] + n[1] * ray[1] + n[2] * ray[2]);
          const double c[3] = {s * ray[0] - t[0], s * ray[1] - t[1], s * ray[2] - t[2]};
          // Model coordinates: R^T (camera point - t).
          const double mx = R(0, 0) * c[0] + R(1, 0) * c[1] + R(2, 0) * c[2];
          const double my = R(0, 1) * c[0] + R(1, 1) * c[1] + R(2, 1) * c[2];
          if (std::fabs(mx) <= kHalfSide && std::fabs(my) <= kHalfSide) ++covered;
        }
      }
      image.getPixels()[y * 640 + x].value = uint8_t(40 + (160 * covered + 8) / 16);
    }
  }
  return image;
}

/// Control points every `spacing` metres along the plate's four edges.
inline std::deque<LineControlPointCorrespondency> plateEdges(double spacing = 0.004) {
  std::deque<LineControlPointCorrespondency> points;
  for (int side = 0; side < 4; ++side) {
    for (double s = -kHalfSide + spacing / 2; s < kHalfSide; s += spacing) {
      LineControlPointCorrespondency& p = points.emplace_back();
      const double a = side < 2 ? s : (side == 2 ? -kHalfSide : kHalfSide);
      const double b = side < 2 ? (side == 0 ? -kHalfSide : kHalfSide) : s;
      p.setControlPoint(a, b, 0.0);
      p.setDirection3D(side < 2 ? 0.01 : 0.0, side < 2 ? 0.0 : 0.01, 0.0);
    }
  }
  return points;
}

}  // namespace KRV::EdgeTest
