/*
 * Runs one preprocessing object per camera of a rig whose size can change while the node lives.
 * The host's inputs go through indexed setters into the camera objects, apply() processes them
 * all, and the getters read the results back from the same objects. Both load() and the attribute
 * "cameras" end in reconfigureCameras(), which keeps the indexed ports and the camera list the
 * same length. The accessors that take an index go through camera(), which checks it.
 */
#include "Devices/KRVDeviceInjectMultiView_v1.h"

#include <json/reader.h>

#include "ApplicationFramework/KRVTrackingConfigFileImporter.h"
#include "Base/KRVException.h"
#include "Base/KRVStringUtils.h"
#include "DataBases/KRVJsonUtils.h"

namespace KRV {

namespace {

// Port names to take away when the rig shrinks. They must match the names added in
// reconfigureCameras(); a name missing here would leave ports behind whose index camera() rejects.
const char* const kIndexedInputs[] = {"injectImage", "intrinsic", "cameraFromWorldTransform"};
const char* const kIndexedOutputs[] = {"image", "intrinsic", "relativeExtrinsic"};

// An explicit JSON null counts as absent. The isObject() test comes first because jsoncpp's member
// lookup raises an error on arrays and plain values.
bool present(const Json::Value& params, const char* key) {
  return params.isObject() && params.isMember(key) && !params[key].isNull();
}

}  // namespace

// The pose object is created here, so getExtrinsicSlam() has one to return before the host sets a
// pose. Only the ports that don't depend on the number of cameras are added here.
DeviceInjectMultiView_v1::DeviceInjectMultiView_v1() : extrinsicSlam_(std::make_shared<ExtrinsicData>()) {
  using Self = DeviceInjectMultiView_v1;
  addSetter(Pipeline::AutoConnect::Keys::extrinsicSlam, makeSetter<Self, ExtrinsicData>(this, &Self::setExtrinsicSlam));
  addGetter(Pipeline::AutoConnect::Keys::extrinsicSlam, makeGetter<Self, ExtrinsicData>(this, &Self::getExtrinsicSlam));
  addGetter(Pipeline::AutoConnect::Keys::multiViewFrame,
            makeGetter<Self, Pipeline::MultiViewFrame>(this, &Self::getMultiViewFrame));
}

DeviceInjectMultiView_v1::~DeviceInjectMultiView_v1() = default;

InitIssueList DeviceInjectMultiView_v1::load(const Json::Value& parameters) {
  InitIssueList issues;
  common_ = DeviceConfig::parseCommonData(parameters, issues);
  const bool grey = present(parameters, "useGreyImage");
  // Because null counts as absent, useGreyImage set to null beside useColor set to true is no
  // conflict.
  if (grey && present(parameters, "useColor"))
    throw LoadingException(
        "Both the (deprecated) parameter useGreyImage and the parameter useColor are set. These parameters are "
        "mutually exclusive.");
  if (grey) {
    // Taken unchanged as useColor, as stored configurations expect.
    useColor_ = Parameter::getOrThrow<bool>(parameters, "useGreyImage");
    issues.add(InitIssue(20, "useGreyImage-useColor", ""));
  } else {
    useColor_ = Parameter::getOrDefault<bool>(parameters, "useColor", true);
  }
  std::vector<CameraCalibration> calibrations;
  bool first = true;
  for (const Json::Value& camera : DeviceConfig::readCameraObjects(parameters)) {
    const DeviceConfig::ImageSourceData data = DeviceConfig::parseImageSourceData(camera, issues);
    // The first camera decides on undistortion for the whole rig. The value is kept in a member
    // because cameras added later through the attribute "cameras" use it too.
    if (first) undistort_ = data.preprocessing.undistort;
    first = false;
    calibrations.push_back({data.preprocessing.calibration, data.preprocessing.extrinsic, data.preprocessing.source});
  }
  // Must come after common_, useColor_ and undistort_ are set, since new cameras are constructed
  // from them.
  reconfigureCameras(calibrations);
  return issues;
}

// Cameras present before and after keep their object and only get a new calibration; the rest are
// added or removed at the end. Going from 2 to 4 cameras recalibrates 0 and 1, then adds ports and
// objects for 2 and 3. Going from 4 to 1 recalibrates 0 and drops 1 to 3.
void DeviceInjectMultiView_v1::reconfigureCameras(const std::vector<CameraCalibration>& calibrations) {
  using Self = DeviceInjectMultiView_v1;
  const std::size_t m = calibrations.size();
  const std::size_t n = cameras_.size();
  for (std::size_t i = 0; i < std::min(m, n); ++i) cameras_[i].setCalibration(calibrations[i].intrinsic, calibrations[i].extrinsic);
  if (m < n) {
    // The ports go first, so that none is left pointing at a camera that the resize has destroyed.
    for (const char* name : kIndexedInputs) removeIndexedSetters(name, m, n);
    for (const char* name : kIndexedOutputs) removeIndexedGetters(name, m, n);
    cameras_.resize(m);
    return;
  }
  if (m == n) return;
  addIndexedSetters("injectImage", makeIndexedSetter<Self, Image>(this, &Self::setCameraImage), n, m);
  addIndexedSetters("intrinsic", makeIndexedSetter<Self, IntrinsicDataPerspective>(this, &Self::setCameraIntrinsic), n, m);
  addIndexedSetters("cameraFromWorldTransform",
                    makeIndexedSetter<Self, ExtrinsicData>(this, &Self::setCameraFromWorldTransform), n, m);
  addIndexedGetters("image", makeIndexedGetter<Self, Image>(this, &Self::getCameraImage), n, m);
  addIndexedGetters("intrinsic", makeIndexedGetter<Self, IntrinsicDataPerspective>(this, &Self::getCameraIntrinsic), n, m);
  addIndexedGetters("relativeExtrinsic",
                    makeIndexedGetter<Self, ExtrinsicData>(this, &Self::getCameraRelativeExtrinsic), n, m);
  // Growing the vector can move the existing cameras, so a reference obtained from camera() must
  // not be kept across this call.
  for (std::size_t i = n; i < m; ++i) {
    DeviceConfig::PreprocessingConfig config;
    config.undistort = undistort_;
    config.calibration = calibrations[i].intrinsic;
    config.extrinsic = calibrations[i].extrinsic;
    config.source = calibrations[i].source;
    cameras_.emplace_back(config, common_, useColor_);
  }
}

bool DeviceInjectMultiView_v1::apply() {
  // The time is read once, so that the pose and all views of a step carry the same stamp.
  const double timeStamp = currentTimeStamp();
  extrinsicSlam_->setTimeStamp(timeStamp);
  for (ImagePreprocessing& camera : cameras_) camera.process(timeStamp);
  return true;
}

bool DeviceInjectMultiView_v1::setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) {
  if (name != "cameras") return DevicePipelineInterface::setAttribute(name, value, issues);
  Json::Value cameras;
  std::string errors;
  if (!TrackingConfigFileImporter::parseConfigurationText(value, cameras, errors))
    throw std::runtime_error("The attribute 'cameras' is no JSON text: " + errors);
  if (!cameras.isArray()) throw ParameterArrayNotIterable("cameras", cameras);
  // The whole list is parsed before the rig is touched: if the third element lacks its
  // "calibration", the exception leaves the cameras and ports as they were. An empty array is
  // accepted and removes all cameras.
  std::vector<CameraCalibration> calibrations;
  for (const Json::Value& camera : cameras) {
    const DeviceCalibration calibration = TrackingConfigFileImporter::parseCalibration(
        Parameter::getOrThrow<Json::Value>(camera, "calibration"), issues);
    calibrations.push_back({calibration.intrinsics, calibration.pose, DeviceConfig::CalibrationSource::Configuration});
  }
  reconfigureCameras(calibrations);
  return true;
}

