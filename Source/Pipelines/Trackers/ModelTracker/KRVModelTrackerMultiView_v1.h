#pragma once

// ModelTrackerMultiView_v1: the older model tracker node for several
// synchronised cameras, fed one multi-view frame per step. Deprecated in
// favour of ModelTracker_v1, which takes multi-view sources itself; it still
// tracks, announces its deprecation when constructed and loaded, offers
// per-camera line-model, debug and pose outputs once loaded, and keeps no
// init data.

#include <cstddef>
#include <memory>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVPipelineData.h"
#include "ModelTracker/KRVTrackingAnchor.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV {

class ExtrinsicData;
class Image;
class ImageRGBA;
class IntrinsicDataPerspective;

class KW_EXPORT ModelTrackerMultiView_v1 : public TrackerPipelineInterface {
 public:
  /// One default camera record, the SLAM pose the identity (valid), the
  /// ports; logs the deprecation WARNING.
  explicit ModelTrackerMultiView_v1(std::shared_ptr<ModelCache> modelCache);
  ~ModelTrackerMultiView_v1() override;

  /// Parses "parameters" over defaults with maxInvalidFrames 1 and
  /// maxFramesFeaturePrediction 0, reads "precalculatedLineModelURI" and
  /// "usePrecalculatedLineModelForTracking", loads the anchor and registers
  /// the per-camera outputs. The parse's issues, the anchor's, then the
  /// code-20 deprecation issue.
  InitIssueList load(const Json::Value& description) override;
  bool init() override;
  bool apply() override;
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  JsonAndBinaryData processJsonAndBinaryCommand(const JsonAndBinaryDataCommandDescription& command) override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  /// The colour tracking image of camera record 0; null without a record.
  std::shared_ptr<Image> getImage() override;
  /// The anchor's pose, translation divided by scale.
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  /// The display intrinsics of camera record 0; null without a record.
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  std::shared_ptr<ImageRGBA> getMappedTexture();
  void resetHard();
  void resetSoft();

 protected:
  Json::Value getTrackingStateJsonInternal() override;

  Anchor anchor;
  PipelineData pipelineData;

 private:
  void setMultiViewFrame(std::shared_ptr<Pipeline::MultiViewFrame> frame);
  void setSlamExtrinsic(std::shared_ptr<ExtrinsicData> pose);
  std::shared_ptr<ExtrinsicData> getExtrinsicOutput();
  std::shared_ptr<ExtrinsicData> getSlamExtrinsicOutput();
  std::shared_ptr<Image> getMappedTextureOutput();
  std::shared_ptr<Image> getLineModelImage(std::size_t camera);
  std::shared_ptr<Image> getDebugImage(std::size_t camera);
  /// Camera `camera`'s pose: its transform in the frame composed with the
  /// anchor's pose. InternalError "Cannot provide absolute Extrinsic for
  /// camera <i>: Too few cameras used" beyond the camera records.
  std::shared_ptr<ExtrinsicData> getCameraExtrinsic(std::size_t camera);
};

}  // namespace KRV
