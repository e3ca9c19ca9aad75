/*
 * Estimates two candidate poses of a planar target from point correspondences and calibrated
 * intrinsics held in a shared data set. init creates the main output under key 2 ahead of time;
 * apply fetches both outputs, checks its inputs, and then writes the pair of solutions while
 * holding the locks. Keys 0 and 1 supply the intrinsics and the correspondences and must exist by
 * the time apply runs, whereas the outputs are created on demand.
 */
#include "TrackingFramework/PoseCalculation/KRVPosePlanarAction.h"

#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "TrackingFramework/PoseCalculation/KRVPoseFromCorrespondencies.h"

namespace KRV {

namespace {

const char* const kSource = "Source/System/TrackingFramework/PoseCalculation/KRVPosePlanarAction";

}  // namespace

PosePlanarAction::PosePlanarAction() {
  initKey(3, "", "Alternative Extrinsic solution (optional), out", KeyOutOptional, "");
  getAttributes().addPointerAttribute<bool>(
      "UseInliersOnly", &useInliersOnly_,
      "Only inliers are used for pose computation (disabled by default because RANSAC changes the inlier flag "
      "internally)");
}

PosePlanarAction::~PosePlanarAction() = default;

bool PosePlanarAction::init(const ActionScope& scope) {
  if (!scope.dataSet) return false;
  scope.dataSet->getOrCreate<ExtrinsicData>(getKey(2));
  return true;
}

bool PosePlanarAction::apply(const ActionScope& scope) {
  if (!scope.dataSet) return false;
  DataSet& data = *scope.dataSet;
  const auto result = data.getOrCreate<ExtrinsicData>(getKey(2));
  const auto alternative = data.getOrCreate<ExtrinsicData>(getKey(3));
  const auto container = data.getOrThrow<HomgPointsCovCorrespondencyContainer>(getKey(1));
  const IntrinsicData intrinsics = data.getOrThrow<IntrinsicDataPerspective>(getKey(0))->getIntrinsicData();
  // Four pairs are the minimum for a homography: it has eight degrees of freedom and each pair
  // fixes two.
  if (container->size() < 4) {
    KRV_LOG(LOG_DEBUG, kSource, "PosePlanarAction: CorrespondencyContainer has not enough correspondences (%d)\n",
            static_cast<int>(container->size()));
    result->setValid(false);
    return false;
  }
  if (!intrinsics.getCalibrated()) {
    KRV_LOG(LOG_WARNING, kSource, "PosePlanarAction::apply() intrinsic params not calibrated.\n");
    result->setValid(false);
    return false;
  }
  // The locks live until apply returns, so both solutions are stored under one uninterrupted hold
  // and a locking reader cannot catch one updated without the other.
  DataBase::ScopedWriteLock resultLock(*result);
  DataBase::ScopedWriteLock alternativeLock(*alternative);
  DataBase::ScopedReadLock containerLock(*container);
  const PoseSolutions solutions =
      computePoseFromCorrespondencies(correspondencePointers(*container), intrinsics, useInliersOnly_, 1000.0);
  result->setTransform(solutions.first);
  alternative->setTransform(solutions.second);
  return true;
}

}  // namespace KRV
