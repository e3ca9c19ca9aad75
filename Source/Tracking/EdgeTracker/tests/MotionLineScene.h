#pragma once

// The scene of the translation-motion tests and benchmark: the 0.1 m cube
// moving along a straight line, seen by cameras 0.2 m apart over several
// time steps, with one hypothesis at the true projection of every control
// point (and a distractor 12 px off the edge for every third point when
// asked), and a start 2 degrees and a few millimetres off with the motion
// turned by 3 degrees and the steps 1 mm off along it.

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "EdgeTestScene.h"
#include "EdgeTracker/KRVTranslationMotionLineSLMOptimizer.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

namespace KRV::EdgeTest {

struct MotionScene {
  EuclideanTransform truePose = cubePose();
  OXM::Math::VectorF<double, 3> trueMotion{0.04, -0.01, 0.03};
  std::vector<double> trueSteps;
  std::vector<EuclideanTransform> cameraPoses;
  std::vector<IntrinsicData> intrinsics;
  MotionCorrespondences correspondences;

  std::shared_ptr<ExtrinsicData> startPose;
  std::shared_ptr<ExtrinsicData> startMotion;
  std::vector<double> startSteps;

  /// The camera-block, motion-pose, step and intrinsic values of the truth.
  std::array<double, 15> truth() const {
    std::array<double, 15> values{};
    PoseParameters::writeExtrinsic(truePose, values.data());
    for (std::size_t i = 0; i < 3; ++i) values[12 + i] = trueMotion[i];
    return values;
  }

  std::vector<std::shared_ptr<ExtrinsicData>> cameras() const {
    std::vector<std::shared_ptr<ExtrinsicData>> list;
    for (const auto& c : cameraPoses) list.push_back(std::make_shared<ExtrinsicData>(c));
    return list;
  }

  std::vector<std::shared_ptr<DataT<double>>> steps() const {
    std::vector<std::shared_ptr<DataT<double>>> list;
    for (double s : startSteps) list.push_back(std::make_shared<DataT<double>>(s));
    return list;
  }
};

/// P = K [Rc R | Rc (t + s m) + tc] of the truth for one camera and step.
inline std::array<double, 12> motionProjection(const MotionScene& scene, std::size_t camera, double s) {
  std::array<double, 12> cameraBlock{};
  PoseParameters::writeExtrinsic(scene.cameraPoses[camera], cameraBlock.data());
  const std::array<double, 15> motionPose = scene.truth();
  const std::array<double, 6> K = {600, 0, 320, 600, 240, 1};
  const double* inputs[4] = {cameraBlock.data(), motionPose.data(), &s, K.data()};
  std::array<double, 12> P{};
  MotionLine::computeMotionProjection(inputs, P.data());
  return P;
}

/// `steps` time steps from s = 0 to 1; `spacing` between control points.
inline MotionScene makeMotionScene(std::size_t steps, double spacing, bool distractors) {
  MotionScene scene;
  for (std::size_t k = 0; k < steps; ++k) scene.trueSteps.push_back(steps > 1 ? double(k) / double(steps - 1) : 0.0);
  scene.cameraPoses = {EuclideanTransform::identity(), pose(0.0, -0.35, 0.0, -0.2, 0.0, 0.05)};
  scene.intrinsics.assign(scene.cameraPoses.size(), intrinsics640());
  scene.correspondences.resize(scene.cameraPoses.size());
  for (std::size_t i = 0; i < scene.cameraPoses.size(); ++i) {
    for (double s : scene.trueSteps) {
      const std::array<double, 12> P = motionProjection(scene, i, s);
      const auto image = [&P](const std::array<double, 3>& X, double& u, double& v) {
        const double z = P[6] * X[0] + P[7] * X[1] + P[8] * X[2] + P[11];
        u = (P[0] * X[0] + P[1] * X[1] + P[2] * X[2] + P[9]) / z;
        v = (P[3] * X[0] + P[4] * X[1] + P[5] * X[2] + P[10]) / z;
      };
      auto container = std::make_shared<LineControlPointCorrespondencyContainer>();
      int n = 0;
      for (LineControlPointCorrespondency c : cubeControlPoints(spacing)) {
        const auto& X = c.controlPoint();
        const auto& d = c.direction3D();
        double u = 0, v = 0, u2 = 0, v2 = 0;
        image(X, u, v);
        image({X[0] + d[0], X[1] + d[1], X[2] + d[2]}, u2, v2);
        const double norm = std::hypot(u2 - u, v2 - v);
        c.hypotheses().push_back({u, v, 100.0f, 1.0});
        if (distractors && n++ % 3 == 0)
          c.hypotheses().push_back({u - 12.0 * (v2 - v) / norm, v + 12.0 * (u2 - u) / norm, 80.0f, 1.0});
        container->push_back(c);
      }
      scene.correspondences[i].push_back(container);
    }
  }

  scene.startPose = std::make_shared<ExtrinsicData>(pose(0.5 + 0.02, -0.6 - 0.015, 0.1 + 0.01, 0.003, -0.002, 0.504));
  OXM::Math::MatrixF<double, 3, 3> turn;
  rotationVectorToRotationMatrix(turn, OXM::Math::VectorF<double, 3>(0.0, 0.05, 0.02));
  OXM::Math::VectorF<double, 3> m;
  for (std::size_t r = 0; r < 3; ++r)
    m[r] = turn(r, 0) * scene.trueMotion[0] + turn(r, 1) * scene.trueMotion[1] + turn(r, 2) * scene.trueMotion[2];
  scene.startMotion = std::make_shared<ExtrinsicData>(m, OXM::Math::QuaternionT<double>());
  for (std::size_t k = 0; k < steps; ++k) scene.startSteps.push_back(scene.trueSteps[k] + (k % 2 ? 0.02 : -0.02));
  return scene;
}

}  // namespace KRV::EdgeTest
