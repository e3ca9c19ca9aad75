// The multi-camera calibration problem: its set-up from one history per
// camera (blocks, free values, kept views) and a joint optimisation of a
// three-camera rig with lens distortion from board corners against the
// truth.
#include <gtest/gtest.h>

#include <random>

#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"
#include "experimental/KRVSLMOM2StereoCalibration.h"
#include "MarkerBATestScene.h"

using namespace KRV;
using namespace MarkerBATest;

namespace {

struct Lens {
  double fx, fy, cx, cy, k1, k2, p1, p2;
};

EuclideanTransform pose(const Eigen::Vector3d& w, const Eigen::Vector3d& t) {
  EuclideanTransform p;
  p.setRotationMatrix(toOXM(rodrigues(w)));
  p.setTranslation(toOXM(t));
  p.setValid(true);
  return p;
}

Eigen::Vector2d project(const Lens& L, const Eigen::Vector3d& Z) {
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

}  // namespace

TEST(StereoCalibrationSetUp, BlocksAndViews) {
  struct Row {
    const char* name;
    bool fixed;
    int points;
    std::vector<uint64_t> free;
    std::size_t poses, measurements;
  } rows[] = {
      {"free intrinsics", false, 8, {9, 15}, 1, 16},
      {"fixed intrinsics", true, 8, {0, 6}, 1, 16},
      {"five points are too few for a view", false, 5, {9, 15}, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RigScene s(2, 1, r.points, 1, 0.0);
    SLMOM2StereoCalibration model;
    // The link graph needs five inlier points per frame; these rows test the
    // views.
    model.checkMinInlierPoints = false;
    model.setSFHData(s.histories, r.fixed);
    ASSERT_EQ(model.firstGroup.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(model.firstGroup[c]->getFreeDimension(), r.free[c]);
    EXPECT_EQ(model.freeBlockCountFirst, r.fixed ? 1u : 2u);
    EXPECT_EQ(model.secondGroup.size(), r.poses);
    EXPECT_EQ(model.measurements.size(), r.measurements);
    EXPECT_EQ(model.measurementCount, r.measurements);
  }
  // A history without frames is refused.
  RigScene s(2, 1);
  s.histories.push_back(std::make_shared<SparseFrameHistory>());
  SLMOM2StereoCalibration model;
  EXPECT_THROW(model.setSFHData(s.histories, false), std::runtime_error);
}

TEST(StereoCalibration, ThreeCameraRigAgainstTruth) {
  RigScene s(3, 12);
  SLMOM2StereoCalibration model;
  model.setSFHData(s.histories, false);
  model.DampFacRatio = 3.0;
  model.DampFacIncr = 2.0;
  model.MaxFailureCnt = 15;
  model.Verbose = false;
  model.robustifier = std::shared_ptr<MEstimator<2>>(MEstimator<2>::makeEstimator(0));
  model.robustifier->useExactHessian = false;
  const int32_t code = model.LMOptimize();
  EXPECT_TRUE(code == 1 || code == 2 || code == 3) << code;
  EXPECT_NEAR(std::sqrt(model.finalMeanError), 0.28, 0.06);
  for (std::size_t c = 0; c < 3; ++c) {
    const double* v = model.firstGroup[c]->getValuesConst();
    const EuclideanTransform rel = PoseParameters::toExtrinsic(v);
    EXPECT_LT(angleDeg(toEigen(rel.getRotationMatrix()), toEigen(s.X[c].getRotationMatrix())), 0.5) << c;
    EXPECT_LT((toEigen(rel.getTranslation()) - toEigen(s.X[c].getTranslation())).norm(), 0.005) << c;
    const Lens& L = s.lenses[c];
    EXPECT_NEAR(v[12], L.fx, 0.01 * L.fx) << c;
    EXPECT_NEAR(v[13], L.fy, 0.01 * L.fx) << c;
    EXPECT_NEAR(v[14], L.cx, 0.01 * L.fx) << c;
    EXPECT_NEAR(v[15], L.cy, 0.01 * L.fx) << c;
  }
}
