/*
 * Connects the ports of a graph node to a single tracking anchor. Setters write images,
 * intrinsics, depth and the SLAM pose into pipelineData, apply hands that record to the anchor,
 * and getters build their outputs from the anchor's state or from the same record. The loaded
 * configuration already matters while inputs arrive: metric scales the SLAM translation and
 * useColor is passed along with the camera image, so load belongs before the first input. Commands
 * try the model tracker's dispatcher first and fall back to the generic node handling.
 */
#include "ModelTracker/KRVModelTracker_v1.h"

#include <utility>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "DataBases/KRVCalibratedImage.h"
#include "DataBases/KRVImageFunctions.h"
#include "DataBases/KRVImageZBuffer.h"
#include "DataBases/KRVJsonUtils.h"
#include "ModelTracker/KRVModelTrackerCommands.h"
#include "ModelTracker/KRVModelTrackerPipelineHelper.h"
#include "Pipelines/KRVJsonCommandDescription.h"

namespace KRV {

// Metres times 1000 give millimetres, and dividing by metric gives model units: 0.5 m with metric
// 10 becomes 0.5 * 100 = 50 units, with metric 1 it becomes 500. The whole transform is copied
// first, so the rotation stays as delivered and only the translation is replaced. metric is a
// divisor and must not be zero.
EuclideanTransform slamPoseInModelUnits(const ExtrinsicData& pose, float metric) {
  EuclideanTransform cameraFromWorld = pose.getTransform();
  cameraFromWorld.setTranslation(pose.getT() * (1000.0 / double(metric)));
  return cameraFromWorld;
}

// Only CommandNotSupported leads on to the generic handling below. Any other exception leaves this
// function, so a command that the dispatcher knows but fails to carry out is not tried a second
// time as a node command.
Json::Value processAnchorJsonCommand(PipelineInterface& node, Anchor& anchor, const EuclideanTransform& cameraFromWorld,
                                     const JsonCommandDescription& command) {
  try {
    return ModelTrackerHelper::processJsonCommand(anchor.config, anchor.getPipeline(), cameraFromWorld, command);
  } catch (const CommandNotSupported&) {
  }
  // The qualified name switches off virtual dispatch. A plain node.processJsonCommand(command)
  // would land in the node's override, which calls this function again, and the recursion would
  // not end.
  return node.PipelineInterface::processJsonCommand(command);
}

JsonAndBinaryData processAnchorJsonAndBinaryCommand(PipelineInterface& node, Anchor& anchor,
                                                    const JsonAndBinaryDataCommandDescription& command) {
  try {
    return ModelTrackerHelper::processJsonAndBinaryCommand(anchor.getPipeline(), anchor.config.metric,
                                                           anchor.config.useExternalEdgeShader, command);
  } catch (const CommandNotSupported&) {
  }
  // Qualified for the same reason as in the JSON variant: the virtual call would come straight
  // back here.
  return node.PipelineInterface::processJsonAndBinaryCommand(command);
}

ModelTracker_v1::ModelTracker_v1(std::shared_ptr<ModelCache> modelCache) : anchor(std::move(modelCache)) {
  // Must leave at least one camera record, because the port methods index cameras.at(0), which
  // throws on an empty container.
  pipelineData = PipelineData::forReferenceCamera();

  using Self = ModelTracker_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  addSetter(Keys::intrinsicDisplay, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsicDisplay));
  addSetter("initPose", makeSetter<Self, ExtrinsicData>(this, &Self::setInitPoseInput));
  addSetter(Keys::intrinsic, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsic));
  addSetter(Keys::image, makeSetter<Self, Image>(this, &Self::setImageInput));
  addSetter(Keys::imageDisplay, makeSetter<Self, Image>(this, &Self::setImageDisplay));
  // Two registrations lead to the same setter; if both ports are fed, the pose delivered last is
  // the one kept.
  addSetter("slamExtrinsic", makeSetter<Self, ExtrinsicData>(this, &Self::setSlamExtrinsic));
  addSetter(Keys::extrinsicSlam, makeSetter<Self, ExtrinsicData>(this, &Self::setSlamExtrinsic));
  addSetter(Keys::calibratedDepthImage, makeSetter<Self, CalibratedImage>(this, &Self::setCalibratedDepthImage));

  addGetter("extrinsic", makeGetter<Self, ExtrinsicData>(this, &Self::getExtrinsicOutput));
  addGetter(Pipeline::OutputKeys::worldFromCameraTransform,
            makeGetter<Self, ExtrinsicData>(this, &Self::getWorldFromCameraTransform));
  addGetter("WorldFromTrackedObjectTransform",
            makeGetter<Self, SimilarityTransformDatabaseWrapper>(this, &Self::getWorldFromTrackedObjectTransform));
  addGetter(Keys::image, makeGetter<Self, Image>(this, &Self::getImageOutput));
  addGetter(Pipeline::OutputKeys::imageLineModel, makeGetter<Self, Image>(this, &Self::getLineModelImage));
  addGetter(Pipeline::OutputKeys::debugImage, makeGetter<Self, Image>(this, &Self::getDebugImage));
  addGetter(Keys::intrinsic, makeGetter<Self, IntrinsicDataPerspective>(this, &Self::getIntrinsicOutput));
}