// The parameter what only names the accessed item in the error text. With 2 cameras, indices 0 and
// 1 pass and 2 throws.
ImagePreprocessing& DeviceInjectMultiView_v1::camera(std::size_t index, const char* what) {
  if (index >= cameras_.size())
    throw InternalError(std::string("Cannot access ") + what + " with index " + std::to_string(index) + ".Only " +
                        std::to_string(cameras_.size()) + " cameras are used.");
  return cameras_[index];
}

void DeviceInjectMultiView_v1::setCameraImage(std::size_t index, std::shared_ptr<Image> image) {
  camera(index, "image").setInputImage(image);
}
void DeviceInjectMultiView_v1::setCameraIntrinsic(std::size_t index, std::shared_ptr<IntrinsicDataPerspective> k) {
  camera(index, "intrinsic data").setIntrinsic(*k);
}
void DeviceInjectMultiView_v1::setCameraFromWorldTransform(std::size_t index, std::shared_ptr<ExtrinsicData> pose) {
  camera(index, "relative extrinsic").setExtrinsic(*pose);
}
std::shared_ptr<Image> DeviceInjectMultiView_v1::getCameraImage(std::size_t index) {
  return camera(index, "image").getImage();
}
std::shared_ptr<IntrinsicDataPerspective> DeviceInjectMultiView_v1::getCameraIntrinsic(std::size_t index) {
  return camera(index, "intrinsic data").getIntrinsic();
}
std::shared_ptr<ExtrinsicData> DeviceInjectMultiView_v1::getCameraRelativeExtrinsic(std::size_t index) {
  return camera(index, "relative extrinsic").getExtrinsic();
}

// Only the transform is taken over, not the time stamp of the given pose; apply() stamps the
// object. Pointers handed out earlier by getExtrinsicSlam() see the new values.
void DeviceInjectMultiView_v1::setExtrinsicSlam(std::shared_ptr<ExtrinsicData> pose) {
  // The node keeps its one object: the values are copied in.
  extrinsicSlam_->setTransform(pose->getTransform());
}

// Builds a new frame on each call, with the views in camera order. Without cameras it has no
// views, whereas getImage() throws in that case.
std::shared_ptr<Pipeline::MultiViewFrame> DeviceInjectMultiView_v1::getMultiViewFrame() {
  auto frame = std::make_shared<Pipeline::MultiViewFrame>();
  frame->views.reserve(cameras_.size());
  for (const ImagePreprocessing& camera : cameras_) frame->views.push_back(camera.getView());
  return frame;
}

std::shared_ptr<Image> DeviceInjectMultiView_v1::getImage() { return getCameraImage(0); }
std::shared_ptr<ExtrinsicData> DeviceInjectMultiView_v1::getExtrinsicData() { return nullptr; }
std::shared_ptr<IntrinsicDataPerspective> DeviceInjectMultiView_v1::getIntrinsicData() { return getCameraIntrinsic(0); }
Json::Value DeviceInjectMultiView_v1::getTrackingStateJsonInternal() { return Json::Value(); }

}  // namespace KRV
