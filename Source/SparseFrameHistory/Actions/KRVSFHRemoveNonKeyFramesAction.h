#pragma once

// SFHRemoveNonKeyFramesAction: prunes the frame history under key 0
// ("FrameHistory", which must hold one) to its key frames and to the entity
// features of the class "EntityFeatureType" (default "SFHEntityFeature",
// subclasses included) that are key features or seen in the current frame.
// Holds the history's write lock for the whole work.

#include <string>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT SFHRemoveNonKeyFramesAction : public Action {
 public:
  SFHRemoveNonKeyFramesAction();
  ~SFHRemoveNonKeyFramesAction() override;
  bool init(const ActionScope& scope) override;
  /// Throws InternalError when key 0 holds no history.
  bool apply(const ActionScope& scope) override;

 private:
  std::string entityFeatureType_ = "SFHEntityFeature";
};

}  // namespace KRV
