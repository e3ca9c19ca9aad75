#pragma once

// Pipeline action: puts a copy of the image under key 0 into key 1
// ("ImageResized", of the input's type), scaled down so that its larger side
// is at most "MaxRes"; smaller images are copied at their own size, and
// "DontDownsample" copies every image unchanged.

#include <cstdint>

#include "Actions/KRVAction.h"

namespace KRV {

class KW_EXPORT SmartImageResizeAction : public Action {
 public:
  SmartImageResizeAction();

  bool init(const ActionScope& scope) override;
  /// Throws InternalError for a missing input, an output of another type,
  /// an empty input and a "MaxRes" of 0 (unless "DontDownsample").
  bool apply(const ActionScope& scope) override;

 private:
  uint32_t maxRes_ = 640;
  bool dontDownsample_ = false;
};

}  // namespace KRV
