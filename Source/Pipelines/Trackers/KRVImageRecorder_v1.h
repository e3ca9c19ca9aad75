#pragma once

// ImageRecorder_v1: a node that tracks nothing and records the camera images
// of its configuration into a numbered folder. While recording, every step
// hands the current images (one per camera) to a background frame-sequence
// writer: with one camera also its intrinsics, the SLAM pose (with
// "extendibleTracking") and the depth record (with "writeDepthData"); with
// several cameras one file per view into "cam<i>" sub-folders. The folder is
// read back by the image-sequence source. A tracker node (the configuration
// importer loads only those), though it tracks nothing.

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Base/KRVExport.h"
#include "Math/KRVEuclideanTransform.h"
#include "ModelTracker/KRVImageRecorderSettings.h"
#include "Pipelines/KRVPipelineInterface.h"

namespace KRV {

class CalibratedImage;
class ExtrinsicData;
class FrameSequenceWriter;
class ImageRGBA;
class ImageZBuffer;
class IntrinsicDataPerspective;
class SimilarityTransformDatabaseWrapper;
namespace Pipeline {
class MultiViewFrame;
}

class KW_EXPORT ImageRecorder_v1 : public TrackerPipelineInterface {
 public:
  /// One camera's data as the node last received it.
  struct View {
    View();
    std::shared_ptr<ImageRGBA> image;
    std::shared_ptr<IntrinsicDataPerspective> intrinsic;
    /// The camera's pose within the rig; not recorded.
    EuclideanTransform pose;
    std::shared_ptr<ImageZBuffer> depthImage;
    std::shared_ptr<IntrinsicDataPerspective> depthIntrinsic;
    /// The depth image's image-from-device transform.
    std::shared_ptr<ExtrinsicData> depthExtrinsic;
  };

  ImageRecorder_v1();
  /// Ends the recording first (the writer drains and writes its description).
  ~ImageRecorder_v1() override;

  /// Reads the recording options from "parameters"; "recordOnStartup"
  /// defaults to the current recording state. Opens a new recording.
  InitIssueList load(const Json::Value& configuration) override;
  bool apply() override;
  /// "start", "stop", "reset", "flush"; others go to the base.
  Json::Value processJsonCommand(const JsonCommandDescription& command) override;
  bool getAttribute(const std::string& name, std::string* value) const override;
  /// "recordURIPrefix": a changed folder or prefix opens a new recording.
  bool setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) override;
  std::shared_ptr<Image> getImage() override;
  std::shared_ptr<ExtrinsicData> getExtrinsicData() override;
  std::shared_ptr<IntrinsicDataPerspective> getIntrinsicData() override;

  void start() { recording = true; }
  void stop() { recording = false; }
  /// Waits until every queued frame is written.
  void flush();
  /// Ends the current recording and opens a new one.
  void reset();

  bool isRecording() const { return recording; }
  const ImageRecorderSettings& getSettings() const { return settings; }

  void setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic);
  void setImageDisplay(std::shared_ptr<Image> image);
  void setExtrinsicSlam(std::shared_ptr<ExtrinsicData> pose);
  void setMultiViewFrame(std::shared_ptr<Pipeline::MultiViewFrame> frame);
  void setCalibratedDepthImage(std::shared_ptr<CalibratedImage> depth);
  std::shared_ptr<SimilarityTransformDatabaseWrapper> getWorldFromTrackedObjectTransform();

 protected:
  Json::Value getTrackingStateJsonInternal() override;

 private:
  void makeSingleView();
  void replaceWriter();

  std::vector<View> views;
  EuclideanTransform slamPose;
  ImageRecorderSettings settings;
  bool recording = true;
  std::unique_ptr<FrameSequenceWriter> writer;
  // One warning per recording for views or depth records that cannot be written.
  bool warnedMissingImage = false;
  bool warnedMissingDepth = false;
};

}  // namespace KRV
