#pragma once
// The object behind one tracking anchor: the anchor's ModelTrackerPipeline
// with the mutex that serialises its use, the last finished tracking result,
// the pending background tracking task, the smoother of the published pose
// and the recorder of the input frames.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "ApplicationFramework/KRVFrameSequenceWriter.h"
#include "Base/KRVExport.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/Camera/KRVPoseHelpers.h"
#include "Math/KRVEuclideanTransform.h"
#include "Math/KRVSimilarityTransform.h"
#include "ModelTracker/KRVAnchorTrackingResult.h"
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVPipelineData.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "PlatformUtils/KRVTask.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV {

class KW_EXPORT ModelTrackerPipelineAsync {
 public:
  using CameraFrameReference = KRV::CameraFrameReference;
  using PipelineResult = ModelTrackerPipeline::PipelineResult;

  /// Builds the pipeline (throwing what its construction throws), then the
  /// remaining members; with "recordOnStartup" a recorder into the
  /// configured folder, or into the first free "<folder>_<n>" with
  /// "recordToNewDir".
  ModelTrackerPipelineAsync(const ModelTrackerConfig& config, std::shared_ptr<ModelCache> modelCache,
                            InitIssueList& issues);
  /// Waits for a pending tracking task before the pipeline goes.
  ~ModelTrackerPipelineAsync();
  ModelTrackerPipelineAsync(const ModelTrackerPipelineAsync&) = delete;
  ModelTrackerPipelineAsync& operator=(const ModelTrackerPipelineAsync&) = delete;

  // Command backends. Each takes the mutex, so it waits for a tracking step
  // that runs and a step waits for it, calls the pipeline's operation of the
  // same name and releases the mutex again, also when the operation throws;
  // exceptions pass unchanged.

  /// Waits for a pending tracking task without holding the mutex (the task
  /// needs it to finish) and drops it, then, holding the mutex, resets the
  /// pose smoother, drops the last result and soft-resets the pipeline.
  /// Models, line models, templates and the pose delay line stay.
  void resetSoft();
  /// As resetSoft, with the pipeline's hard reset instead of its soft one.
  void resetHard();
  void resetHypotheses();
  void setWorkSpaces(const std::vector<WorkSpace::Definition>& definitions);
  /// The command "externalEdgeShader.setBoundingBoxProvider" or
  /// "externalEdgeShader.setImageProvider" as it came: its binary part is the
  /// handle of a callback the host registered (see ModelTrackerPipeline).
  void setBoundingBoxProvider(const JsonAndBinaryDataCommandDescription& command);
  void setImageProvider(const JsonAndBinaryDataCommandDescription& command);

  void readInitData(const std::string& uri, const ModelTrackerConfig& config);
  void writeInitData(const std::string& uri, const ModelTrackerConfig& config);
  void resetInitData();
  void readLineModelData(const std::string& uri);
  void writeLineModelData(const std::string& uri);
  std::string getInitData();
  void setInitData(const uint8_t* data, std::size_t size);

  /// A copy of the scale estimation's world transform.
  SimilarityTransform getWorldScaleTransform();
  ARE::BoundingBox getBoundingBox();
  /// The quality grid's description and two floats per cell; null JSON and
  /// no binary part while the grid is off.
  JsonAndBinaryData getQualityGrid();
  void setModelPropertiesForAll(const ModelPropertiesUpdate& properties, InitIssueList& issues);
  void setMultipleModelProperties(const std::vector<NamedModelPropertiesUpdate>& properties, InitIssueList& issues);
  void setModelProperties(const NamedModelPropertiesUpdate& properties, InitIssueList& issues);
  Json::Value getModelProperties();
  std::string addModel(const NamedModelPropertiesUpdate& properties, double metric, InitIssueList& issues);
  std::vector<std::pair<std::string, std::string>> addModelData(const Json::Value& param, const void* data,
                                                                std::size_t size, double metric,
                                                                InitIssueList& issues);
  void removeAllModels();
  void removeModel(const std::string& name);
  JsonAndBinaryData getAllModelData();
  JsonAndBinaryData getModelData(const std::string& name);
  std::string getModelURI();
  void setModelURI(const std::string& uri, double metric, InitIssueList& issues);
  bool hasTexturedModel();

