#pragma once

// ModelTracker_v1: the tracker node that follows one object model in the
// images of one camera. It owns one tracking anchor (configuration,
// pipeline, current pose) and the camera input its ports fill, including the
// camera pose last delivered by an external SLAM source. Every graph step
// runs the anchor once; commands, attributes, init data and the
// tracking-state document go to the anchor or to the model tracker's command
// dispatchers.
//
// The node has no lock: ports, apply and outputs run on the graph's thread,
// commands and attributes between steps on the worker thread.

#include <cstdint>
#include <memory>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVPipelineData.h"
#include "ModelTracker/KRVTrackingAnchor.h"
#include "Pipelines/KRVPipelineInterface.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV {

class CalibratedImage;
class ExtrinsicData;
class Image;
class IntrinsicDataPerspective;
class SimilarityTransformDatabaseWrapper;

/// The camera-from-world pose of a SLAM source (translation in metres) with
/// its translation in model units of `metric` millimetres.
KW_EXPORT EuclideanTransform slamPoseInModelUnits(const ExtrinsicData& pose, float metric);

/// The anchor's command through the model tracker's dispatcher; commands it
/// does not know go to the generic node commands of `node`.
KW_EXPORT Json::Value processAnchorJsonCommand(PipelineInterface& node, Anchor& anchor,
                                               const EuclideanTransform& cameraFromWorld,
                                               const JsonCommandDescription& command);
/// The anchor's binary command through the model tracker's dispatcher;
/// commands it does not know go to `node`'s base, which refuses them.
KW_EXPORT JsonAndBinaryData processAnchorJsonAndBinaryCommand(PipelineInterface& node, Anchor& anchor,
                                                              const JsonAndBinaryDataCommandDescription& command);

class KW_EXPORT ModelTracker_v1 : public TrackerPipelineInterface {
 public:
  /// One default camera record, the SLAM pose the identity (valid), and the
  /// node's input and output ports.
  explicit ModelTracker_v1(std::shared_ptr<ModelCache> modelCache);
  ~ModelTracker_v1() override;

  /// Parses the description's "parameters" object (ParameterWrongType
  /// when it is no object) over the configuration defaults and loads the
  /// anchor with it; the parse's issues, then the anchor's.
  InitIssueList load(const Json::Value& description) override;
  /// Loads the anchor with an already parsed configuration.
  InitIssueList load(const ModelTrackerConfig& config);
  bool init() override;
  /// Runs the anchor on the camera input; failures are exceptions.
  bool apply() override;
  /// The model tracker's commands; the generic node commands for the rest.
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  /// The model tracker's binary commands; CommandNotSupported for the rest.
  JsonAndBinaryData processJsonAndBinaryCommand(const JsonAndBinaryDataCommandDescription& command) override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  bool readInitData(const std::string& uri) override;
  bool writeInitData(const std::string& uri) override;
  bool resetInitData() override;
  /// The display image with the line model drawn over it; without a display
  /// image object the tracking image (colour with useColor, else grey).
  std::shared_ptr<Image> getImage() override;
  /// The anchor's pose (camera from object), translation divided by scale.
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  /// The display intrinsics of the camera record.
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;
  void setDeviceOrientation(int orientation) override;

  /// The tracking image of the camera record: colour with useColor, else grey.
  std::shared_ptr<Image> getTrackingImage();
  /// The object's pose in the SLAM world: the pipeline's scaled world pose
  /// with world-scale estimation, else inverse(SLAM pose) ∘ pose of scale 1.
  std::shared_ptr<SimilarityTransformDatabaseWrapper> getWorldFromTrackedObjectTransform();
  void resetHard();
  void resetSoft();

  const Anchor& getAnchor() const { return anchor; }
  const PipelineData& getPipelineData() const { return pipelineData; }

 protected:
  Json::Value getTrackingStateJsonInternal() override;

  Anchor anchor;
  PipelineData pipelineData;

 private:
  void setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic);
  void setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic);
  void setInitPoseInput(std::shared_ptr<ExtrinsicData> pose);
  void setImageInput(std::shared_ptr<Image> image);
  void setImageDisplay(std::shared_ptr<Image> image);
  void setSlamExtrinsic(std::shared_ptr<ExtrinsicData> pose);
  void setCalibratedDepthImage(std::shared_ptr<CalibratedImage> depth);
  std::shared_ptr<ExtrinsicData> getExtrinsicOutput();
  std::shared_ptr<ExtrinsicData> getWorldFromCameraTransform();
  std::shared_ptr<Image> getImageOutput();
  std::shared_ptr<Image> getLineModelImage();
  std::shared_ptr<Image> getDebugImage();
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicOutput();
};

}  // namespace KRV
