/*
 * Adapts ModelTracker_v1 to a head-mounted device by adjusting the node description before the
 * base load and by deriving the extrinsic output from the anchor and the SLAM pose.
 */
#include "ModelTracker/KRVHoloLensModelTracker_v1.h"

#include <utility>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "ModelTracker/KRVHoloLensModelTrackerParameters.h"

namespace KRV {

HoloLensModelTracker_v1::HoloLensModelTracker_v1() : ModelTracker_v1(std::make_shared<ModelCache>()) {}

HoloLensModelTracker_v1::~HoloLensModelTracker_v1() = default;

InitIssueList HoloLensModelTracker_v1::load(const Json::Value& description) {
  // If the adjustment throws, the base load has not started.
  auto [adjusted, issues] = adjustHoloLensTrackerDescription(description);
  issues.append(ModelTracker_v1::load(adjusted));
  return issues;
}

std::shared_ptr<ExtrinsicData> HoloLensModelTracker_v1::getExtrinsicData() {
  return std::make_shared<ExtrinsicData>(anchor.getWorldFromAnchorExtrinsic(pipelineData.cameraFromWorld));
}

}  // namespace KRV
