#pragma once

// The tracker node "CalibrationTestTracker_v1" of the test plug-in: runs the
// grey conversions ("ImageAcquisition") and the chessboard pipe
// ("ChessboardCalibration") of the built-in camera-calibration template on
// the images and intrinsics of its image source, for a 9 x 6 inner-corner
// board of 28.5 mm squares. It offers the pipe's pose ("Extrinsic") as
// "extrinsic" and reports the number of refined corners ("CornersContainer")
// as "corners" in its tracking state.

#include <memory>
#include <string>

#include <json/value.h>

#include "KQScopeTestTracker.h"

namespace KQ {

class CalibrationTestTracker : public ScopeTestTracker {
 public:
  CalibrationTestTracker();

  /// Reads the two pipes out of the expanded template.
  KRV::InitIssueList load(const Json::Value& parameters) override;
  /// Runs both pipes once every image and intrinsic has arrived; true.
  bool apply() override;
  Json::Value processJsonCommand(const KRV::JsonCommandDescription& command) override;
  std::shared_ptr<KRV::ExtrinsicData> getExtrinsicData() override;

 protected:
  Json::Value getTrackingStateJsonInternal() override;
};

}  // namespace KQ
