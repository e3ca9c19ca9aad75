/*
 * Estimates a single cube pose in the rig basis from corner observations kept in the frame
 * histories of several cameras. Gathering walks the histories camera by camera, pairs each image
 * point with its cube point and derives a start pose. The estimate then feeds the corners of all
 * cameras with a valid extrinsic into one robust refinement. Intrinsics, extrinsics and histories
 * are parallel lists matched by camera index, so their lengths are checked first. The last
 * function only unpacks a calibration node into these lists.
 */
#include "Trackers/KRVModelToSceneEstimate.h"

#include <iterator>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "LMOptimization/KRVLMOptimizerSettings.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVKLTPoseOptimization.h"
#include "SparseFrameHistory/KRVSFHContainerItem.h"
#include "SparseFrameHistory/KRVSFHFrame.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"
#include "Trackers/KRVMultiViewCubeCalibration_v1.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/KRVModelToSceneEstimate";

// The loops below use one index k for all lists, so a shorter list would be read past its end.
// Sizes 4, 4 and 3 throw; three empty lists pass.
void checkLengths(std::size_t intrinsics, std::size_t extrinsics, std::size_t histories) {
  if (intrinsics == extrinsics && extrinsics == histories) return;
  throw InternalError("MultiViewCubeCalibration_v1: " + std::to_string(intrinsics) + " intrinsics, " +
                      std::to_string(extrinsics) + " extrinsics and " + std::to_string(histories) +
                      " frame histories do not match");
}

}  // namespace

ModelToSceneObservations gatherModelToSceneObservations(
    const std::vector<EuclideanTransform>& cameraExtrinsics,
    const std::vector<std::shared_ptr<SparseFrameHistory>>& histories, const std::vector<int>& frameIds) {
  checkLengths(cameraExtrinsics.size(), cameraExtrinsics.size(), histories.size());
  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t pointClass = TypeIDResolver::resolveID<SFHContainerItem<SFHHomgPointEntityFeature>>();
  const int32_t relationClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  ModelToSceneObservations gathered;
  // Sized by the number of histories, not by those that hold data, so index k means the same
  // camera everywhere. A null history or one without a listed frame leaves an empty entry.
  gathered.perCamera.resize(histories.size());
  bool started = false;
  for (std::size_t k = 0; k < histories.size(); ++k) {
    if (!histories[k]) continue;
    SparseFrameHistory& history = *histories[k];
    std::vector<HomgPointsCorrespondency>& corners = gathered.perCamera[k];
    for (const int id : frameIds) {
      const SparseFrameHistory::FramePosition frame = history.findFrame(frameClass, id);
      if (frame == history.framesEnd(frameClass)) continue;
      const SFHContainerItem<SFHFrame>& item = frame->second;
      if (!started) {
        // The frame's pose maps cube to camera and the inverted extrinsic maps camera to rig, so
        // the product maps cube to rig. Without rotations, an extrinsic translation of (-100, 0,
        // 0) and a frame pose of (0, 0, 500) give a start of (100, 0, 500). Later frames do not
        // overwrite it.
        gathered.start = cameraExtrinsics[k].inverse() * item.item->getCamera().getExtrinsicData();
        started = true;
      }
      auto& links = *item.relationMap;
      // Room for every link at once: growing the list one corner at a time
      // copies the corners gathered so far again and again.
      const auto linkCount = std::distance(links.begin(relationClass), links.end(relationClass));
      corners.reserve(corners.size() + std::size_t(linkCount));
      for (auto link = links.begin(relationClass); link != links.end(relationClass); ++link) {
        const SparseFrameHistory::EntityPosition point = history.findEntityFeature(pointClass, link->first);
        // Without its cube point the corner would be measured against the
        // cube's origin.
        if (point == history.entityFeaturesEnd(pointClass)) continue;
        HomgPointsCorrespondency corner;
        // The two halves come from different records: the relation fills in the image point, the
        // entity found under the link's key fills in the cube point.
        link->second.relationFeature->copyToCorrespondency(corner);
        point->second.item->copyToCorrespondency(corner);
        corners.push_back(corner);
      }
    }
  }
  // A found frame without corners still supplies a start pose, so this is reached only when no
  // listed frame was found, which includes an empty frame list.
  if (!started) throw InternalError("Did not find initial value for `cameraBasisFromModelTransform`");
  return gathered;
}

EuclideanTransform estimateModelToScene(const std::vector<IntrinsicData>& intrinsics,
                                        const std::vector<EuclideanTransform>& cameraExtrinsics,
                                        const std::vector<std::shared_ptr<SparseFrameHistory>>& histories,
                                        const std::vector<int>& frameIds) {
  checkLengths(intrinsics.size(), cameraExtrinsics.size(), histories.size());
  const ModelToSceneObservations gathered = gatherModelToSceneObservations(cameraExtrinsics, histories, frameIds);
  PoseProblem<HomgPointsCorrespondency> problem;
  problem.intrinsics = intrinsics;
  problem.cameraExtrinsics = cameraExtrinsics;
  problem.pose = SimilarityTransform(gathered.start, 1.0);
  problem.correspondences.resize(intrinsics.size());
  int32_t count = 0;
  for (std::size_t k = 0; k < intrinsics.size(); ++k) {
    // An uncalibrated camera's identity extrinsic would pull the pose towards
    // the wrong camera.
    if (!cameraExtrinsics[k].isValid()) {
      if (!gathered.perCamera[k].empty())
        KRV_LOG(LOG_DEBUG, kSource, "camera %d has no valid relative extrinsic; its %d corners are not used\n",
                int(k), int(gathered.perCamera[k].size()));
      continue;
    }
    // The problem stores raw pointers into `gathered`, so `gathered` must stay alive and its
    // vectors must not grow until optimizePose has returned.
    for (const HomgPointsCorrespondency& corner : gathered.perCamera[k])
      problem.correspondences[k].push_back(const_cast<HomgPointsCorrespondency*>(&corner));
    count += int32_t(gathered.perCamera[k].size());
  }
  // A rigid pose has six unknowns and an image point gives two measurements, so six corners give
  // twelve. The count spans all cameras that take part: 2 + 4 corners are enough, while 5 corners
  // plus 100 from a camera with an invalid extrinsic are not.
  if (count < 6) {
    EuclideanTransform identity;
    identity.setValid(false);
    return identity;
  }
  return optimizePose(problem, LMOptimizerSettings::makeRobust()).pose;
}

ExtrinsicData estimateModelToSceneTransform(const MultiViewCubeCalibration_v1& node, const std::vector<int>& frameIds) {
  return ExtrinsicData(
      estimateModelToScene(node.getIntrinsics(), node.getRelativeExtrinsics(), node.getFrameHistories(), frameIds));
}

}  // namespace KRV
