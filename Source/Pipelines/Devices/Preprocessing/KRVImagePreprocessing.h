#pragma once

// One camera's raw frame turned into the two pairs every device node
// publishes: the display pair (full resolution, undistorted when asked) and
// the tracking pair (the display image reduced to the tracking size, with
// matching intrinsics). Also holds the camera's calibration and pose and
// where the calibration came from, so that a later calibration from the host
// or a recording replaces the configuration's with a note in the log.
// The outputs are reused objects: consumers holding them see the next frame.

#include <memory>
#include <optional>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "Devices/KRVDeviceConfig.h"
#include "OpenCV/KRVImageUndistorter.h"
#include "Pipelines/KRVMultiViewFrame.h"

namespace KRV {

class KW_EXPORT ImagePreprocessing {
 public:
  /// No images, default intrinsics and pose, common data {false, 640}.
  ImagePreprocessing();
  /// Images of RGBA (or GREY) pixels sized for the configured calibration.
  ImagePreprocessing(const DeviceConfig::PreprocessingConfig& config, const DeviceConfig::CommonData& common,
                     bool rgba);

  /// The tracking size of a resolution under the common data's rule.
  static Resolution trackingSize(const Resolution& size, const DeviceConfig::CommonData& common);

  /// Shares `image` when it has the input image's exact type, else converts it into the input image.
  void setInputImage(const std::shared_ptr<Image>& image);
  void setCalibration(const IntrinsicData& intrinsic, const ExtrinsicData& extrinsic);
  void setIntrinsic(const IntrinsicDataPerspective& intrinsic);
  void setExtrinsic(const ExtrinsicData& extrinsic);

  /// The per-frame step: adapt the calibration to a new input resolution
  /// once, undistort or copy into the display pair, reduce into the tracking
  /// pair and stamp the outputs with `timeStamp`.
  void process(double timeStamp);

  std::shared_ptr<Image> getInputImage() const { return input_; }
  std::shared_ptr<Image> getDisplayImage() const { return display_; }
  std::shared_ptr<Image> getImage() const { return tracking_; }
  std::shared_ptr<IntrinsicDataPerspective> getInputIntrinsic() const { return inputIntrinsic_; }
  std::shared_ptr<IntrinsicDataPerspective> getDisplayIntrinsic() const { return displayIntrinsic_; }
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsic() const { return trackingIntrinsic_; }
  std::shared_ptr<ExtrinsicData> getExtrinsic() const { return extrinsic_; }
  Pipeline::MultiViewFrame::View getView() const;

  const DeviceConfig::CommonData& getCommonData() const { return common_; }
  DeviceConfig::CalibrationSource getCalibrationSource() const { return source_; }
  bool undistorts() const { return undistorter_.has_value(); }

 private:
  std::shared_ptr<Image> input_;
  std::shared_ptr<Image> display_;
  std::shared_ptr<Image> tracking_;
  std::shared_ptr<IntrinsicDataPerspective> inputIntrinsic_;
  std::shared_ptr<IntrinsicDataPerspective> displayIntrinsic_;
  std::shared_ptr<IntrinsicDataPerspective> trackingIntrinsic_;
  std::shared_ptr<ExtrinsicData> extrinsic_;
  DeviceConfig::CommonData common_;
  std::optional<ImageUndistorter> undistorter_;
  DeviceConfig::CalibrationSource source_ = DeviceConfig::CalibrationSource::None;
};

}  // namespace KRV
