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
#include "ModelTracker/KRVModelTrackerConfig.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVPipelineData.h"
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

 private:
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
