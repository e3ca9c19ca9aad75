#pragma once

// MarkersToCorrespondenciesAction: gathers copies of the correspondences of
// the markers of a tracked object that are detected and inliers into one
// container, for a later point-based pose estimation; optionally marks the
// tracked object's pose invalid first. The container is write-locked while it
// is emptied and refilled.
//
// Keys: 0 "TrackedObject" (in), 1 "MarkerSquares" (in: only its time stamp,
// which orders this action after the detection), 2 "MarkerCorrespondencies"
// (out). Attribute "InvalidatePose" (default true).

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT MarkersToCorrespondenciesAction : public Action {
 public:
  MarkersToCorrespondenciesAction();
  ~MarkersToCorrespondenciesAction() override;

  /// Gets or creates the output container.
  bool init(const ActionScope& scope) override;
  /// True; throws InternalError when the output container is gone.
  bool apply(const ActionScope& scope) override;

 private:
  bool invalidatePose_ = true;
};

}  // namespace KRV
