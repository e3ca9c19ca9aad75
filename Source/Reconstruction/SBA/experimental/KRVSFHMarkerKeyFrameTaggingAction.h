#pragma once

// SFHMarkerKeyFrameTaggingAction: decides at every apply whether the newest
// frame of camera 0 of the history under key 0 is a key frame, from the
// viewing angles under which its markers were seen in earlier key frames.
// Each marker of the frame seen in an earlier key frame votes; it votes
// against when some key frame saw it at a mean apical angle below
// apicAngleMinDist degrees. The frame becomes a key frame when the share of
// votes for reaches MinKeyFrameVotingScore, or when no marker voted. Key 1
// names the intrinsics whose inverse camera matrix turns corners into rays.
// Only the frame's key flag changes; apply returns true on every path.

#include <cstdint>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT SFHMarkerKeyFrameTaggingAction : public Action {
 public:
  SFHMarkerKeyFrameTaggingAction();
  ~SFHMarkerKeyFrameTaggingAction() override;

  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;

 private:
  double minKeyFrameVotingScore_ = 0.6;
  double apicAngleMinDist_ = 3.0;
  int32_t minNbMarkers_ = 2;
  bool verbose_ = false;
};

}  // namespace KRV
