#include "Trackers/KRVMultiModelTracker_v1.h"

#include <utility>

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "DataBases/KRVImageFunctions.h"
#include "DataBases/KRVJsonUtils.h"
#include "ImageProcessing/KRVImageDrawUtils.h"
#include "ModelTracker/KRVAnchorSpecificURI.h"
#include "ModelTracker/KRVModelTrackerPipelineHelper.h"
#include "ModelTracker/KRVModelTracker_v1.h"
#include "Pipelines/KRVMultiViewFrame.h"
#include "Trackers/KRVMultiModelTrackerParameters.h"

namespace KRV {

namespace {
const std::string kWorldFromPrefix = "WorldFrom";
const std::string kWorldFromSuffix = "Transform";
const std::string kImageDisplay = "imageDisplay";
const std::string kImageLineModel = "imageLineModel";
const std::string kDebugImage = "DebugImage";
const std::string kMappedTexture = "mappedTexture";
}  // namespace

MultiModelTracker_v1::MultiModelTracker_v1()
    : threadPool_(std::make_unique<Threading::ThreadPool>(Threading::hardwareThreadCount())),
      modelCache_(std::make_shared<ModelCache>()) {
  // Until a SLAM pose or a multi-view frame arrives, the one camera is the
  // world's reference camera.
  pipelineData_ = PipelineData::forReferenceCamera();
  addSetter("multiViewFrame", makeSetter(this, &MultiModelTracker_v1::setMultiViewFrame));
  addSetter("image", makeSetter(this, &MultiModelTracker_v1::setImage));
  addSetter("imageDisplay", makeSetter(this, &MultiModelTracker_v1::setImageDisplay));
  addSetter("intrinsic", makeSetter(this, &MultiModelTracker_v1::setIntrinsic));
  addSetter("extrinsicSlam", makeSetter(this, &MultiModelTracker_v1::setExtrinsicSlam));
  addSetter("intrinsicDisplay", makeSetter(this, &MultiModelTracker_v1::setIntrinsicDisplay));

  addGetter(kImageDisplay, makeGetter(this, &MultiModelTracker_v1::getImage));
  addGetter("worldFromCameraTransform", makeGetter(this, &MultiModelTracker_v1::getWorldFromCameraTransform));
  addGetter(kDebugImage, makeGetter(this, &MultiModelTracker_v1::getRootDebugImage));
  addGetter("extrinsicSlam", makeGetter(this, &MultiModelTracker_v1::getExtrinsicData));
}

// No pool task outlives apply, so the members may go in any order; each
// anchor's pipeline waits for its own background step.
MultiModelTracker_v1::~MultiModelTracker_v1() = default;

InitIssueList MultiModelTracker_v1::load(const Json::Value& configuration) {
  const Json::Value parameters = Parameter::getOrThrow<Json::Value>(configuration, "parameters");
  metricFactor_ = JsonUtils::getMetric(parameters, 1.0f);

  InitIssueList issues;
  const Json::Value general = MultiModelTrackerParameters::generalSection(parameters, issues);
  auto [config, parserIssues] = ModelTrackerConfig::parseModelTrackerConfig(general, ModelTrackerConfig());
  generalConfig_ = std::move(config);
  issues.append(parserIssues);

  if (!parameters.isMember("anchors") || parameters["anchors"].isNull()) return issues;
  for (const Json::Value& description : Parameter::getArrayOrThrow<Json::Value>(parameters, "anchors")) {
    auto [anchor, anchorIssues] = parseAnchor(description);
    issues.append(anchorIssues);
    forest_.appendRoot(*anchor);
  }
  return issues;
}

bool MultiModelTracker_v1::init() {
  // The graph starts: the render device is made now rather than in the
  // first frame. The anchors share the process's one device, so the first
  // anchor with models to render sets it up and the others find it made.
  for (const auto& [name, anchor] : forest_.anchors()) anchor->prepareRendering();
  return true;
}

bool MultiModelTracker_v1::apply() {
  std::vector<AnchorRun<Anchor, EuclideanTransform>> roots;
  for (Anchor* root : forest_.roots()) {
    if (root->enabled) roots.push_back({root, std::nullopt});
  }
  runAnchorTree<Anchor, EuclideanTransform>(
      *threadPool_, roots,
      [this](Anchor& anchor, const std::optional<EuclideanTransform>& prior) { return applyAnchor(anchor, prior); });
  return true;
}

std::vector<AnchorRun<Anchor, EuclideanTransform>> MultiModelTracker_v1::applyAnchor(
    Anchor& anchor, const std::optional<EuclideanTransform>& prior) {
  anchor.apply(pipelineData_, prior);
  if (anchor.children.empty()) return {};
  const ExtrinsicData pose = anchor.getCameraExtrinsic();
  return followingRuns<Anchor, EuclideanTransform>(anchor, pose.isValid(), pose.getTransform(),
                                                   [](Anchor& descendant) { descendant.resetHard(); });
}

// ---- ports ----

void MultiModelTracker_v1::setMultiViewFrame(std::shared_ptr<Pipeline::MultiViewFrame> frame) {
  const std::size_t oldCount = pipelineData_.cameras.size();
  const std::size_t newCount = frame->views.size();
  const bool countChanged = oldCount != newCount;
  if (countChanged) {
    removeIndexedGetters(kImageLineModel, 0, oldCount);
    for (const auto& [name, anchor] : forest_.anchors()) {
      removeIndexedGetters(kImageLineModel + name, 0, oldCount);
      removeIndexedGetters(kDebugImage + name, 0, oldCount);
    }
  }
  PipelineData::setMultiViewFrame(pipelineData_.cameras, frame, generalConfig_.useColor);
  if (countChanged) {
    addIndexedGetters(
        kImageLineModel, [this](std::size_t view) -> std::shared_ptr<DataBase> { return getCombinedLineModelImage(view); },
        0, newCount);
    addIndexedGetters(
        kImageDisplay, [this](std::size_t view) -> std::shared_ptr<DataBase> { return getDisplayImage(view); }, 0,
        newCount);
    for (const auto& [name, anchor] : forest_.anchors()) addMultiViewGetters(name);
  }
}

void MultiModelTracker_v1::setImage(std::shared_ptr<Image> image) {
  ModelTrackerPipelineHelper::setImage(image, pipelineData_.cameras, generalConfig_.useColor);
}

void MultiModelTracker_v1::setImageDisplay(std::shared_ptr<Image> image) {
  PipelineData::CameraInput& camera = pipelineData_.cameras.at(0);
  ImageFunctions::copyImage(*image, *camera.displayImage);
}

void MultiModelTracker_v1::setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  pipelineData_.cameras.at(0).intrinsic = intrinsic->getIntrinsicData();
}

