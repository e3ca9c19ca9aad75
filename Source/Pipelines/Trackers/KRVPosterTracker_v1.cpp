/*
 * Wraps a PosterTrackerPipeline as a tracker node. The port setters store the latest image,
 * intrinsics and SLAM pose; apply() passes them to the pipeline and stores the resulting pose,
 * quality, state and debug image, which the getters then hand out until the next frame. Besides
 * the camera-relative pose the node keeps the poster's pose in the world, derived from the SLAM
 * pose. The HoloLens variant reuses all of this, but forces extendible tracking and reports the
 * world pose as its extrinsic.
 */
#include "Trackers/KRVPosterTracker_v1.h"

#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVSimilarityTransformDatabaseWrapper.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "PosterTracker/KRVPosterTrackerPipeline.h"

namespace KRV {

namespace {
constexpr const char* kSource = "Source/Pipelines/Trackers/KRVPosterTracker_v1";
constexpr const char* kHoloLensSource = "Source/Pipelines/Trackers/KRVHoloLensPosterTracker_v1";

EuclideanTransform invalidIdentity() {
  EuclideanTransform pose;
  pose.setValid(false);
  return pose;
}
}  // namespace

// Both poses start as an invalid identity, so a getter called before the first tracked frame
// returns a pose marked invalid.
PosterTracker_v1::PosterTracker_v1() : worldFromTrackedObject(invalidIdentity()), pose(invalidIdentity()) {
  using Self = PosterTracker_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  addSetter(Keys::image, makeSetter<Self, Image>(this, &Self::setImageInput));
  addSetter(Keys::imageDisplay, makeSetter<Self, Image>(this, &Self::setImageDisplay));
  addSetter(Keys::intrinsic, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsic));
  addSetter(Keys::extrinsicSlam, makeSetter<Self, ExtrinsicData>(this, &Self::setExtrinsicSlam));
  addSetter(Keys::intrinsicDisplay, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsicDisplay));
  addGetter("extrinsic", makeGetter<Self, ExtrinsicData>(this, &Self::getExtrinsicOutput));
  addGetter("WorldFromTrackedObjectTransform",
            makeGetter<Self, SimilarityTransformDatabaseWrapper>(this, &Self::getWorldFromTrackedObjectTransform));
  addGetter(Pipeline::OutputKeys::worldFromCameraTransform,
            makeGetter<Self, ExtrinsicData>(this, &Self::getWorldFromCameraTransform));
  addGetter(Keys::image, makeGetter<Self, Image>(this, &Self::getImage));
  addGetter(Pipeline::OutputKeys::debugImage, makeGetter<Self, Image>(this, &Self::getDebugImage));
}

PosterTracker_v1::~PosterTracker_v1() {
  pipeline.reset();
  debugImageOutput.reset();
  image.reset();
  imageDisplay.reset();
}

InitIssueList PosterTracker_v1::load(const Json::Value& configuration) {
  const Json::Value parameters = Parameter::getOrThrow<Json::Value>(configuration, "parameters");
  PosterTrackerConfig config = parsePosterTrackerConfig(parameters);
  InitIssueList warnings = config.warnings;
  // The new pipeline is built completely before it replaces the old one. If parsing or
  // construction throws, the previous pipeline stays in use.
  auto next = std::make_unique<PosterTrackerPipeline>(config, warnings);
  pipeline = std::move(next);
  // With debugging on, the debug output is an empty image instead of null until the first apply()
  // replaces it.
  if (config.debugLevel != 0) debugImageOutput = std::make_shared<ImageRGB>();
  return warnings;
}

bool PosterTracker_v1::init() { return true; }

// Returns false without a pipeline or when the pipeline throws an ApplyException; other exceptions
// pass through. The members are assigned after the pipeline call has returned, so a frame that
// throws leaves the previous results in place.
bool PosterTracker_v1::apply() {
  if (!pipeline) return false;
  try {
    PosterFrameInput input;
    input.slamPose = slamPose;
    input.intrinsics = intrinsic.getIntrinsicData();
    input.image = image;
    const PosterFrameResult result = pipeline->apply(input);
    debugImageOutput = result.debugImage;
    pose = result.pose;
    quality = result.quality;
    trackingState = result.state;
    // slamPose leads from world to camera and pose from poster to camera, so inverse(slamPose) *
    // pose leads from poster to world. Without rotation, a SLAM translation of (0,0,2) and a pose
    // translation of (0,0,5) give (0,0,3). When the pose is invalid the last world pose is kept.
    if (pose.isValid()) worldFromTrackedObject = slamPose.inverse() * pose;
    return true;
  } catch (const ApplyException& e) {
    KRV_LOG(LOG_ERROR, kSource, "PosterTracker_v1::apply: %s\n", e.what());
    return false;
  }
}

