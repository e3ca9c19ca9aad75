#pragma once

// CollectAlignedMarkersAction: puts every marker of a world that is related
// to the world frame (ALIGNED, BUNDLED or FIXED; UseForInit makes a marker
// FIXED) into one tracked object, as shared references, under the key it has
// in its own tracked object (or the next free variant of it). Each run first
// removes the markers it collected before and the output's alternative pose;
// the output keeps its own pose and correspondences. A missing output
// tracked object is created, with a new World as its parent when only the
// parent is missing.
//
// Keys: 0 "World" (in), 1 "World_Aligned.TrackedObject" (out).

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT CollectAlignedMarkersAction : public Action {
 public:
  CollectAlignedMarkersAction();
  ~CollectAlignedMarkersAction() override;

  bool init(const ActionScope& scope) override;
  /// Always true; a missing world or parent data set logs a WARNING.
  bool apply(const ActionScope& scope) override;

 private:
  bool verbose_ = false;
};

}  // namespace KRV
