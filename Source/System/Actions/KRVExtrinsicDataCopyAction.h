#pragma once

// Copies a pose (ExtrinsicData) from one data-set entry to another.
// Key 0 is a list of source keys separated by ";"; each apply takes the next
// one in turn (A;B copies A, B, A, ...). Key 1 is the target ("ExtrDataCopied"),
// created when absent. Attributes: "IgnoreTranslation" (zero the target's
// translation), "ForceValid", "ForceInvalid" (force-valid wins when both are
// set) and "CycleCounter" (the position the next apply uses).

#include <cstdint>

#include "Actions/KRVAction.h"

namespace KRV {

class KW_EXPORT ExtrinsicDataCopyAction : public Action {
 public:
  ExtrinsicDataCopyAction();
  ~ExtrinsicDataCopyAction() override;
  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;

 private:
  bool ignoreTranslation_ = false;
  bool forceValid_ = false;
  bool forceInvalid_ = false;
  uint32_t cycleCounter_ = 0;
};

}  // namespace KRV