void MultiModelTracker_v1::setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  pipelineData_.cameras.at(0).displayIntrinsic = intrinsic->getIntrinsicData();
}

void MultiModelTracker_v1::setExtrinsicSlam(std::shared_ptr<ExtrinsicData> extrinsic) {
  pipelineData_.cameraFromWorld = slamPoseInModelUnits(*extrinsic, metricFactor_);
}

std::shared_ptr<ExtrinsicData> MultiModelTracker_v1::getExtrinsicData() {
  return std::make_shared<ExtrinsicData>(pipelineData_.cameraFromWorld);
}

std::shared_ptr<ExtrinsicData> MultiModelTracker_v1::getWorldFromCameraTransform() {
  return std::make_shared<ExtrinsicData>(pipelineData_.cameraFromWorld.inverse());
}

std::shared_ptr<IntrinsicDataPerspective> MultiModelTracker_v1::getIntrinsicData() {
  return std::make_shared<IntrinsicDataPerspective>(pipelineData_.cameras.at(0).intrinsic);
}

std::shared_ptr<Image> MultiModelTracker_v1::getRootDebugImage() {
  for (Anchor* root : forest_.roots()) {
    std::shared_ptr<Image> image =
        ModelTrackerPipelineHelper::getDebugImage(root->result.debugImages, root->config.trackingCameras, 0);
    if (image) return image;
  }
  return nullptr;
}

namespace {
std::shared_ptr<Image> anchorLineModelImage(const Anchor& anchor, std::size_t view) {
  const std::vector<std::shared_ptr<Image>> images(anchor.result.lineModelImages.begin(),
                                                   anchor.result.lineModelImages.end());
  return ModelTrackerPipelineHelper::getLineModelImage(images, anchor.config.trackingCameras,
                                                       static_cast<int32_t>(view));
}
}  // namespace

