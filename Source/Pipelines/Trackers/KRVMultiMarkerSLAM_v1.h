#pragma once

// MultiMarkerSLAM_v1: tracks the camera against square markers and, while it
// tracks, aligns the markers whose placement is unknown into the system that
// the fixed ones define. The work is the node's pipeline template; the node
// turns its configuration into the template's variables, checks the expanded
// template's structure, switches its pipes (tracking only, or tracking with
// reconstruction), answers the commands "track", "reconstruct", "reset" and
// "getResults" and records the camera images on request.
//
// Inputs: "image" (any image: copied into the data set's RGBA image and into
// the RGB image the marker detection reads) and "intrinsic" (copied into the
// data set's intrinsics). Outputs are the base node's image, pose and
// intrinsics: the data set's "CurrentImageRGBA", "VisualizationExtrinsicData"
// (the pose from the aligned markers, else the template's invalid pose) and
// "IntrinsicData".

#include <memory>
#include <string>

#include <json/value.h>

#include "Actions/KRVAction.h"
#include "Base/KRVExport.h"
#include "ModelTracker/KRVImageRecorderSettings.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class ActionPipe;
class FrameSequenceWriter;
class ImageRGB;
class World;

class KW_EXPORT MultiMarkerSLAM_v1 : public TrackerPipelineInterface {
public:
  MultiMarkerSLAM_v1();
  ~MultiMarkerSLAM_v1() override;

  /// The node's recording settings before any configuration.
  static ImageRecorderSettings recordingDefaults();

  InitIssueList load(const Json::Value &configuration) override;
  bool apply() override;
  Json::Value
  processJsonCommand(const JsonCommandDescription &command) override;
  bool getAttribute(const std::string &name, std::string *value) const override;
  bool setAttribute(const std::string &name, const std::string &value,
                    InitIssueList &issues) override;
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  const ActionScope &getActionScope() const { return scope_; }
  const ImageRecorderSettings &getRecordingSettings() const {
    return recording_;
  }
  const FrameSequenceWriter *getFrameWriter() const { return writer_.get(); }
  int getDebugLevel() const { return debugLevel_; }
  bool isTrackingOnly() const { return trackingOnly_; }
  const std::string &getStateText() const { return stateText_; }

protected:
  Json::Value getTrackingStateJsonInternal() override;
  /// The template expanded by `load`; the type's own template by default.
  virtual std::string templateURI();

private:
  void setImageInput(std::shared_ptr<Image> image);
  void setIntrinsicInput(std::shared_ptr<IntrinsicDataPerspective> intrinsic);
  void setMode(bool reconstruct);
  Json::Value reset();
  Json::Value getResults();
  World &requireWorld() const;

  ActionScope scope_;
  std::shared_ptr<Image> image_;
  std::shared_ptr<ExtrinsicData> visualizationPose_;
  std::shared_ptr<IntrinsicDataPerspective> intrinsics_;
  std::shared_ptr<ActionPipe> imageSourcePipe_;
  std::shared_ptr<ActionPipe> markerTrackPipe_;
  std::shared_ptr<ActionPipe> reconstructionPipe_;
  std::shared_ptr<ActionPipe> alignmentPipe_;
  std::shared_ptr<ActionPipe> resetPipe_;
  std::shared_ptr<World> world_;
  std::shared_ptr<World> alignedWorld_;
  std::string stateText_ = "reconstructing";
  ImageRecorderSettings recording_;
  std::unique_ptr<FrameSequenceWriter> writer_;
  bool trackingOnly_ = false;
  int debugLevel_ = 0;
};

} // namespace KRV
