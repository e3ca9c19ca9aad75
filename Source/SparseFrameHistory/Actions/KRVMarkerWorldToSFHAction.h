#pragma once

// MarkerWorldToSFHAction: every marker of every tracked object of the World
// under key 1 ("World") that is detected with a valid pose becomes (or is
// matched to) a marker entity feature under its id in the frame history
// under key 0 ("FrameHistory"; made when absent), with one marker relation
// feature in the current frame of camera 0 (made when missing): measured
// corners, inlier flags, marker state and the pose solutions. "Verbose"
// writes its progress to standard output. Takes no lock of the history.

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT MarkerWorldToSFHAction : public Action {
 public:
  MarkerWorldToSFHAction();
  ~MarkerWorldToSFHAction() override;
  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;

 private:
  bool verbose_ = false;
};

}  // namespace KRV
