#pragma once

// MultiViewCubeCalibration_v1: calibrates the relative poses of several
// rigidly mounted cameras with a calibration cube. The node's template
// detects the cube in every camera image and collects each camera's corner
// observations in its frame history ("CollectCalibData_AP"), runs a robust
// and a least-squares multi-camera calibration over the histories on command
// ("Calibration_AP"), clears the histories ("Resest_AP") and draws the cube
// into the camera images ("VisualOutput_AP"). The node switches these pipes
// with its commands and answers the calibration results, the cameras' poses
// of the cube, the current frame id and the cube's pose in the rig over
// chosen frames.
//
// Inputs: "multiViewFrame", and per camera i "image_rgb_<i>" and
// "intrinsic_<i>". Outputs: "image_<i>", the camera images into which the
// visual output draws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class ActionPipe;
class ImageRGB;
class SparseFrameHistory;
namespace Pipeline {
class MultiViewFrame;
}

class KW_EXPORT MultiViewCubeCalibration_v1 : public TrackerPipelineInterface {
 public:
  MultiViewCubeCalibration_v1();
  ~MultiViewCubeCalibration_v1() override;

  InitIssueList load(const Json::Value& configuration) override;
  bool apply() override;
  void suspend() override {}
  void resume() override {}
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;
  void setDeviceOrientation(int) override {}

  int getCameraCount() const { return cameraCount_; }
  const ActionScope& getActionScope() const { return scope_; }

  /// Per camera, the intrinsics of "IntrinsicDataDist<i>" when that entry
  /// exists, else those of "IntrinsicData<i>"; InternalError when a camera
  /// has neither.
  std::vector<IntrinsicData> getIntrinsics() const;
  /// Per camera, the transform of "RelativeExtrinsic<i>" (basis to camera);
  /// InternalError for a camera without one.
  std::vector<EuclideanTransform> getRelativeExtrinsics() const;
  /// The frame histories "DS_FrameHistories.FrameHistory<i>" in camera order;
  /// a camera without one contributes no element.
  std::vector<std::shared_ptr<SparseFrameHistory>> getFrameHistories() const;
  /// The frame id of camera 0 in the first frame history; -1 without one.
  int32_t getCurrentFrameID() const;

  void setMultiViewFrame(std::shared_ptr<Pipeline::MultiViewFrame> frame);
  void setImageRGB(std::size_t camera, std::shared_ptr<ImageRGB> image);
  void setIntrinsic(std::size_t camera, std::shared_ptr<IntrinsicDataPerspective> intrinsics);
  std::shared_ptr<Image> getImage(std::size_t camera);

 protected:
  Json::Value getTrackingStateJsonInternal() override;
  /// The template expanded by `load`; the type's own template by default.
  virtual std::string templateURI();

 private:
  Json::Value optimizationState();
  Json::Value results();
  Json::Value extrinsicsJson() const;

  int cameraCount_ = 0;
  ActionScope scope_;
  std::shared_ptr<ActionPipe> collectPipe_;
  std::shared_ptr<ActionPipe> calibrationPipe_;
  std::shared_ptr<ActionPipe> resetPipe_;
  std::shared_ptr<ActionPipe> visualOutputPipe_;
  std::string imageKeyPrefix_;
  std::string intrinsicsKeyPrefix_;
};

}  // namespace KRV
