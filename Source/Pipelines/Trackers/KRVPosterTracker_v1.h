#pragma once

// PosterTracker_v1: the tracker node that follows a planar picture (a poster)
// in the camera images and reports the camera-from-poster pose. A thin shell
// over the poster tracker pipeline: the node ports, the load step, the
// "resetHard" command, the "debugLevel" attribute and the tracking state.

#include <cstdint>
#include <memory>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "Math/KRVEuclideanTransform.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class ExtrinsicData;
class PosterTrackerPipeline;
class SimilarityTransformDatabaseWrapper;

class KW_EXPORT PosterTracker_v1 : public TrackerPipelineInterface {
 public:
  PosterTracker_v1();
  ~PosterTracker_v1() override;

  /// Reads "parameters" and builds a new pipeline (the previous one stays
  /// when this throws); answers the configuration's and the poster's warnings.
  InitIssueList load(const Json::Value& configuration) override;
  bool init() override;
  /// One frame; false before load and after an ApplyException.
  bool apply() override;
  /// "resetHard" answers whether a pipeline existed; others go to the base.
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  /// "debugLevel" (an integer text); false before load and for other names.
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  std::shared_ptr<Image> getImage() override;
  /// Camera from poster of the last frame.
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  std::shared_ptr<SimilarityTransformDatabaseWrapper> getWorldFromTrackedObjectTransform();
  std::shared_ptr<ExtrinsicData> getWorldFromCameraTransform();
  std::shared_ptr<Image> getDebugImage();
  uint32_t getState() const { return trackingState; }
  double getQuality() const { return quality; }

  void setImageInput(std::shared_ptr<Image> value);
  void setImageDisplay(std::shared_ptr<Image> value);
  void setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> value);
  void setExtrinsicSlam(std::shared_ptr<ExtrinsicData> value);
  void setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> value);

 protected:
  Json::Value getTrackingStateJsonInternal() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicOutput();

  EuclideanTransform worldFromTrackedObject;
  std::shared_ptr<Image> imageDisplay;
  std::shared_ptr<Image> image;
  EuclideanTransform slamPose = EuclideanTransform::identity();
  IntrinsicDataPerspective intrinsicDisplay;
  IntrinsicDataPerspective intrinsic;
  std::unique_ptr<PosterTrackerPipeline> pipeline;
  std::shared_ptr<Image> debugImageOutput;
  EuclideanTransform pose;
  double quality = 0.0;
  uint32_t trackingState = 2;
};

/// The head-mounted-device variant: extendible tracking is always on, and
/// the extrinsic output is the poster's pose in the SLAM world.
class KW_EXPORT HoloLensPosterTracker_v1 : public PosterTracker_v1 {
 public:
  InitIssueList load(const Json::Value& configuration) override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
};

}  // namespace KRV
