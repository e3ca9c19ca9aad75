#pragma once

// ClearSFHAction: empties the frame history under key 0 ("FrameHistory",
// which must hold one) and releases its recycling pools, under its write lock.

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT ClearSFHAction : public Action {
 public:
  ClearSFHAction();
  ~ClearSFHAction() override;
  bool init(const ActionScope& scope) override;
  /// Throws InternalError when key 0 holds no history.
  bool apply(const ActionScope& scope) override;
};

}  // namespace KRV