  /// The pipeline; use it only while holding getMutex().
  ModelTrackerPipeline& getPipeline() { return pipeline; }
  std::mutex& getMutex() { return mutex; }
  /// The recorder; null while not recording.
  FrameSequenceWriter* getRecorder() const { return recorder.get(); }

  // The per-frame step, run on the node's thread.

  /// Tracks one frame of `views` (the anchor's cameras, in its order) with
  /// the camera-from-world SLAM pose `cameraFromWorld` and the anchor's
  /// configuration for this frame, and publishes the smoothed pose with the
  /// state, the line-model images and the debug images at display
  /// resolution.
  /// - An uncalibrated view throws NoCameraIntrinsicException "No camera
  ///   calibration parameters found in your tracking configuration. Please
  ///   make sure to include valid parameters." before anything runs.
  /// - No view at all throws InternalError "Cannot track a frame without
  ///   camera views".
  /// - Under extendible tracking an invalid SLAM pose resets the smoother and
  ///   asks the next tracking step to reset the scale estimation first.
  AnchorTrackingResult processFrame(const std::vector<CameraFrameReference>& views,
                                    const EuclideanTransform& cameraFromWorld, const ModelTrackerConfig& config);
  /// The tracking result for this frame: collects a finished background
  /// task without waiting, then runs the tracking step inline (synchronous
  /// configuration, or, outside static-scene extendible tracking, the last
  /// result "tracked", or no result yet since the start or a reset with
  /// models configured) or launches it as the background task unless one is
  /// still running. Until a step has finished, the default result ("lost",
  /// status NoPose, the fallback pose not valid). Returns a copy of the last
  /// result; its images are shared.
  /// - A pending task whose outcome was taken throws InternalError "Future
  ///   is not valid." (until a reset drops it); a failed task rethrows its
  ///   exception from the call that collects it.
  PipelineResult performTracking(const std::vector<CameraFrameReference>& views,
                                 const EuclideanTransform& cameraFromWorld, const ModelTrackerConfig& config);
  /// Hands the frame's input images to the recorder: one view as one frame
  /// with the display intrinsics, the SLAM pose under extendible tracking
  /// and the published pose with "recordAdditional"; several views as one
  /// frame set of their images only. Does nothing without a recorder.
  void recordFrame(const ModelTrackerConfig& config, const std::vector<CameraFrameReference>& views,
                   const EuclideanTransform& cameraFromWorld, const SimilarityTransform& publishedPose);
  /// The pose published without a tracked one, always marked not valid: the
  /// configured initPose (scale 1) aligned to the up vector with
  /// `cameraFromWorld` and the configured constraint, else the distant pose
  /// of the configured metric.
  static SimilarityTransform fallbackPose(const EuclideanTransform& cameraFromWorld, const ModelTrackerConfig& config);

 private:
  /// Stores a finished step's result and retargets the smoother: a "lost"
  /// result resets it, any other gives it the result's pose as target.
  void storeResult(PipelineResult result);
  /// One tracking step on the pipeline under the mutex, with the scale reset
  /// asked for by an earlier frame first.
  PipelineResult runTrackingStep(const ModelTrackerConfig& config, const std::vector<TrackingFrame>& frames,
                                 const EuclideanTransform& cameraFromWorld);

  /// Clones of the views of the frame the last background task runs on;
  /// they keep that frame's images alive meanwhile.
  std::vector<CameraFrameReference> keptFrames;
  PoseSmoother poseSmoother;
  std::unique_ptr<FrameSequenceWriter> recorder;
  ModelTrackerPipeline pipeline;
  /// Guards `pipeline` and `resetRequested`.
  std::mutex mutex;
  std::optional<PipelineResult> lastResult;
  std::optional<Task<PipelineResult>> pendingTask;
  std::atomic<bool> resetRequested{false};

  /// Steps shared by both resets: the pending task waited for and dropped
  /// without the mutex, then under it the smoother reset and the last result
  /// dropped. Returns the held lock.
  std::unique_lock<std::mutex> dropTrackingResults();
  /// Calls `operation` on the pipeline while holding the mutex.
  template <typename Operation>
  decltype(auto) locked(Operation&& operation) {
    std::lock_guard<std::mutex> lock(mutex);
    return operation(pipeline);
  }
};

}  // namespace KRV
