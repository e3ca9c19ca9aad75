#pragma once

// The three-camera rig of `RigScene` recorded as a pipeline records it: per
// camera, in a data set of its own, each exposure's corners arrive as a
// correspondence container; the planar pose action estimates the board pose
// with nominal intrinsics (600, 600, 320, 240, no distortion), the camera
// action makes the frame camera, which the history takes as its current
// frame, and the corners go into the history. One application step per
// exposure, so the histories share their frame ids.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Actions/KRVComputeCameraAction.h"
#include "Actions/KRVCorrespondencyContainerToSFHAction.h"
#include "Actions/KRVSFHAddCameraAction.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"
#include "TrackingFramework/PoseCalculation/KRVPosePlanarAction.h"
#include "RigTestScene.h"

namespace RigTest {

struct RigPipelineScene {
  RigScene truth{3, 0};
  SLMOM2StereoCalibration::Histories histories;
  /// Exposures whose board pose the pose action did not find, per camera.
  std::vector<int> poseFailures;

  explicit RigPipelineScene(int poses, double noise = 0.2) {
    const std::size_t cameras = truth.lenses.size();
    constexpr int cols = 11, rows = 8;
    std::mt19937 rng(11);
    std::normal_distribution<double> n(0.0, 1.0);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    struct Camera {
      std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
      PosePlanarAction pose;
      ComputeCameraAction camera;
      SFHAddCameraAction addCamera;
      CorrespondencyContainerToSFHAction addCorners;
    };
    std::vector<std::unique_ptr<Camera>> rig;
    for (std::size_t c = 0; c < cameras; ++c) {
      auto k = std::make_shared<IntrinsicDataPerspective>(640, 480, 600.0 / 640, 600.0 / 480, 0.5, 0.5, 0.0);
      k->setCalibrated(true);
      auto cam = std::make_unique<Camera>();
      cam->data->set("IntrinsicData", k);
      cam->pose.setKey(0, "IntrinsicData");
      cam->pose.setKey(1, "Corners");
      cam->pose.setKey(2, "BoardPose");
      cam->camera.setKey(0, "IntrinsicData");
      cam->camera.setKey(1, "BoardPose");
      cam->camera.setKey(2, "FrameCamera");
      cam->addCamera.setKey(0, "FrameHistory");
      cam->addCamera.setKey(1, "FrameCamera");
      cam->addCorners.setKey(0, "FrameHistory");
      cam->addCorners.setKey(1, "Corners");
      rig.push_back(std::move(cam));
    }
    poseFailures.assign(cameras, 0);
    AbstractApplication::the()->clear();
    for (int f = 0; f < poses; ++f) {
      const EuclideanTransform board =
          pose(Eigen::Vector3d(0.5 * u(rng), 0.5 * u(rng), 0.3 * u(rng)),
               Eigen::Vector3d(-0.2 + 0.05 * u(rng), -0.14 + 0.05 * u(rng), 0.95 + 0.2 * u(rng)));
      for (std::size_t c = 0; c < cameras; ++c) {
        Camera& cam = *rig[c];
        const ActionScope scope(cam.data, nullptr);
        const EuclideanTransform seen = truth.X[c] * board;
        auto corners = std::make_shared<HomgPointsCovCorrespondencyContainer>();
        for (int e = 0; e < cols * rows; ++e) {
          const Eigen::Vector3d P(0.04 * (e % cols), 0.04 * (e / cols), 0.0);
          const Eigen::Vector3d Z = toEigen(seen.getRotationMatrix()) * P + toEigen(seen.getTranslation());
          const Eigen::Vector2d uv = project(truth.lenses[c], Z) + noise * Eigen::Vector2d(n(rng), n(rng));
          HomgPointsCovCorrespondency k(HomgPoint2d(uv.x(), uv.y(), 1.0), HomgPoint3d(P.x(), P.y(), P.z(), 1.0));
          k.setID(uint32_t(e));
          k.setInlier(true);
          corners->push_back(k);
        }
        cam.data->set("Corners", corners);
        if (!cam.pose.apply(scope)) {
          ++poseFailures[c];
          continue;
        }
        cam.camera.apply(scope);
        cam.addCamera.apply(scope);
        cam.addCorners.apply(scope);
      }
      AbstractApplication::the()->step();
    }
    for (auto& cam : rig) histories.push_back(cam->data->get<SparseFrameHistory>("FrameHistory"));
    AbstractApplication::the()->clear();
  }
};

}  // namespace RigTest
