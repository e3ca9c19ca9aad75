#pragma once

// A synthetic calibration scene in a sparse frame history: a 9 x 6 board of
// 28.5 mm squares (entity id = grid index) seen by a known 1280 x 720 camera
// with lens distortion, the frames' cameras holding perturbed poses and
// wrong start intrinsics; and a standard-output capture.

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CameraCalibration/KRVSLMOMCameraCalibrationLH.h"
#include "DataBases/Camera/KRVCamera.h"
#include "Math/KRVRotationFunctions.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

namespace KRV::CalibrationTesting {

// fx, fy, cx, cy, k1, k2, p1, p2, k3 of the camera the corners come from.
inline const std::vector<double> kTruth{1000.0, 1000.0, 640.0, 360.0, -0.25, 0.08, 0.0008, -0.0005, 0.0};
inline const Resolution kResolution(1280, 720);

inline std::vector<double> poseBlock(double wx, double wy, double wz, double tx, double ty, double tz) {
  const auto R = rotationMatrixFromRotationVector(OXM::Math::VectorF<double, 3>{wx, wy, wz});
  std::vector<double> b(12);
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) b[3 * r + c] = R(r, c);
  b[9] = tx;
  b[10] = ty;
  b[11] = tz;
  return b;
}

struct Scene {
  std::shared_ptr<SparseFrameHistory> sfh = std::make_shared<SparseFrameHistory>();
  std::vector<std::vector<double>> truePoses;
  IntrinsicData start;
};

inline SFHHomgPointRelationFeature& observe(SparseFrameHistory& h, SparseFrameHistory::FramePosition frame,
                                            int32_t entity) {
  const int32_t pointClass = TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>();
  auto e = h.findEntityFeature(pointClass, entity);
  if (e == h.entityFeaturesEnd(pointClass)) e = h.createEntityFeature<SFHHomgPointEntityFeature>(entity);
  auto link = h.createRelationFeature<SFHHomgPointRelationFeature>(frame, e);
  return static_cast<SFHHomgPointRelationFeature&>(*link.first->second.relationFeature);
}

/// A 9 x 6 board of 28.5 mm squares (entity id = grid index) seen in
/// `views` frames by the true camera, with 0.1 px noise; every frame's
/// camera holds a perturbed pose and the wrong start intrinsics.
inline Scene makeScene(int views, double noiseSigma = 0.1) {
  Scene s;
  s.start = IntrinsicData(kResolution, 1100.0 / 1280.0, 1100.0 / 720.0, 630.0 / 1280.0, 370.0 / 720.0, 0.0);
  s.start.calibrated(true);
  SparseFrameHistory& h = *s.sfh;
  for (int k = 0; k < 54; ++k) {
    auto e = h.createEntityFeature<SFHHomgPointEntityFeature>(k);
    bool ok = false;
    auto typed = typedItem<SFHHomgPointEntityFeature>(e, ok);
    HomgPoint3T<double> p;
    p.x() = 0.0285 * (k % 9);
    p.y() = 0.0285 * (k / 9);
    p.z() = 0.0;
    p.w() = 1.0;
    typed.item->setPoint(p);
  }
  SLMOMCameraCalibrationLH projector;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, noiseSigma);
  for (int v = 0; v < views; ++v) {
    const std::vector<double> truth = poseBlock(0.5 * u(rng), 0.5 * u(rng), 0.4 * u(rng), -0.11 + 0.05 * u(rng),
                                                -0.07 + 0.04 * u(rng), 0.6 + 0.2 * u(rng));
    s.truePoses.push_back(truth);
    std::vector<double> guess = truth;
    const double d[6] = {0.03 * u(rng), 0.03 * u(rng), 0.03 * u(rng), 0.01 * u(rng), 0.01 * u(rng), 0.03 * u(rng)};
    projector.updateParametersB(d, guess.data());
    auto f = h.createFrame<SFHFrame>(10 + v);
    f->second.item->setCamera(Camera(s.start, PoseParameters::toExtrinsic(guess.data())));
    for (int k = 0; k < 54; ++k) {
      const double board[3] = {0.0285 * (k % 9), 0.0285 * (k / 9), 0.0};
      double p[2];
      projector.computePrediction(kTruth.data(), truth.data(), p, board, nullptr);
      SFHHomgPointRelationFeature& o = observe(h, f, k);
      o.imagePoint.x() = p[0] + noise(rng);
      o.imagePoint.y() = p[1] + noise(rng);
      o.imagePoint.w() = 1.0;
    }
  }
  return s;
}

inline std::string captureStdout(const std::function<void()>& run) {
  std::ostringstream text;
  std::streambuf* old = std::cout.rdbuf(text.rdbuf());
  run();
  std::cout.rdbuf(old);
  return text.str();
}

}  // namespace KRV::CalibrationTesting
