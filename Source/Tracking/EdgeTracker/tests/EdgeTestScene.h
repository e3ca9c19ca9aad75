#pragma once

// Shared fixtures of the edge-tracking tests: the 640 x 480 camera, poses
// from rotation vectors, grey images, and the edges of a 0.1 m cube as line
// control points.

#include <array>
#include <cmath>
#include <deque>
#include <vector>

#include "DataBases/Camera/KRVCamera.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "DataBases/KRVImage.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/Correspondency/KRVLineControlPointCorrespondency.h"

namespace KRV::EdgeTest {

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

}  // namespace KRV::EdgeTest