Json::Value PosterTracker_v1::processJsonCommand(const JsonCommandDescription& command) {
  // The answer tells whether there was a pipeline to reset: false before load(), otherwise true.
  if (command.name == "resetHard") {
    if (!pipeline) return Json::Value(false);
    pipeline->resetHard();
    return Json::Value(true);
  }
  return PipelineInterface::processJsonCommand(command);
}

bool PosterTracker_v1::getAttribute(const std::string&, std::string*) const { return false; }

bool PosterTracker_v1::setAttribute(const std::string& name, const std::string& value, InitIssueList&) {
  // The level is passed straight to the running pipeline, so before load() the attribute is
  // refused.
  if (name != "debugLevel" || !pipeline) return false;
  pipeline->setDebugLevel(std::stoi(value));
  return true;
}

std::shared_ptr<Image> PosterTracker_v1::getImage() { return image; }
std::shared_ptr<ExtrinsicData> PosterTracker_v1::getExtrinsicData() { return std::make_shared<ExtrinsicData>(pose); }
// Goes through the virtual getExtrinsicData(), so in HoloLensPosterTracker_v1 the "extrinsic" port
// delivers the world pose without being registered again.
std::shared_ptr<ExtrinsicData> PosterTracker_v1::getExtrinsicOutput() { return getExtrinsicData(); }
std::shared_ptr<IntrinsicDataPerspective> PosterTracker_v1::getIntrinsicData() {
  return std::make_shared<IntrinsicDataPerspective>(intrinsic);
}

std::shared_ptr<SimilarityTransformDatabaseWrapper> PosterTracker_v1::getWorldFromTrackedObjectTransform() {
  // The poses here are rigid, so the similarity transform gets the scale 1.
  return std::make_shared<SimilarityTransformDatabaseWrapper>(SimilarityTransform(worldFromTrackedObject, 1.0));
}

std::shared_ptr<ExtrinsicData> PosterTracker_v1::getWorldFromCameraTransform() {
  // The stored SLAM pose is world to camera; this port needs the opposite direction.
  return std::make_shared<ExtrinsicData>(slamPose.inverse());
}

std::shared_ptr<Image> PosterTracker_v1::getDebugImage() { return debugImageOutput; }

void PosterTracker_v1::setImageInput(std::shared_ptr<Image> value) { image = std::move(value); }
void PosterTracker_v1::setImageDisplay(std::shared_ptr<Image> value) { imageDisplay = std::move(value); }
// Copies the value, unlike the image setters, which share the caller's object. The pointer must
// not be null.
void PosterTracker_v1::setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> value) { intrinsic = *value; }
void PosterTracker_v1::setExtrinsicSlam(std::shared_ptr<ExtrinsicData> value) { slamPose = value->getTransform(); }
void PosterTracker_v1::setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> value) {
  intrinsicDisplay = *value;
}

Json::Value PosterTracker_v1::getTrackingStateJsonInternal() {
  // The states 0 to 2 are valid; a larger one is stopped here before it is turned into text.
  if (trackingState > 2) throw InternalError("Unknown state " + std::to_string(trackingState));
  Json::Value object(Json::objectValue);
  object["name"] = "TrackedObject";
  object["state"] = trackingStateToString(int(trackingState));
  object["quality"] = quality;
  // The time stamp is that of the current input image, or 0 while none has been set.
  object["timeStamp"] = image ? image->getTimeStamp() : 0.0;
  Json::Value state(Json::objectValue);
  state["objects"] = Json::Value(Json::arrayValue);
  state["objects"].append(object);
  return state;
}

// Works on a copy, since the caller's configuration is const. An explicit false is logged and
// overridden; a missing key counts as true and gives no warning.
InitIssueList HoloLensPosterTracker_v1::load(const Json::Value& configuration) {
  Json::Value copy = configuration;
  Json::Value parameters = Parameter::getOrThrow<Json::Value>(copy, "parameters");
  if (!Parameter::getOrDefault<bool>(parameters, "extendibleTracking", true)) {
    KRV_LOG(LOG_WARNING, kHoloLensSource,
            "Setting 'extendibleTracking' to 'false' will be ignored on HoloLensPosterTracker\n");
  }
  parameters["extendibleTracking"] = true;
  // parameters is a separate value, so the change has to be written back before the base class
  // parses the copy.
  copy["parameters"] = parameters;
  return PosterTracker_v1::load(copy);
}

// Keeps returning the last world pose while the poster is not tracked, because apply() updates it
// on valid poses only.
std::shared_ptr<ExtrinsicData> HoloLensPosterTracker_v1::getExtrinsicData() {
  return std::make_shared<ExtrinsicData>(worldFromTrackedObject);
}

}  // namespace KRV
