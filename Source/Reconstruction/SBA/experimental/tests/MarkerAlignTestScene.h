#pragma once

// One LOCAL marker (identity local frame) observed from known cameras on a
// circle around it: its per-frame pose solutions (solution 2 turned by
// 0.5 rad) and corners with noise, optionally some observations with moved
// corners or wrong poses. Shared by the alignment tests and benchmark.

#include <memory>
#include <random>
#include <vector>

#include "Math/KRVRotationFunctions.h"
#include "MarkerBATestScene.h"

namespace MarkerBATest {

using namespace KRV;

struct AlignObservations {
  std::shared_ptr<SparseFrameHistory> history = std::make_shared<SparseFrameHistory>();
  std::shared_ptr<Marker> marker = std::make_shared<Marker>();
  SparseFrameHistory::EntityPosition entity;
  Eigen::Matrix3d MR;  // true marker pose (samples of `side` to the world)
  Eigen::Vector3d Mt;
  double scale = 1.0;  // true scale: printed side / sample side
  std::vector<std::shared_ptr<SFHMarkerRelationFeature>> relations;
  std::vector<SparseFrameHistory::FramePosition> frames;

  // `frames` cameras around the marker; the first `badCorners` observations
  // have their corners moved by 15 px, the first `badPoses` a wrong pose.
  AlignObservations(int nFrames, double sampleSide, int badCorners = 0, int badPoses = 0, unsigned seed = 3) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, 1.0);
    MR = rodrigues(Eigen::Vector3d(0.1, -0.2, 0.3));
    Mt = Eigen::Vector3d(0.3, -0.1, 0.05);
    scale = 0.1 / sampleSide;
    const double h = sampleSide / 2;
    marker->getPoints3D() = {HomgPoint3Covd(-h, -h, 0), HomgPoint3Covd(h, -h, 0), HomgPoint3Covd(h, h, 0),
                             HomgPoint3Covd(-h, h, 0)};
    marker->getSRt().getSimilarityTransform() = SimilarityTransform::identity();
    marker->getInitSimTrans().getSimilarityTransform() =
        similarity(Eigen::Matrix3d::Identity(), Eigen::Vector3d(9, 9, 9), 1.0);
    marker->setInlier(true);
    entity = history->createEntityFeature<SFHMarkerEntityFeature>(7);
    bool ok = false;
    typedItem<SFHMarkerEntityFeature>(entity, ok).item->setEntity(marker);
    for (int f = 0; f < nFrames; ++f) {
      const double phi = 2 * M_PI * f / nFrames;
      Eigen::Matrix3d R;
      Eigen::Vector3d t;
      lookAt(Mt + Eigen::Vector3d(0.6 * std::cos(phi), 0.6 * std::sin(phi), 0.8), Mt, R, t);
      auto frame = history->createFrame<SFHFrame>(f);
      frame->second.item->setCamera(camera(R, t));
      frames.push_back(frame);
      auto links = history->createRelationFeature<SFHMarkerRelationFeature>(frame, entity);
      auto rel = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(links.first->second.relationFeature);
      std::vector<HomgPoint2T<double>> corners;
      const double hs = 0.05;
      const double shift = f < badCorners ? 15.0 : 0.0;
      for (const Eigen::Vector3d& x : {Eigen::Vector3d(-hs, -hs, 0), Eigen::Vector3d(hs, -hs, 0),
                                       Eigen::Vector3d(hs, hs, 0), Eigen::Vector3d(-hs, hs, 0)}) {
        const Eigen::Vector3d P = R * (MR * x + Mt) + t;
        corners.emplace_back(600 * P.x() / P.z() + 320 + 0.2 * n(rng) + shift, 600 * P.y() / P.z() + 240 + 0.2 * n(rng),
                             1.0);
      }
      rel->getMeasurements() = corners;
      rel->getInlierFlags() = std::vector<bool>(4, true);
      // The marker's pose in the camera as one image gives it for the
      // samples: its translation scaled with the sample size.
      Eigen::Matrix3d Rcm = R * MR;
      Eigen::Vector3d tcm = (R * Mt + t) / scale;
      Rcm = rodrigues(randomRotation(rng, 0.3)) * Rcm;
      tcm += randomOffset(rng, 0.002);
      if (f < badPoses) Rcm = rodrigues(randomRotation(rng, 40.0)) * Rcm;
      rel->setSolution1(EuclideanTransform(toOXM(tcm), rotationMatrixToQuaternion(toOXM(Rcm)), true));
      Eigen::Matrix3d Rflip = rodrigues(Eigen::Vector3d(0.5, 0, 0)) * Rcm;
      rel->setSolution2(EuclideanTransform(toOXM(tcm), rotationMatrixToQuaternion(toOXM(Rflip)), true));
      rel->setMarkerState(1);
      relations.push_back(rel);
    }
  }
};

}  // namespace MarkerBATest
