#pragma once

// A generated camera rig for the calibration tests and benchmark: cameras
// with lens distortion at known poses relative to camera 0 see a board at
// several poses; one frame history per camera holds the board points, the
// noisy corners and frame cameras with nominal intrinsics and a pose off the
// truth by about 1 cm and 1 degree.

#include <memory>
#include <random>
#include <vector>

#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "experimental/KRVSLMOM2StereoCalibration.h"
#include "MarkerBATestScene.h"

namespace RigTest {

using namespace KRV;
using namespace MarkerBATest;

struct Lens {
  double fx, fy, cx, cy, k1, k2, p1, p2;
};

inline EuclideanTransform pose(const Eigen::Vector3d& w, const Eigen::Vector3d& t) {
  EuclideanTransform p;
  p.setRotationMatrix(toOXM(rodrigues(w)));
  p.setTranslation(toOXM(t));
  p.setValid(true);
  return p;
}

inline Eigen::Vector2d project(const Lens& L, const Eigen::Vector3d& Z) {
  const double x = Z.x() / Z.z(), y = Z.y() / Z.z(), r = x * x + y * y;
  const double g = 1 + L.k1 * r + L.k2 * r * r;
  return {L.fx * (x * g + 2 * L.p1 * x * y + L.p2 * (3 * x * x + y * y)) + L.cx,
          L.fy * (y * g + L.p1 * (3 * y * y + x * x) + 2 * L.p2 * x * y) + L.cy};
}

// Cameras with lens `lenses[c]` at X[c] relative to camera 0 see an
// 11 x 8 board of 40 mm at `poses` poses; each frame camera holds nominal
// intrinsics and the true pose moved by about 1 cm and 1 degree.
struct RigScene {
  std::vector<Lens> lenses = {{620, 625, 322, 238, -0.20, 0.05, 0.001, -0.0005},
                              {660, 655, 315, 245, -0.15, 0.03, -0.0008, 0.0006},
                              {600, 602, 330, 235, -0.22, 0.06, 0.0005, 0.0009}};
  std::vector<EuclideanTransform> X = {EuclideanTransform::identity(), pose({0.02, -0.17, 0.01}, {-0.20, 0.005, 0.01}),
                                       pose({-0.09, 0.14, -0.02}, {0.15, -0.10, 0.02})};
  SLMOM2StereoCalibration::Histories histories;

  RigScene(std::size_t cameras, int poses, int cols = 11, int rows = 8, double noise = 0.2) {
    std::mt19937 rng(5);
    std::normal_distribution<double> n(0.0, 1.0);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<EuclideanTransform> boards;
    for (int f = 0; f < poses; ++f)
      boards.push_back(pose(Eigen::Vector3d(0.5 * u(rng), 0.5 * u(rng), 0.3 * u(rng)),
                            Eigen::Vector3d(-0.2 + 0.05 * u(rng), -0.14 + 0.05 * u(rng), 0.95 + 0.2 * u(rng))));
    for (std::size_t c = 0; c < cameras; ++c) {
      auto h = std::make_shared<SparseFrameHistory>();
      std::vector<SparseFrameHistory::EntityPosition> entities;
      for (int e = 0; e < cols * rows; ++e) {
        auto p = h->createEntityFeature<SFHHomgPointEntityFeature>(e);
        std::dynamic_pointer_cast<SFHHomgPointEntityFeature>(p->second.item)
            ->setPoint(HomgPoint3T<double>(0.04 * (e % cols), 0.04 * (e / cols), 0.0, 1.0));
        entities.push_back(p);
      }
      for (int f = 0; f < poses; ++f) {
        const EuclideanTransform truth = X[c] * boards[std::size_t(f)];
        const Eigen::Matrix3d R = rodrigues(randomRotation(rng, 1.0)) * toEigen(truth.getRotationMatrix());
        const Eigen::Vector3d t = toEigen(truth.getTranslation()) + randomOffset(rng, 0.01);
        auto frame = h->createFrame<SFHFrame>(f);
        frame->second.item->setCamera(camera(R, t));
        for (int e = 0; e < cols * rows; ++e) {
          const Eigen::Vector3d P(0.04 * (e % cols), 0.04 * (e / cols), 0.0);
          const Eigen::Vector3d Z = toEigen(truth.getRotationMatrix()) * P + toEigen(truth.getTranslation());
          const Eigen::Vector2d uv = project(lenses[c], Z) + noise * Eigen::Vector2d(n(rng), n(rng));
          auto links = h->createRelationFeature<SFHHomgPointRelationFeature>(frame, entities[std::size_t(e)]);
          std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(links.first->second.relationFeature)->imagePoint =
              HomgPoint2T<double>(uv.x(), uv.y(), 1.0);
        }
      }
      histories.push_back(h);
    }
  }
};


}  // namespace RigTest
