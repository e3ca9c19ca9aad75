#pragma once

// Key-frame tagging scenes: markers 0.2 m apart on the floor, their samples
// at the world corners; cameras on an arc 1 m around them, at `deg`
// degrees, each frame holding the exact corners and the camera pose as the
// markers' solution 1. The data set holds the history under "SFH" and the
// intrinsics under "K". Shared by the tagging tests and benchmark.

#include <cmath>
#include <memory>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "MarkerBATestScene.h"

namespace MarkerBATest {

using namespace KRV;

struct TagObservations {
  std::shared_ptr<SparseFrameHistory> history = std::make_shared<SparseFrameHistory>();
  std::vector<SparseFrameHistory::EntityPosition> markers;
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();

  explicit TagObservations(int nMarkers) {
    for (int i = 0; i < nMarkers; ++i) {
      auto m = history->createEntityFeature<SFHMarkerEntityFeature>(i);
      bool ok = false;
      typedItem<SFHMarkerEntityFeature>(m, ok).item->setEntity(std::make_shared<Marker>());
      markers.push_back(m);
    }
    data->set("SFH", history);
    auto intrinsics = std::make_shared<IntrinsicDataPerspective>();
    intrinsics->getIntrinsicData() = pinhole();
    data->set("K", intrinsics);
  }

  SFHFrame& frame(int32_t id, double deg, bool key, const std::vector<int>& seen) {
    auto f = history->createFrame<SFHFrame>(id);
    const double a = deg * M_PI / 180.0;
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    lookAt(Eigen::Vector3d(0.2 + std::sin(a), -0.6, 0.8 * std::cos(a)), Eigen::Vector3d(0.2, 0, 0), R, t);
    f->second.item->setCamera(camera(R, t));
    f->second.item->setKeyFrame(key);
    for (int i : seen) {
      auto links = history->createRelationFeature<SFHMarkerRelationFeature>(f, markers[std::size_t(i)]);
      auto rel = std::dynamic_pointer_cast<SFHMarkerRelationFeature>(links.first->second.relationFeature);
      std::vector<HomgPoint2T<double>> corners;
      for (const Eigen::Vector3d& x : {Eigen::Vector3d(-0.05, -0.05, 0), Eigen::Vector3d(0.05, -0.05, 0),
                                       Eigen::Vector3d(0.05, 0.05, 0), Eigen::Vector3d(-0.05, 0.05, 0)}) {
        const Eigen::Vector3d P = R * (x + Eigen::Vector3d(0.2 * i, 0, 0)) + t;
        corners.emplace_back(600 * P.x() / P.z() + 320, 600 * P.y() / P.z() + 240, 1.0);
      }
      rel->getMeasurements() = corners;
      rel->getInlierFlags() = std::vector<bool>(4, true);
      rel->setSolution1(f->second.item->getCamera().getExtrinsicData());
    }
    return *f->second.item;
  }
};

}  // namespace MarkerBATest
