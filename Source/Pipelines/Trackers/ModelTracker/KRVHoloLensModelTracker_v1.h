#pragma once

// The model tracker node of head-mounted devices.

#include <memory>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "ModelTracker/KRVModelTracker_v1.h"

namespace KRV {

/// ModelTracker_v1 on a head-mounted device whose own SLAM tracks the world:
/// the configuration is adjusted for the device before the load, and the
/// "extrinsic" output is the object's pose in the SLAM world.
class KW_EXPORT HoloLensModelTracker_v1 : public ModelTracker_v1 {
 public:
  /// The node over a new, empty model cache.
  HoloLensModelTracker_v1();
  ~HoloLensModelTracker_v1() override;

  /// The adjustment's issues, then those of ModelTracker_v1::load.
  InitIssueList load(const Json::Value& description) override;
  using ModelTracker_v1::load;
  /// inverse(SLAM pose) ∘ pose, translation divided by scale, valid exactly
  /// when the pose is.
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
};

}  // namespace KRV
