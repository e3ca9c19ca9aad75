#pragma once

// SFHAddAdditionalDataAction: attaches a copy of the data object under key 1
// to the current frame of camera 0 of the frame history under key 0
// ("FrameHistory"; made when absent), under "AdditionalDataKey" or, when
// that is empty, the object's type name. The frame is made when missing.

#include <string>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT SFHAddAdditionalDataAction : public Action {
 public:
  SFHAddAdditionalDataAction();
  ~SFHAddAdditionalDataAction() override;
  /// Gets or creates the history.
  bool init(const ActionScope& scope) override;
  /// Throws InternalError when key 1 holds no data object.
  bool apply(const ActionScope& scope) override;

 private:
  std::string additionalDataKey_;
};

}  // namespace KRV
