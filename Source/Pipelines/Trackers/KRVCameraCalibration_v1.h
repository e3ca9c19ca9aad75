#pragma once

// CameraCalibration_v1: calibrates the camera that feeds it from chessboard
// frames. While recognition runs ("run", or "calibrateOnStartup") the node's
// template finds the board in every frame, estimates its pose and files the
// frames with a valid pose in the frame history "SFH". "optimize" hands that
// history and the display intrinsics to a calibration process (on a task
// thread, or inline with "synchronous"); the following frames poll it and
// keep the outcome as a calibration result object, which "getResults"
// answers and "write" stores in a calibration database file.
//
// The template's corner finder runs with OpenCV's fast check, which skips a
// frame whose board it does not see at a glance: on 25 real views of a
// stereo pair it lost one that the full search finds (OpenCV with the same
// flag too), so hosts are advised to collect a few more views than needed.
//
// The template's board squares are 0.5 units, so the poses ("extrinsic")
// are in units of two squares; the intrinsics do not depend on the scale.
//
// Inputs "image", "imageDisplay" (RGBA), "intrinsic", "intrinsicDisplay",
// "deviceInfo"; outputs "image", "imageDisplay", "extrinsic".

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <json/value.h>

#include "Actions/KRVAction.h"
#include "ApplicationFramework/KRVFrameSequenceWriter.h"
#include "Base/KRVExport.h"
#include "CameraCalibration/KRVCalibrationProcess.h"
#include "ModelTracker/KRVImageRecorderSettings.h"
#include "Pipelines/KRVPipelineDeviceInfo.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

namespace KRV {

class ExtrinsicData;
class Image;
class IntrinsicData;
class IntrinsicDataPerspective;

class KW_EXPORT CameraCalibration_v1 : public TrackerPipelineInterface {
 public:
  CameraCalibration_v1();
  ~CameraCalibration_v1() override;

  InitIssueList load(const Json::Value& configuration) override;
  bool init() override;
  bool apply() override;
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  std::shared_ptr<Image> getImage() override;
  /// The board pose; marked invalid while recognition is paused.
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  void enableRecognition(bool enabled);
  bool isRecognitionEnabled() const;
  /// Ends a running calibration early (its outcome then reads as failed).
  void cancelCalibration();
  bool isCalibrating() const { return calibrating; }
  const std::string& getDeviceID() const { return deviceInfo.deviceID; }
  const std::string& getCameraName() const { return deviceInfo.cameraName; }
  /// Two thirds of the pattern's inner-corner count.
  int32_t getProcessCount() const { return processCount; }
  const ActionScope& getActionScope() const { return scope; }
  /// Frames in "SFH"; -1 without a history. During a calibration the count
  /// taken when it started: the job erases frames on its own thread.
  int32_t getNumberOfCollectedFrames() const;
  static bool bothPlausible(const IntrinsicData& first, const IntrinsicData& second);

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  void setImage(std::shared_ptr<Image> image);
  void setImageDisplay(std::shared_ptr<Image> image);
  void setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> value);
  void setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> value);
  void setDeviceInfo(std::shared_ptr<Pipeline::DeviceInfo> value);
  void optimize();
  void takeOutcome();
  int32_t countFrames() const;

  ImageRecorderSettings settings;
  std::unique_ptr<FrameSequenceWriter> writer;
  ActionScope scope;
  std::atomic<bool> calibrating{false};
  std::shared_ptr<Action> recognition;
  std::shared_ptr<Action> resetPipe;
  std::optional<CalibrationProcess> process;
  int32_t processCount = 0;
  bool synchronous = false;
  std::shared_ptr<Image> displayImage;
  std::shared_ptr<Image> currentImage;
  std::shared_ptr<ExtrinsicData> extrinsic;
  std::shared_ptr<IntrinsicDataPerspective> intrinsic;
  std::shared_ptr<IntrinsicDataPerspective> intrinsicDisplay;
  std::shared_ptr<CorrespondencyContainerT<HomgPointsCovCorrespondency>> corners;
  Json::Value result;
  Pipeline::DeviceInfo deviceInfo;
  /// Frames collected when the running calibration started.
  int32_t framesAtStart = 0;
  /// A failure raised while starting (the synchronous mode runs there).
  std::optional<std::string> startFailure;
};

}  // namespace KRV
