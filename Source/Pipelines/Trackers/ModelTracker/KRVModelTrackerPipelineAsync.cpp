#include "ModelTracker/KRVModelTrackerPipelineAsync.h"

#include <utility>

namespace KRV {

ModelTrackerPipelineAsync::ModelTrackerPipelineAsync(const ModelTrackerConfig& config,
                                                     std::shared_ptr<ModelCache> modelCache, InitIssueList& issues)
    : pipeline(config, std::move(modelCache), issues) {
  if (config.imageRecorder.recordOnStartup)
    recorder = ImageRecorderSettings::createFrameSequenceWriter(config.imageRecorder);
}

ModelTrackerPipelineAsync::~ModelTrackerPipelineAsync() {
  // The task uses the pipeline; it must end before the pipeline goes. The
  // mutex is not held, since the task takes it. A search the task runs
  // ends after the pose it is tracking instead of trying all the others.
  pipeline.getReinitialization().cancelSearches();
  pendingTask.reset();
}

}  // namespace KRV