// Members go in reverse order: the camera input before the anchor.
ModelTracker_v1::~ModelTracker_v1() = default;

InitIssueList ModelTracker_v1::load(const Json::Value& description) {
  const Json::Value params = Parameter::getOrThrow<Json::Value>(description, "parameters");
  auto [config, issues] = ModelTrackerConfig::parseModelTrackerConfig(params, ModelTrackerConfig());
  // There is no early return on parse issues: the anchor is loaded with whatever configuration the
  // parser produced, and the caller judges the combined list.
  issues.append(load(config));
  return issues;
}

InitIssueList ModelTracker_v1::load(const ModelTrackerConfig& config) { return anchor.load(config); }

bool ModelTracker_v1::init() {
  // The graph starts: the render device is made now rather than in the
  // first frame.
  anchor.prepareRendering();
  return true;
}

bool ModelTracker_v1::apply() {
  anchor.apply(pipelineData);
  return true;
}

Json::Value ModelTracker_v1::processJsonCommand(const JsonCommandDescription& command) {
  return processAnchorJsonCommand(*this, anchor, pipelineData.cameraFromWorld, command);
}

JsonAndBinaryData ModelTracker_v1::processJsonAndBinaryCommand(const JsonAndBinaryDataCommandDescription& command) {
  return processAnchorJsonAndBinaryCommand(*this, anchor, command);
}

// value may be null, which turns the call into a mere test for the attribute's existence. For an
// unknown name *value stays untouched, since the anchor writes into a local string first.
bool ModelTracker_v1::getAttribute(const std::string& name, std::string* value) const {
  std::string text;
  if (!anchor.getAttribute(name, text)) return false;
  if (value) *value = std::move(text);
  return true;
}

bool ModelTracker_v1::setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) {
  return anchor.setAttribute(name, value, issues);
}

// The result true says no more than that the anchor's call came back without an exception; the
// same holds for writing and resetting.
bool ModelTracker_v1::readInitData(const std::string& uri) {
  anchor.readInitData(uri);
  return true;
}

bool ModelTracker_v1::writeInitData(const std::string& uri) {
  anchor.writeInitData(uri);
  return true;
}

bool ModelTracker_v1::resetInitData() {
  anchor.resetInitData();
  return true;
}

std::shared_ptr<Image> ModelTracker_v1::getImage() {
  const std::shared_ptr<ImageRGBA>& display = pipelineData.cameras.at(0).displayImage;
  if (!display) return getTrackingImage();
  // An empty placeholder stands for a line model not drawn yet: nothing to
  // draw over the display image, which is then handed out itself.
  std::shared_ptr<Image> lineModel = getLineModelImage();
  // Resetting the local pointer only drops this function's reference; the anchor's result keeps
  // its image. Width alone decides whether the image counts as empty.
  if (lineModel && lineModel->getWidth() == 0) lineModel.reset();
  return ModelTrackerPipelineHelper::makeOutputImage(display, lineModel);
}

std::shared_ptr<ExtrinsicData> ModelTracker_v1::getExtrinsicData() {
  return std::make_shared<ExtrinsicData>(anchor.getCameraExtrinsic());
}

std::shared_ptr<IntrinsicDataPerspective> ModelTracker_v1::getIntrinsicData() {
  return std::make_shared<IntrinsicDataPerspective>(pipelineData.cameras.at(0).displayIntrinsic);
}

void ModelTracker_v1::setDeviceOrientation(int orientation) { anchor.setDeviceOrientation(orientation); }

Json::Value ModelTracker_v1::getTrackingStateJsonInternal() { return anchor.getTrackingState(); }

