#pragma once

// Pipeline action: turns the intrinsics under key 1 ("IntrinsicDataIn"),
// given for the calibration resolution, into intrinsics for the resolution of
// the image under key 0 ("Image"), stored under key 2 ("IntrinsicDataOut").
// "Scale": the image is the calibration image scaled as a whole. "Contain":
// the calibration covered the whole sensor and the image shows a centred
// part filling one dimension. Uncalibrated input is refused, or replaced by
// guessed intrinsics with "UseGuessedCalibration".

#include "Actions/KRVAction.h"
#include "Attributes/KRVEnum.h"

namespace KRV {

class KW_EXPORT AdaptIntrinsicDataToImageAction : public Action {
 public:
  enum ModeId { Scale = 0, Contain = 1 };

  AdaptIntrinsicDataToImageAction();

  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;

  Enum Mode;

 private:
  bool useGuessedCalibration_ = false;
};

}  // namespace KRV
