/*
 * Wraps the cube pose estimation as a pipeline node. The setters fill the input, apply turns it
 * into a pose, an optional debug image and a count, and the getters and the tracking state report
 * the last result. The display image and its intrinsics only pass through and have no influence on
 * the estimate. Until load has supplied a cube, apply succeeds but reports the cube as lost.
 */
#include "Trackers/KRVCubeTracker_v1.h"

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImageFunctions.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

CubeTracker_v1::CubeTracker_v1() : displayImage(std::make_shared<ImageRGBA>()) {
  pose.setValid(false);
  using Self = CubeTracker_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  addSetter(Keys::image, makeSetter<Self, Image>(this, &Self::setImageInput));
  addSetter(Keys::imageDisplay, makeSetter<Self, Image>(this, &Self::setImageDisplay));
  addSetter(Keys::intrinsic, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsic));
  addSetter(Keys::intrinsicDisplay, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsicDisplay));
  addGetter(Pipeline::OutputKeys::debugImage, makeGetter<Self, ImageRGBA>(this, &Self::getDebugImage));
}

CubeTracker_v1::~CubeTracker_v1() {
  cube.reset();
  displayImage.reset();
}


InitIssueList CubeTracker_v1::load(const Json::Value& configuration) {
  const Json::Value parameters = Parameter::getOrThrow<Json::Value>(configuration, "parameters");
  // Parsing goes into a local first, so an exception leaves the previous cube and configuration in
  // force.
  CubeTrackerConfig loaded = parseCubeTrackerConfig(parameters);
  // The pointer is copied before the record is moved, so the node and its configuration share one
  // cube.
  cube = loaded.cube;
  config = std::move(loaded);
  return InitIssueList();
}

bool CubeTracker_v1::init() { return true; }

bool CubeTracker_v1::apply() {
  // Results of an earlier step are cleared as well, so no old debug image or count goes with the
  // lost state.
  if (!cube) {
    pose.setValid(false);
    debugImage.reset();
    numberOfCorrespondences = 0;
    return true;
  }
  // The input persists between steps: without a new image, the last one is evaluated again.
  CubePoseResult result = estimateCubePose(*cube, input, config);
  pose = result.pose;
  debugImage = std::move(result.debugImage);
  numberOfCorrespondences = result.numberOfCorrespondences;
  return true;
}

bool CubeTracker_v1::getAttribute(const std::string&, std::string*) const { return false; }

bool CubeTracker_v1::setAttribute(const std::string& name, const std::string& value, InitIssueList&) {
  // Takes effect at the next apply, which passes the configuration anew; a later load replaces it.
  return config.setAttribute(name, value);
}

std::shared_ptr<Image> CubeTracker_v1::getImage() { return displayImage; }
// Builds a new object per call, so a pose handed out earlier is not changed by the next step,
// unlike the shared display image above.
std::shared_ptr<ExtrinsicData> CubeTracker_v1::getExtrinsicData() { return std::make_shared<ExtrinsicData>(pose); }
std::shared_ptr<IntrinsicDataPerspective> CubeTracker_v1::getIntrinsicData() {
  return std::make_shared<IntrinsicDataPerspective>(displayIntrinsic);
}

std::shared_ptr<ImageRGBA> CubeTracker_v1::getDebugImage() {
  return debugImage ? std::make_shared<ImageRGBA>(*debugImage) : nullptr;
}

// Copies into the node's own grey image instead of keeping the caller's pointer.
void CubeTracker_v1::setImageInput(std::shared_ptr<Image> image) { ImageFunctions::copyImage(*image, *input.image); }
void CubeTracker_v1::setImageDisplay(std::shared_ptr<Image> image) {
  ImageFunctions::copyImage(*image, *displayImage);
}
void CubeTracker_v1::setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  input.intrinsics = intrinsic->getIntrinsicData();
}
void CubeTracker_v1::setIntrinsicDisplay(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  displayIntrinsic = intrinsic->getIntrinsicData();
}

// With 24 correspondences and a valid pose, the one entry of "objects" reads name "Cube", state
// "tracked", numberOfCorrespondences 24.
Json::Value CubeTracker_v1::getTrackingStateJsonInternal() {
  Json::Value object(Json::objectValue);
  object["name"] = "Cube";
  object["state"] = pose.isValid() ? "tracked" : "lost";
  object["numberOfCorrespondences"] = Json::Int(numberOfCorrespondences);
  Json::Value state(Json::objectValue);
  state["objects"] = Json::Value(Json::arrayValue);
  state["objects"].append(object);
  return state;
}

}  // namespace KRV
