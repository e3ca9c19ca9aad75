/*
 * Wraps a single tracking anchor as a pipeline node. Input setters store the camera records and
 * the SLAM pose in `pipelineData`, `apply` passes that to the anchor, and the output getters
 * combine it with the anchor's result. Outputs that depend on the configured cameras can be
 * registered only in `load`, so `load` has to run before they are connected. Commands, attributes
 * and resets go straight to the anchor, which holds the configuration that the setters also read.
 */
#include "ModelTracker/KRVModelTrackerMultiView_v1.h"

#include <utility>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerPipelineHelper.h"
#include "ModelTracker/KRVModelTracker_v1.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Pipelines/Trackers/ModelTracker/KRVModelTrackerMultiView_v1";

}  // namespace

ModelTrackerMultiView_v1::ModelTrackerMultiView_v1(std::shared_ptr<ModelCache> modelCache)
    : anchor(std::move(modelCache)) {
  // One record exists before any frame arrives, so the getters that read record 0 have something
  // to return from the start.
  pipelineData = PipelineData::forReferenceCamera();

  using Self = ModelTrackerMultiView_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  addSetter(Keys::multiViewFrame, makeSetter<Self, Pipeline::MultiViewFrame>(this, &Self::setMultiViewFrame));
  addSetter(Keys::extrinsicSlam, makeSetter<Self, ExtrinsicData>(this, &Self::setSlamExtrinsic));
  addGetter("extrinsic", makeGetter<Self, ExtrinsicData>(this, &Self::getExtrinsicOutput));
  addGetter(Keys::extrinsicSlam, makeGetter<Self, ExtrinsicData>(this, &Self::getSlamExtrinsicOutput));
  KRV_LOG(LOG_WARNING, kSource,
          "The modelTrackerMultiView tracker type is deprecated. Use the modelTracker type instead, which supports "
          "multi view input sources.\n");
}

ModelTrackerMultiView_v1::~ModelTrackerMultiView_v1() = default;

InitIssueList ModelTrackerMultiView_v1::load(const Json::Value& description) {
  const Json::Value params = Parameter::getOrThrow<Json::Value>(description, "parameters");
  ModelTrackerConfig defaults;
  defaults.maxInvalidFrames = 1;
  defaults.maxFramesFeaturePrediction = 0;
  auto [config, issues] = ModelTrackerConfig::parseModelTrackerConfig(params, defaults);
  // A missing or null key leaves the URI the general parse produced; any other value replaces it.
  if (params.isMember("precalculatedLineModelURI") && !params["precalculatedLineModelURI"].isNull())
    config.lineModelDataURI = Parameter::getStrictOrThrow<std::string>(params, "precalculatedLineModelURI");
  // This key is the inverse of `lineModelGeneration`, hence the two negations. With generation on
  // and the key absent, the default is false and generation stays on; setting the key to true
  // turns it off.
  const bool usePrecalculated =
      Parameter::getOrDefault<bool>(params, "usePrecalculatedLineModelForTracking", !config.lineModelGeneration);
  config.lineModelGeneration = !usePrecalculated;

  // The overrides above must be complete by now, because the anchor loads from this `config`.
  issues.append(anchor.load(config));

  using Self = ModelTrackerMultiView_v1;
  // Counted from the anchor's own configuration, so this must follow `anchor.load`.
  const std::size_t cameras = anchor.config.trackingCameras.size();
  addIndexedGetters("imageLineModel", makeIndexedGetter<Self, Image>(this, &Self::getLineModelImage), 0, cameras);
  addIndexedGetters("imageDebug", makeIndexedGetter<Self, Image>(this, &Self::getDebugImage), 0, cameras);
  addIndexedGetters("extrinsic", makeIndexedGetter<Self, ExtrinsicData>(this, &Self::getCameraExtrinsic), 0, cameras);
  addGetter(Pipeline::OutputKeys::mappedTexture, makeGetter<Self, Image>(this, &Self::getMappedTextureOutput));

  issues.add(InitIssue(20, "modelTrackerMultiView - multiModelTracker", ""));
  return issues;
}

bool ModelTrackerMultiView_v1::init() {
  // The graph starts: the render device is made now rather than in the
  // first frame.
  anchor.prepareRendering();
  return true;
}

bool ModelTrackerMultiView_v1::apply() {
  // The returned true says nothing about tracking success; that has to be read from the anchor's
  // state.
  anchor.apply(pipelineData);
  return true;
}

Json::Value ModelTrackerMultiView_v1::processJsonCommand(const JsonCommandDescription& command) {
  // JSON commands also receive the current SLAM pose, which the binary commands below do not.
  return processAnchorJsonCommand(*this, anchor, pipelineData.cameraFromWorld, command);
}

