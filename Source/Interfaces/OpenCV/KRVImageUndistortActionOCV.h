#pragma once

// Pipeline action: undistorts the image under key 0 ("ImageIn") with the
// intrinsics under key 1 ("IntrinsicsIn") into key 2 ("ImageOut", created
// with the input's type) and writes the undistorted intrinsics under key 3
// ("IntrinsicsOut"). An empty input image changes nothing.

#include "Actions/KRVAction.h"
#include "OpenCV/KRVImageUndistorter.h"

namespace KRV {

class KW_EXPORT ImageUndistortActionOCV : public Action {
 public:
  ImageUndistortActionOCV();
  ~ImageUndistortActionOCV() override;

  /// Runs apply once (its exceptions pass out) and returns true.
  bool init(const ActionScope& scope) override;
  bool apply(const ActionScope& scope) override;

  const ImageUndistorter& getUndistorter() const { return undistorter_; }

 private:
  ImageUndistorter undistorter_;
};

}  // namespace KRV
