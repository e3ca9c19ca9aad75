#pragma once

// The depth camera's video source: the first action of the device node's
// pipe. init opens the device of attribute "Unit", checks and starts the
// camera configuration of its attributes and turns the factory calibration
// into intrinsics and the depth-from-colour transform; each apply waits for
// one capture and writes the colour image (RGB), the depth image (metres)
// and the infrared image (16-bit) with the calibration into the data set.
// It reaches the camera only through the device layer.

#include <cstdint>
#include <memory>

#include "Actions/KRVAction.h"
#include "Attributes/KRVEnum.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "device/KQDepthCameraDevice.h"

namespace KQ {

class KW_EXPORT VideoSourceAzureKinectAction : public KRV::Action {
 public:
  VideoSourceAzureKinectAction();
  ~VideoSourceAzureKinectAction() override;

  bool init(const KRV::ActionScope& scope) override;
  bool apply(const KRV::ActionScope& scope) override;

  /// Intrinsics of one camera of the factory calibration (calibrated,
  /// normalised, distortion k1, k2, p1, p2, k3, k4, k5, k6).
  static KRV::IntrinsicData makeAzureKinectIntrinsics(const DepthCamera::CameraCalibration& camera);
  /// The transform of an extrinsics entry (translation in metres).
  static KRV::ExtrinsicData makeAzureKinectTransform(const DepthCamera::Extrinsics& extrinsics);
  /// Logs the depth-engine message for the vendor's message about its
  /// missing depth engine; ignores every other message.
  static void azureKinectDebugMessageHandler(void* context, int level, const char* file, int line,
                                             const char* message);

  /// The configuration of the current attributes.
  DepthCamera::Configuration makeConfiguration() const;
  bool validateConfiguration(const DepthCamera::Configuration& configuration) const;
  bool configurationChanged() const;

 private:
  std::unique_ptr<DepthCamera::Device> device_;
  uint32_t unit_ = 0;
  bool initialised_ = false;
  bool synchronise_ = true;
  KRV::IntrinsicData colourIntrinsics_;
  KRV::IntrinsicData depthIntrinsics_;
  KRV::ExtrinsicData depthFromColour_;
  KRV::Enum frameRate_;
  KRV::Enum colourResolution_;
  KRV::Enum depthMode_;
  KRV::Enum colourFormat_;
  int appliedFrameRate_ = 0;
  int appliedColourResolution_ = 0;
  int appliedDepthMode_ = 0;
  int appliedColourFormat_ = 0;
  bool appliedSynchronise_ = false;
};

}  // namespace KQ
