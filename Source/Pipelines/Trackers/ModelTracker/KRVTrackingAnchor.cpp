/*
 * Ties one tracked object's configuration, pipeline and published result together. After load has
 * built the pipeline, apply picks the configured cameras, sends the frame through the pipeline and
 * publishes what comes back; the camera extrinsic and mapped texture are read from that stored
 * result. Device orientation and initial pose are written to the configuration alone, which apply
 * hands to the pipeline with each frame.
 */
#include "ModelTracker/KRVTrackingAnchor.h"

#include <utility>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "ModelTracker/KRVModelTrackerAttributes.h"
#include "ModelTracker/KRVObjectPoseInWorld.h"
#include "ModelTracker/KRVTrackingStateJson.h"
#include "Pipelines/KRVSLAMConfiguration.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Pipelines/Trackers/ModelTracker/KRVTrackingAnchor";
}  // namespace

// Uses a temporary configuration because result is declared before config, so the config member is
// not yet constructed when result is initialised.
Anchor::Anchor(std::shared_ptr<ModelCache> cache) : result(ModelTrackerConfig()), modelCache(std::move(cache)) {}

Anchor::~Anchor() = default;

ModelTrackerPipelineAsync& Anchor::getPipeline() const {
  if (!pipeline) throw InternalError("Tracking anchor is not loaded");
  return *pipeline;
}

// Does nothing before load, unlike the operations that go through getPipeline and throw.
void Anchor::prepareRendering() const {
  if (pipeline) pipeline->getPipeline().prepareRendering();
}

InitIssueList Anchor::load(const ModelTrackerConfig& newConfig) {
  InitIssueList issues;
  // Built before anything of the anchor changes, so that a failed
  // construction leaves the previous pipeline, configuration and result.
  auto newPipeline = std::make_unique<ModelTrackerPipelineAsync>(newConfig, modelCache, issues);
  // Also built ahead of the assignments, so that an exception here still leaves the old state
  // whole.
  AnchorTrackingResult newResult(newConfig);
  config = newConfig;
  // The old pipeline's destructor waits for its pending step.
  pipeline = std::move(newPipeline);
  result = std::move(newResult);
  return issues;
}

void Anchor::apply(const PipelineData& data, const std::optional<EuclideanTransform>& prior) {
  ModelTrackerPipelineAsync& tracker = getPipeline();
  const std::vector<CameraFrameReference> views = PipelineData::selectCameras(data, config.trackingCameras);
  // Works on a copy so that a prior replaces the initial pose for this frame only; the pose set by
  // setInitPose is used again once no prior is given.
  ModelTrackerConfig frameConfig = config;
  if (prior) {
    // The relative pose is applied first, then the prior; when none is configured the identity
    // leaves the prior unchanged.
    const EuclideanTransform relative = frameConfig.relativeInitPose.value_or(EuclideanTransform::identity());
    frameConfig.initPose = *prior * relative;
  }
  // Held in a local first: if the step throws, the previously published result and both
  // validations remain.
  AnchorTrackingResult frameResult = tracker.processFrame(views, data.cameraFromWorld, frameConfig);
  result = std::move(frameResult);
  // Assignment copies the values only; each record keeps its own identity.
  if (result.trackingState.initialising)
    initValidation = result.trackingState.validation;
  else
    trackingValidation = result.trackingState.validation;
}

void Anchor::resetHard() {
  // Fetched before result is replaced, so an anchor that is not loaded throws with its result
  // untouched.
  ModelTrackerPipelineAsync& tracker = getPipeline();
  result = AnchorTrackingResult(config);
  tracker.resetHard();
}

void Anchor::resetSoft() { getPipeline().resetSoft(); }

void Anchor::readInitData(const std::string& uri) { getPipeline().readInitData(uri, config); }

void Anchor::writeInitData(const std::string& uri) { getPipeline().writeInitData(uri, config); }

void Anchor::resetInitData() { getPipeline().resetInitData(); }

// Needs no pipeline, so it also works before load, though load then replaces the whole
// configuration.
void Anchor::setDeviceOrientation(int32_t orientation) { config.setDeviceOrientation(orientation); }

void Anchor::setInitPose(const ExtrinsicData& pose) { config.initPose = pose.getTransform(); }

bool Anchor::getAttribute(const std::string& name, std::string& value) const {
  ModelTrackerPipelineAsync& tracker = getPipeline();
  try {
    value = ModelTrackerHelper::getAttribute(config, &tracker, true, name);
    return true;
  } catch (const AttributeNotSupportedException&) {
    // Unsupported names are an ordinary negative answer and stay silent; only the out-of-range
    // case below is logged.
    return false;
  } catch (const AttributeOutOfRangeException& e) {
    KRV_LOG(LOG_WARNING, kSource, "getAttribute (%s): %s\n", name.c_str(), e.what());
    return false;
  }
}

bool Anchor::setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) {
  ModelTrackerPipelineAsync& tracker = getPipeline();
  try {
    // Issues are appended only when the call returns; if it throws, the caller's list gains
    // nothing.
    issues.append(ModelTrackerHelper::setAttribute(config, &tracker, true, name, value));
    return true;
  } catch (const AttributeNotSupportedException&) {
    return false;
  } catch (const AttributeOutOfRangeException& e) {
    KRV_LOG(LOG_WARNING, kSource, "setAttribute (%s): %s\n", name.c_str(), e.what());
    return false;
  }
}

Json::Value Anchor::getTrackingState() const {
  return getTrackingStateJson(result.trackingState, initValidation, trackingValidation);
}

ExtrinsicData Anchor::getCameraExtrinsic() const { return ExtrinsicData(result.pose.getEuclideanTransform()); }

// With world-scale estimation the camera argument goes unused, since the pipeline's own estimate
// is returned. That estimate gets the validity of the published pose, so it is not reported as
// valid while the object is not tracked.
SimilarityTransform Anchor::getWorldFromAnchorTransform(const EuclideanTransform& cameraFromWorld) const {
  if (SLAMConfiguration::isWorldScaleEstimationEnabled(config.slam)) {
    SimilarityTransform world = getPipeline().getWorldScaleTransform();
    world.setValid(result.pose.isValid());
    return world;
  }
  return SimilarityTransform(objectPoseInWorld(cameraFromWorld, result.pose), 1.0);
}

// Ignores the world-scale setting, so with estimation enabled its answer can differ from that of
// getWorldFromAnchorTransform.
ExtrinsicData Anchor::getWorldFromAnchorExtrinsic(const EuclideanTransform& cameraFromWorld) const {
  return ExtrinsicData(objectPoseInWorld(cameraFromWorld, result.pose));
}

std::shared_ptr<ImageRGBA> Anchor::getMappedTexture() const { return result.mappedTexture; }

}  // namespace KRV
