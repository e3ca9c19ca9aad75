#include "ModelTracker/KRVTrackingAnchor.h"

#include <utility>

#include "Base/KRVException.h"

namespace KRV {

Anchor::Anchor(std::shared_ptr<ModelCache> cache) : result(ModelTrackerConfig()), modelCache(std::move(cache)) {}

Anchor::~Anchor() = default;

ModelTrackerPipelineAsync& Anchor::getPipeline() const {
  if (!pipeline) throw InternalError("Tracking anchor is not loaded");
  return *pipeline;
}

}  // namespace KRV