JsonAndBinaryData ModelTrackerMultiView_v1::processJsonAndBinaryCommand(
    const JsonAndBinaryDataCommandDescription& command) {
  return processAnchorJsonAndBinaryCommand(*this, anchor, command);
}

bool ModelTrackerMultiView_v1::getAttribute(const std::string& name, std::string* value) const {
  std::string text;
  // For an unknown name `*value` stays untouched. A null `value` is allowed and turns the call
  // into a mere test for the attribute.
  if (!anchor.getAttribute(name, text)) return false;
  if (value) *value = std::move(text);
  return true;
}

bool ModelTrackerMultiView_v1::setAttribute(const std::string& name, const std::string& value,
                                            InitIssueList& issues) {
  return anchor.setAttribute(name, value, issues);
}

std::shared_ptr<Image> ModelTrackerMultiView_v1::getImage() {
  if (pipelineData.cameras.empty()) return nullptr;
  return pipelineData.cameras[0].colorImage;
}

std::shared_ptr<ExtrinsicData> ModelTrackerMultiView_v1::getExtrinsicData() {
  return std::make_shared<ExtrinsicData>(anchor.getCameraExtrinsic());
}

std::shared_ptr<IntrinsicDataPerspective> ModelTrackerMultiView_v1::getIntrinsicData() {
  if (pipelineData.cameras.empty()) return nullptr;
  // Builds a new object on each call, so changes made by the receiver do not reach the camera
  // record.
  return std::make_shared<IntrinsicDataPerspective>(pipelineData.cameras[0].displayIntrinsic);
}

std::shared_ptr<ImageRGBA> ModelTrackerMultiView_v1::getMappedTexture() { return anchor.getMappedTexture(); }

void ModelTrackerMultiView_v1::resetHard() { anchor.resetHard(); }

void ModelTrackerMultiView_v1::resetSoft() { anchor.resetSoft(); }

Json::Value ModelTrackerMultiView_v1::getTrackingStateJsonInternal() { return anchor.getTrackingState(); }

void ModelTrackerMultiView_v1::setMultiViewFrame(std::shared_ptr<Pipeline::MultiViewFrame> frame) {
  PipelineData::setMultiViewFrame(pipelineData.cameras, frame, anchor.config.useColor);
}

void ModelTrackerMultiView_v1::setSlamExtrinsic(std::shared_ptr<ExtrinsicData> pose) {
  // Needs a non-null pose and a loaded configuration, since `metric` sets the conversion. The SLAM
  // output returns this converted pose, so it is in model units, not those of the input.
  pipelineData.cameraFromWorld = slamPoseInModelUnits(*pose, anchor.config.metric);
}

std::shared_ptr<ExtrinsicData> ModelTrackerMultiView_v1::getExtrinsicOutput() { return getExtrinsicData(); }

std::shared_ptr<ExtrinsicData> ModelTrackerMultiView_v1::getSlamExtrinsicOutput() {
  return std::make_shared<ExtrinsicData>(pipelineData.cameraFromWorld);
}

std::shared_ptr<Image> ModelTrackerMultiView_v1::getMappedTextureOutput() { return getMappedTexture(); }

std::shared_ptr<Image> ModelTrackerMultiView_v1::getLineModelImage(std::size_t camera) {
  // The helper takes pointers to the base image type, so the list is converted element by element;
  // the pixels stay shared. The debug images below need no such step.
  const std::vector<std::shared_ptr<Image>> images(anchor.result.lineModelImages.begin(),
                                                   anchor.result.lineModelImages.end());
  return ModelTrackerPipelineHelper::getLineModelImage(images, anchor.config.trackingCameras, int32_t(camera));
}

std::shared_ptr<Image> ModelTrackerMultiView_v1::getDebugImage(std::size_t camera) {
  return ModelTrackerPipelineHelper::getDebugImage(anchor.result.debugImages, anchor.config.trackingCameras,
                                                   int32_t(camera));
}

std::shared_ptr<ExtrinsicData> ModelTrackerMultiView_v1::getCameraExtrinsic(std::size_t camera) {
  // The ports are counted from the configured cameras, but the check uses the records present.
  // With three cameras configured and two records, port index 2 exists and throws here.
  if (camera >= pipelineData.cameras.size())
    throw InternalError("Cannot provide absolute Extrinsic for camera " + std::to_string(camera) +
                        ": Too few cameras used");
  // The order matters: the anchor's pose applies first, then the camera's own transform. The
  // product is a similarity, so it is reduced to a rigid pose for the output.
  return std::make_shared<ExtrinsicData>(
      (pipelineData.cameras[camera].cameraPose * anchor.result.pose).getEuclideanTransform());
}

}  // namespace KRV
