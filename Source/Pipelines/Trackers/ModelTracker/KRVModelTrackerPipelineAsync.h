#pragma once
// The object behind one tracking anchor: the anchor's ModelTrackerPipeline
// with the mutex that serialises its use, the last finished tracking result,
// the pending background tracking task, the smoother of the published pose
// and the recorder of the input frames.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
  /// configuration, or the last result "tracked" outside static-scene
  /// extendible tracking) or launches it as the background task unless one
  /// is still running. Until a step has finished, the default result ("lost",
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
};

}  // namespace KRV
