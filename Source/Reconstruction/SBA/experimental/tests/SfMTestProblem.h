#pragma once

// A small structure-from-motion problem for the bundle-adjustment model:
// five cameras on an arc 3 m around 100 points in a unit cube, f = 600,
// corners with 0.3 px noise; cameras start off by up to 0.5 degrees and
// 1 cm, points by up to 1 cm. No camera is fixed.

#include <Eigen/Dense>
#include <cmath>
#include <random>
#include <vector>

#include "experimental/KRVSLMOMBundleAdjustment.h"
#include "MarkerBATestScene.h"

namespace MarkerBATest {

inline KRV::SLMOMBundleAdjustment structureFromMotionProblem() {
  using namespace KRV;
  std::mt19937 rng(11);
  std::normal_distribution<double> n(0.0, 1.0);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  SLMOMBundleAdjustment sfm;
  std::vector<Eigen::Matrix3d> Rs;
  std::vector<Eigen::Vector3d> ts;
  for (int i = 0; i < 5; ++i) {
    const double phi = 0.3 * (i - 2);
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    lookAt(Eigen::Vector3d(3 * std::sin(phi), -3 * std::cos(phi), 0.5), Eigen::Vector3d::Zero(), R, t);
    Rs.push_back(R);
    ts.push_back(t);
    const Eigen::Matrix3d Rp = rodrigues(randomRotation(rng, 0.5)) * R;
    const Eigen::Vector3d tp = t + randomOffset(rng, 0.01);
    std::vector<double> b;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) b.push_back(Rp(r, c));
    for (int k = 0; k < 3; ++k) b.push_back(tp[k]);
    sfm.paramsA.push_back(b);
  }
  sfm.paramsC.push_back({600.0, 320.0, 240.0, 600.0});
  for (int j = 0; j < 100; ++j) {
    const Eigen::Vector3d X(u(rng), u(rng), u(rng));
    const Eigen::Vector3d Xp = X + randomOffset(rng, 0.01);
    sfm.paramsB.push_back({Xp.x(), Xp.y(), Xp.z()});
    for (int i = 0; i < 5; ++i) {
      const Eigen::Vector3d P = Rs[i] * X + ts[i];
      sfm.measurements.push_back({600 * P.x() / P.z() + 320 + 0.3 * n(rng), 600 * P.y() / P.z() + 240 + 0.3 * n(rng)});
      sfm.indexA.push_back(uint32_t(i));
      sfm.indexB.push_back(uint32_t(j));
      sfm.indexC.push_back(0);
    }
  }
  return sfm;
}

}  // namespace MarkerBATest