std::shared_ptr<Image> MultiModelTracker_v1::getCombinedLineModelImage(std::size_t view) {
  std::vector<std::shared_ptr<Image>> images;
  for (const auto& [name, anchor] : forest_.anchors()) {
    std::shared_ptr<Image> image = anchorLineModelImage(*anchor, view);
    if (image && image->getWidth() > 0 && image->getHeight() > 0) images.push_back(std::move(image));
  }
  return ImageDrawUtils::combineImageList(images);
}

std::shared_ptr<ImageRGBA> MultiModelTracker_v1::getDisplayImage(std::size_t view) {
  std::shared_ptr<ImageRGBA> cameraImage = ModelTrackerPipelineHelper::getCameraDisplayImage(pipelineData_.cameras, view);
  if (!cameraImage) return nullptr;
  return ModelTrackerPipelineHelper::makeOutputImage(cameraImage, getCombinedLineModelImage(view));
}

std::shared_ptr<Image> MultiModelTracker_v1::getImage() { return getDisplayImage(0); }

void MultiModelTracker_v1::addGetters(const std::string& anchorName) {
  addGetter(kWorldFromPrefix + anchorName + kWorldFromSuffix, [this, anchorName]() -> std::shared_ptr<DataBase> {
    const Anchor* anchor = findAnchor(anchorName);
    if (!anchor) return nullptr;
    return std::make_shared<SimilarityTransformDatabaseWrapper>(
        anchor->getWorldFromAnchorTransform(pipelineData_.cameraFromWorld));
  });
  addGetter(kMappedTexture + anchorName, [this, anchorName]() -> std::shared_ptr<DataBase> {
    const Anchor* anchor = findAnchor(anchorName);
    return anchor ? anchor->getMappedTexture() : nullptr;
  });
}

void MultiModelTracker_v1::addMultiViewGetters(const std::string& anchorName) {
  const std::size_t views = pipelineData_.cameras.size();
  addIndexedGetters(
      kImageLineModel + anchorName,
      [this, anchorName](std::size_t view) -> std::shared_ptr<DataBase> {
        const Anchor* anchor = findAnchor(anchorName);
        return anchor ? anchorLineModelImage(*anchor, view) : nullptr;
      },
      0, views);
  addIndexedGetters(
      kDebugImage + anchorName,
      [this, anchorName](std::size_t view) -> std::shared_ptr<DataBase> {
        const Anchor* anchor = findAnchor(anchorName);
        if (!anchor) return nullptr;
        return ModelTrackerPipelineHelper::getDebugImage(anchor->result.debugImages, anchor->config.trackingCameras,
                                                         static_cast<int32_t>(view));
      },
      0, views);
}

void MultiModelTracker_v1::removeAnchorOutputs(const std::string& anchorName, bool withMappedTexture) {
  const std::size_t views = pipelineData_.cameras.size();
  removeGetter(kWorldFromPrefix + anchorName + kWorldFromSuffix);
  if (withMappedTexture) removeGetter(kMappedTexture + anchorName);
  removeIndexedGetters(kImageLineModel + anchorName, 0, views);
  removeIndexedGetters(kDebugImage + anchorName, 0, views);
}

Anchor* MultiModelTracker_v1::findAnchor(const std::string& name) const {
  auto it = forest_.anchors().find(name);
  return it == forest_.anchors().end() ? nullptr : it->second.get();
}

// ---- state, init data, orientation ----

Json::Value MultiModelTracker_v1::getTrackingStateJsonInternal() {
  std::vector<std::pair<std::string, Json::Value>> states;
  for (const auto& [name, anchor] : forest_.anchors()) states.emplace_back(name, anchor->getTrackingState());
  return MultiModelTrackerParameters::mergeTrackingStates(states);
}

bool MultiModelTracker_v1::readInitData(const std::string& uri) {
  for (const auto& [name, anchor] : forest_.anchors()) anchor->readInitData(anchorSpecificURI(uri, name));
  return true;
}

bool MultiModelTracker_v1::writeInitData(const std::string& uri) {
  for (const auto& [name, anchor] : forest_.anchors()) anchor->writeInitData(anchorSpecificURI(uri, name));
  return true;
}

bool MultiModelTracker_v1::resetInitData() {
  for (const auto& [name, anchor] : forest_.anchors()) anchor->resetInitData();
  return true;
}

void MultiModelTracker_v1::setDeviceOrientation(int orientation) {
  generalConfig_.setDeviceOrientation(orientation);
  for (const auto& [name, anchor] : forest_.anchors()) anchor->setDeviceOrientation(orientation);
}

}  // namespace KRV
