/*
 * Builds a synthetic scene with known truth and later measures how far an adjustment ended up from
 * it. makeScene lays out marker and camera poses, keeps them in the Scene, and fills a history
 * with disturbed copies of those poses and with corners projected from the undisturbed ones. After
 * an optimiser has run on the history, markerErrors and cameraErrors compare the poses found there
 * with the stored truth. The randomness comes from one generator seeded by the options, so adding
 * or reordering a draw changes what follows it.
 */
#pragma once

// Generated marker scenes for the bundle-adjustment tests: square markers
// with known poses, frames with known cameras, the projected corners with
// Gaussian noise, put into a sparse frame history through its API. The
// markers and cameras in the history start off the truth by a chosen amount.

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "DataBases/Camera/KRVCamera.h"
#include "Marker/KRVMarker.h"
#include "Math/KRVSimilarityTransform.h"
#include "SparseFrameHistory/KRVSFHEntityFeatureT.h"
#include "SparseFrameHistory/KRVSFHMarkerRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

namespace MarkerBATest {

using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
using Vector3 = OXM::Math::VectorF<double, 3>;

inline Matrix3 toOXM(const Eigen::Matrix3d& R) {
  Matrix3 m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = R(r, c);
  return m;
}
inline Eigen::Matrix3d toEigen(const Matrix3& R) {
  Eigen::Matrix3d m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = R(r, c);
  return m;
}
inline Vector3 toOXM(const Eigen::Vector3d& v) { return Vector3(v.x(), v.y(), v.z()); }
inline Eigen::Vector3d toEigen(const Vector3& v) { return Eigen::Vector3d(v[0], v[1], v[2]); }

inline Eigen::Matrix3d rodrigues(const Eigen::Vector3d& w) {
  const double a = w.norm();
  // The axis w / a has no meaning for a zero vector, so angles this small count as no rotation.
  if (a < 1e-15) return Eigen::Matrix3d::Identity();
  return Eigen::AngleAxisd(a, w / a).toRotationMatrix();
}

inline double angleDeg(const Eigen::Matrix3d& A, const Eigen::Matrix3d& B) {
  // The trace of a relative rotation is 1 + 2 cos(angle). Rounding can push the cosine just past 1
  // for equal matrices, where acos would give NaN.
  const double c = std::clamp(((A * B.transpose()).trace() - 1.0) / 2.0, -1.0, 1.0);
  return std::acos(c) * 180.0 / M_PI;
}

/// A small random rotation vector of angle `deg` degrees.
inline Eigen::Vector3d randomRotation(std::mt19937& rng, double deg) {
  std::normal_distribution<double> n(0.0, 1.0);
  Eigen::Vector3d axis(n(rng), n(rng), n(rng));
  // The length of the vector is the angle in radians, the form rodrigues takes.
  return axis.normalized() * deg * M_PI / 180.0;
}
inline Eigen::Vector3d randomOffset(std::mt19937& rng, double length) {
  std::normal_distribution<double> n(0.0, 1.0);
  Eigen::Vector3d d(n(rng), n(rng), n(rng));
  return d.normalized() * length;
}

struct SceneOptions {
  int markersX = 3, markersY = 3;
  double patchX = 1.5, patchY = 1.0;
  /// Every `standEvery`-th marker stands tilted by 0.8 rad, 0.1 m high.
  int standEvery = 4;
  int frames = 150;
  double radius = 1.0;
  double heightLow = 1.2, heightHigh = 1.6;
  // Standard deviation in pixels, applied to u and v separately.
  double noise = 0.3;
  /// Printed side of every marker; `sampleSide` is the side its samples
  /// describe (the true scale is side / sampleSide).
  double side = 0.1, sampleSide = 0.1;
  double markerOffset = 0.01, markerAngle = 1.0;
  double cameraOffset = 0.01, cameraAngle = 0.5;
  /// Start scale of the free markers; 0 gives the true scale.
  double startScale = 0.0;
  // Index of the marker that starts exactly at its true pose and scale. A value outside the grid,
  // such as -1, leaves them all free.
  int fixedMarker = 0;
  KRV::Marker::AlignmentStateId freeState = KRV::Marker::ALIGNED;
  unsigned seed = 7;
};

// The matrices and vectors hold the truth: markerR and markerT map marker to world, cameraR and
// cameraT world to camera. The disturbed start values live in markers and history.
struct Scene {
  std::vector<Eigen::Matrix3d> markerR;
  std::vector<Eigen::Vector3d> markerT;
  std::vector<Eigen::Matrix3d> cameraR;
  std::vector<Eigen::Vector3d> cameraT;
  double trueScale = 1.0;
  std::vector<std::shared_ptr<KRV::Marker>> markers;
  std::shared_ptr<KRV::SparseFrameHistory> history;
  std::size_t corners = 0;
};

inline KRV::IntrinsicData pinhole() {
  KRV::IntrinsicData::Matrix3 K;
  for (int k = 0; k < 9; ++k) K[k] = 0.0;
  // makeScene writes the same 600, 320, 240 and the 640 x 480 bounds into its projection, so both
  // places must change together.
  K(0, 0) = 600.0;
  K(1, 1) = 600.0;
  K(0, 2) = 320.0;
  K(1, 2) = 240.0;
  K(2, 2) = 1.0;
  return KRV::IntrinsicData(KRV::Resolution(640, 480), K);
}

/// World to camera of a camera at C looking at T, z up in the world.
inline void lookAt(const Eigen::Vector3d& C, const Eigen::Vector3d& T, Eigen::Matrix3d& R, Eigen::Vector3d& t) {
  const Eigen::Vector3d z = (T - C).normalized();
  // The view direction must not be parallel to the world z axis, or this cross product vanishes
  // and there is no x axis.
  const Eigen::Vector3d x = z.cross(Eigen::Vector3d(0, 0, 1)).normalized();
  // For a camera looking along world +x this gives x = (0, -1, 0) and y = (0, 0, -1): image x to
  // the right, image y downwards.
  const Eigen::Vector3d y = z.cross(x);
  R.row(0) = x;
  R.row(1) = y;
  R.row(2) = z;
  t = -R * C;
}

inline KRV::SimilarityTransform similarity(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, double s) {
  return KRV::SimilarityTransform(toOXM(R), toOXM(t), s, true);
}

inline KRV::Camera camera(const Eigen::Matrix3d& R, const Eigen::Vector3d& t) {
  KRV::EuclideanTransform pose;
  pose.setRotationMatrix(toOXM(R));
  pose.setTranslation(toOXM(t));
  pose.setValid(true);
  return KRV::Camera(pinhole(), pose);
}

inline Scene makeScene(const SceneOptions& o) {
  using namespace KRV;
  Scene s;
  std::mt19937 rng(o.seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  s.trueScale = o.side / o.sampleSide;
  const int nMarkers = o.markersX * o.markersY;
  for (int i = 0; i < nMarkers; ++i) {
    // Markers are numbered row by row and centred on the origin. Three columns over 1.5 m stand at
    // x = -0.75, 0 and 0.75; a single column stays at 0, which avoids dividing by markersX - 1 =
    // 0.
    const int ix = i % o.markersX, iy = i / o.markersX;
    Eigen::Vector3d t(o.markersX > 1 ? -o.patchX / 2 + o.patchX * ix / (o.markersX - 1) : 0.0,
                      o.markersY > 1 ? -o.patchY / 2 + o.patchY * iy / (o.markersY - 1) : 0.0, 0.0);
    Eigen::Matrix3d R = Eigen::Matrix3d::Identity();
    // With the defaults, markers 3 and 7 of the nine are tilted; 0 keeps them all flat.
    if (o.standEvery > 0 && i % o.standEvery == o.standEvery - 1) {
      R = Eigen::AngleAxisd(0.8, Eigen::Vector3d::UnitX()).toRotationMatrix();
      t.z() = 0.1;
    }
    s.markerR.push_back(R);
    s.markerT.push_back(t);
  }
  for (int f = 0; f < o.frames; ++f) {
    const double phi = 2.0 * M_PI * f / o.frames;
    // The bracket runs from 0 to 1, so the camera swings between heightLow and heightHigh three
    // times per turn.
    const double h = o.heightLow + (o.heightHigh - o.heightLow) * (0.5 + 0.5 * std::sin(3.0 * phi));
    const Eigen::Vector3d C(o.radius * std::cos(phi), o.radius * std::sin(phi), h);
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    lookAt(C, Eigen::Vector3d(0.1 * std::cos(5 * phi), 0.1 * std::sin(7 * phi), 0.0), R, t);
    s.cameraR.push_back(R);
    s.cameraT.push_back(t);
  }

  s.history = std::make_shared<SparseFrameHistory>();
  SparseFrameHistory& h = *s.history;
  // The stored samples use sampleSide while the projected corners below use side. With side 0.1
  // and sampleSide 0.05, only a marker scale of 2 explains the images.
  const double half = o.sampleSide / 2.0;
  std::vector<SparseFrameHistory::EntityPosition> entities;
  for (int i = 0; i < nMarkers; ++i) {
    auto marker = std::make_shared<Marker>();
    marker->getPoints3D() = {HomgPoint3Covd(-half, -half, 0), HomgPoint3Covd(half, -half, 0),
                             HomgPoint3Covd(half, half, 0), HomgPoint3Covd(-half, half, 0)};
    marker->setInlier(true);
    // Image corners alone do not fix the world frame, so one marker at the truth gives the errors
    // a common reference. It consumes no random draws.
    if (i == o.fixedMarker) {
      marker->setUseForInit(true);
      marker->getSRt().getSimilarityTransform() = similarity(s.markerR[i], s.markerT[i], s.trueScale);
    } else {
      marker->setAlignmentState(o.freeState);
      const double scale = o.startScale > 0.0 ? o.startScale : s.trueScale;
      // The rotation error is applied from the left and the offset added separately, so the marker
      // starts exactly markerAngle degrees and markerOffset metres off the truth.
      marker->getSRt().getSimilarityTransform() =
          similarity(rodrigues(randomRotation(rng, o.markerAngle)) * s.markerR[i],
                     s.markerT[i] + randomOffset(rng, o.markerOffset), scale);
    }
    marker->isFixed();
    // The entity id equals the marker's index in the truth vectors.
    auto entity = h.createEntityFeature<SFHMarkerEntityFeature>(i);
    bool ok = false;
    typedItem<SFHMarkerEntityFeature>(entity, ok).item->setEntity(marker);
    entities.push_back(entity);
    s.markers.push_back(marker);
  }
  for (int f = 0; f < o.frames; ++f) {
    auto frame = h.createFrame<SFHFrame>(f);
    const Eigen::Matrix3d Rs = rodrigues(randomRotation(rng, o.cameraAngle)) * s.cameraR[f];
    // The offset moves the camera centre rather than the translation, so the start position error
    // is cameraOffset whatever the rotation error; the translation is then rebuilt from the
    // disturbed rotation and centre.
    const Eigen::Vector3d Cs = -s.cameraR[f].transpose() * s.cameraT[f] + randomOffset(rng, o.cameraOffset);
    frame->second.item->setCamera(camera(Rs, -Rs * Cs));
    for (int i = 0; i < nMarkers; ++i) {
      std::vector<HomgPoint2T<double>> corners;
      bool visible = true;
      const double hs = o.side / 2.0;
      // The corner order must match the points given to getPoints3D, since measurements are paired
      // with them by index.
      const Eigen::Vector3d X[4] = {{-hs, -hs, 0}, {hs, -hs, 0}, {hs, hs, 0}, {-hs, hs, 0}};
      for (const auto& x : X) {
        const Eigen::Vector3d P = s.cameraR[f] * (s.markerR[i] * x + s.markerT[i]) + s.cameraT[f];
        // Noise is drawn even for corners that turn out invisible, so each marker uses the same
        // number of draws and visibility does not shift the sequence.
        const double u = 600.0 * P.x() / P.z() + 320.0 + o.noise * noise(rng);
        const double v = 600.0 * P.y() / P.z() + 240.0 + o.noise * noise(rng);
        // One corner outside the image, or less than 5 cm in front of the camera, drops the whole
        // marker from this frame, so a relation has four corners or does not exist.
        if (P.z() <= 0.05 || u < 0 || u > 640 || v < 0 || v > 480) visible = false;
        corners.emplace_back(u, v, 1.0);
      }
      if (!visible) continue;
      auto links = h.createRelationFeature<SFHMarkerRelationFeature>(frame, entities[i]);
      auto relation = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(links.first->second.relationFeature);
      relation->getMeasurements() = corners;
      relation->getInlierFlags() = std::vector<bool>(4, true);
      relation->setMarkerState(0);
      s.corners += 4;
    }
  }
  return s;
}

/// Largest position (m) and angle (deg) errors of the markers against the truth.
inline void markerErrors(const Scene& s, double& position, double& angle) {
  position = angle = 0.0;
  // Scale is not part of either error; a test that frees it has to compare it with trueScale
  // itself.
  for (std::size_t i = 0; i < s.markers.size(); ++i) {
    const auto& sRt = s.markers[i]->getSRt().getSimilarityTransform();
    position = std::max(position, (toEigen(sRt.getTranslation()) - s.markerT[i]).norm());
    angle = std::max(angle, angleDeg(toEigen(sRt.getRotationMatrix()), s.markerR[i]));
  }
}

/// Largest camera-centre (m) and angle (deg) errors of the frames.
inline void cameraErrors(const Scene& s, double& position, double& angle) {
  using namespace KRV;
  position = angle = 0.0;
  const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  for (auto it = s.history->framesBegin(fClass); it != s.history->framesEnd(fClass); ++it) {
    // The frame id serves as index into the true cameras, which works because makeScene numbers
    // its frames from 0 without gaps.
    const std::size_t f = std::size_t(it->first);
    const EuclideanTransform& pose = it->second.item->getCamera().getExtrinsicData();
    const Eigen::Matrix3d R = toEigen(pose.getRotationMatrix());
    // Centres are compared because the translation also carries the rotation error: 1 degree at
    // 1.5 m from the origin shifts it by about 26 mm with the centre unmoved.
    const Eigen::Vector3d C = -R.transpose() * toEigen(pose.getTranslation());
    const Eigen::Vector3d Ct = -s.cameraR[f].transpose() * s.cameraT[f];
    position = std::max(position, (C - Ct).norm());
    angle = std::max(angle, angleDeg(R, s.cameraR[f]));
  }
}

}  // namespace MarkerBATest