std::shared_ptr<Image> ModelTracker_v1::getTrackingImage() {
  const PipelineData::CameraInput& camera = pipelineData.cameras.at(0);
  if (anchor.config.useColor) return camera.colorImage;
  return camera.greyImage;
}

// While the SLAM pose is still the identity, world and camera frame coincide, so without
// world-scale estimation the result equals the anchor's pose.
std::shared_ptr<SimilarityTransformDatabaseWrapper> ModelTracker_v1::getWorldFromTrackedObjectTransform() {
  return std::make_shared<SimilarityTransformDatabaseWrapper>(
      anchor.getWorldFromAnchorTransform(pipelineData.cameraFromWorld));
}

void ModelTracker_v1::resetHard() { anchor.resetHard(); }

void ModelTracker_v1::resetSoft() { anchor.resetSoft(); }

void ModelTracker_v1::setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  pipelineData.cameras.at(0).displayIntrinsic = intrinsic->getIntrinsicData();
}

void ModelTracker_v1::setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  pipelineData.cameras.at(0).intrinsic = intrinsic->getIntrinsicData();
}

// An invalid pose is dropped silently and the anchor keeps the init pose it had. Unlike the SLAM
// pose, the translation is passed on without unit conversion.
void ModelTracker_v1::setInitPoseInput(std::shared_ptr<ExtrinsicData> pose) {
  if (pose->isValid()) anchor.setInitPose(*pose);
}

void ModelTracker_v1::setImageInput(std::shared_ptr<Image> image) {
  ModelTrackerPipelineHelper::setImage(image, pipelineData.cameras, anchor.config.useColor);
}

void ModelTracker_v1::setImageDisplay(std::shared_ptr<Image> image) {
  // Converted into the record's own image object, which outputs may share.
  std::shared_ptr<ImageRGBA>& display = pipelineData.cameras.at(0).displayImage;
  // Until the first display image creates this object, a null pointer here makes getImage fall
  // back to the tracking image.
  if (!display) display = std::make_shared<ImageRGBA>();
  ImageFunctions::copyImage(*image, *display);
}

// Scaling happens on arrival with the metric of that moment; a pose already stored is not rescaled
// when the configuration changes later.
void ModelTracker_v1::setSlamExtrinsic(std::shared_ptr<ExtrinsicData> pose) {
  pipelineData.cameraFromWorld = slamPoseInModelUnits(*pose, anchor.config.metric);
}

void ModelTracker_v1::setCalibratedDepthImage(std::shared_ptr<CalibratedImage> depth) {
  auto zbuffer = std::dynamic_pointer_cast<ImageZBuffer>(depth->getImage());
  // The cast yields null for an image of another type. The input is then ignored as a whole, so
  // depth image, intrinsics and transform keep belonging together.
  if (!zbuffer) return;
  PipelineData::CameraInput& camera = pipelineData.cameras.at(0);
  camera.depthImage = *zbuffer;
  camera.depthIntrinsic = depth->getIntrinsic();
  camera.depthImageFromDevice = depth->getImageFromDeviceTransform().getTransform();
}

// Goes through the virtual accessor, so a derived class that overrides it changes this port's
// output too.
std::shared_ptr<ExtrinsicData> ModelTracker_v1::getExtrinsicOutput() { return getExtrinsicData(); }

// Inverts the stored camera-from-world pose; the translation stays in model units. Without
// rotation, a stored (0, 0, 50) comes out as (0, 0, -50).
std::shared_ptr<ExtrinsicData> ModelTracker_v1::getWorldFromCameraTransform() {
  return std::make_shared<ExtrinsicData>(pipelineData.cameraFromWorld.inverse());
}

std::shared_ptr<Image> ModelTracker_v1::getImageOutput() { return getImage(); }

std::shared_ptr<Image> ModelTracker_v1::getLineModelImage() {
  // Converts the pointers one by one to shared_ptr<Image>, the element type handed to the helper;
  // the pixels are not copied.
  const std::vector<std::shared_ptr<Image>> images(anchor.result.lineModelImages.begin(),
                                                   anchor.result.lineModelImages.end());
  return ModelTrackerPipelineHelper::getLineModelImage(images, anchor.config.trackingCameras, 0);
}

std::shared_ptr<Image> ModelTracker_v1::getDebugImage() {
  return ModelTrackerPipelineHelper::getDebugImage(anchor.result.debugImages, anchor.config.trackingCameras, 0);
}

std::shared_ptr<IntrinsicDataPerspective> ModelTracker_v1::getIntrinsicOutput() { return getIntrinsicData(); }

}  // namespace KRV
