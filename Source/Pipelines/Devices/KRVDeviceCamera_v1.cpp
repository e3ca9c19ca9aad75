/*
 * Implements a camera device whose processing chain is described by a template. load() parses the
 * JSON parameters, turns them into template data, expands the template into an action scope and
 * initialises it. From then on apply() runs the scope, and the getters look up named objects in
 * the scope's data set each time they are called. The image getters also depend on the colour
 * setting remembered by load().
 */
#include "Devices/KRVDeviceCamera_v1.h"

#include <stdexcept>

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ApplicationFramework/KRVCaptureDevices.h"
#include "Base/KRVException.h"
#include "Base/KRVLog.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVCalibratedImage.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "DataBases/KRVJsonUtils.h"
#include "Devices/KRVDeviceDataMapHelper.h"
#include "Pipelines/KRVDeviceIntrinsics.h"

namespace KRV {

namespace {

constexpr const char* kLogSource = "Source/Pipelines/Devices/KRVDeviceCamera_v1";

// Gives null while no data set exists, so the getters can be called before load(). Callers treat
// null as "not available" and move on to their fallback.
template <typename T>
std::shared_ptr<T> lookup(const ActionScope& scope, const char* key) {
  return scope.dataSet ? scope.dataSet->get<T>(key) : nullptr;
}

// An entry in `more` replaces one of the same name in `data`, so the later of two merges wins.
void mergeInto(cpptempl::data_map& data, const cpptempl::data_map& more) {
  for (const auto& [key, value] : more) data[key] = value;
}

}  // namespace

// Makes the outputs available by key before anything is loaded. The getters are bound to this
// object and must not be used after its destruction.
DeviceCamera_v1::DeviceCamera_v1() {
  addGetter(Pipeline::AutoConnect::Keys::image, makeGetter<DeviceCamera_v1, Image>(this, &DeviceCamera_v1::getImage));
  addGetter(Pipeline::AutoConnect::Keys::intrinsic,
            makeGetter<DeviceCamera_v1, IntrinsicDataPerspective>(this, &DeviceCamera_v1::getIntrinsicData));
  addGetter(Pipeline::AutoConnect::Keys::imageDisplay,
            makeGetter<DeviceCamera_v1, Image>(this, &DeviceCamera_v1::getImageDisplay));
  addGetter(Pipeline::AutoConnect::Keys::intrinsicDisplay,
            makeGetter<DeviceCamera_v1, IntrinsicDataPerspective>(this, &DeviceCamera_v1::getIntrinsicDataDisplay));
  addGetter(Pipeline::AutoConnect::Keys::extrinsicSlam,
            makeGetter<DeviceCamera_v1, ExtrinsicData>(this, &DeviceCamera_v1::getExtrinsicSLAM));
  addGetter(Pipeline::AutoConnect::Keys::calibratedDepthImage,
            makeGetter<DeviceCamera_v1, CalibratedImage>(this, &DeviceCamera_v1::getCalibratedDepthImage));
  addGetter("depthConfidenceMap",
            makeGetter<DeviceCamera_v1, ImageGREY>(this, &DeviceCamera_v1::getDepthConfidenceMap));
}

// The action is released first, so this object no longer holds a reference into the scope when the
// scope itself is torn down.
DeviceCamera_v1::~DeviceCamera_v1() {
  videoSourceAction_.reset();
  scope_.reset();
}

// Wraps the real work to turn an error in the 'depthData' section into a LoadingException that
// names the section.
InitIssueList DeviceCamera_v1::load(const Json::Value& parameters) {
  try {
    return loadConfigured(parameters);
  } catch (const DepthDataConfiguration::Exception& e) {
    throw LoadingException(std::string("An exception occurred while parsing the 'depthData' configuration: ") +
                           e.what());
  }
}

// Takes the configuration by reference because it adapts the depth settings to what the device
// supports. Entries assigned directly after a merge replace merged ones of the same name.
cpptempl::data_map DeviceCamera_v1::makeTemplateData(Config& config) {
  cpptempl::data_map data = DeviceConfig::toDataMap(config.common);
  mergeInto(data, DeviceConfig::toDataMap(config.camera));
  mergeInto(data, SLAMConfiguration::toTemplateData(config.slam));
  data["SYSTEM_NAME"] = getPlatformName();
  data["SKIP_CAMERA_AUTHORIZATION"] = std::string(config.skipCameraAuthorization ? "1" : "0");
  DepthDataConfiguration& depth = config.depthData;
  if (depth.enabled) {
    // Missing support for smoothing is not an error: the request is reduced to plain depth data,
    // even if depth is not optional.
    if (depth.smooth && !backCameraSupportsSmoothedDepthData()) {
      KRV_LOG(LOG_DEBUG, kLogSource,
              "DeviceCamera: Smooth depth data generation is enabled, but is not supported by the current system. "
              "Trying to use non-smooth depth data instead.\n");
      depth.smooth = false;
    }
    if (!backCameraSupportsDepthData()) {
      // Without any depth support the 'optional' flag decides: a required depth image stops
      // loading with an issue, an optional one is switched off and loading goes on.
      if (!depth.optional)
        throw IssueException(200,
                             "'depthData' was defined as non-optional, but the acquisition of depth data is not "
                             "supported by the current system",
                             "DepthData");
      KRV_LOG(LOG_DEBUG, kLogSource,
              "DeviceCamera: Depth data acquisition is enabled, but is not supported by the current system. No depth "
              "data will get generated.\n");
      depth.enabled = false;
    }
  }
  // Has to follow the checks above, so that the template sees the adjusted flags and not the
  // requested ones.
  mergeInto(data, DepthDataConfiguration::toTemplateData(depth));
  data["CAMERA_AUTOFOCUS"] = std::string("1");
  data["USE_RGBA_IMAGE"] = std::string(config.useColor ? "1" : "0");
  return data;
}

// The order matters: parameters are parsed first, then the template is expanded, and only then can
// the scope be searched and initialised. Problems gathered while parsing are returned as issues; a
// missing mandatory object throws. Members set before such an exception keep their new values.
InitIssueList DeviceCamera_v1::loadConfigured(const Json::Value& parameters) {
  Config config;
  InitIssueList issues;
  config.common = DeviceConfig::parseCommonData(parameters, issues);
  config.camera = DeviceConfig::loadCameraImageSourceData(parameters, issues);
  // Replaces whatever extrinsic the camera parameters produced, so preprocessing starts from the
  // identity.
  config.camera.preprocessing.extrinsic = ExtrinsicData::identity();
  auto [slam, slamIssues] = SLAMConfiguration::parse(parameters, config.slam);
  config.slam = slam;
  issues.append(slamIssues);
  config.depthData = DepthDataConfiguration::parse(parameters);
  config.skipCameraAuthorization =
      Parameter::getOrDefault<bool>(parameters, "skipCameraAuthorization", config.skipCameraAuthorization);
  config.enableTorch = Parameter::getOrDefault<bool>(parameters, "enableTorch", config.enableTorch);
  config.useExternalSLAMMap = Parameter::getOrDefault<bool>(parameters, "useExternalSLAMMap", config.useExternalSLAMMap);
  config.useColor = Parameter::getOrDefault<bool>(parameters, "useColor", config.useColor);
  config.fieldOfView = Parameter::getOrDefault<std::string>(parameters, "fieldOfView", config.fieldOfView);
  config.initDataURI = Parameter::getOrDefault<std::string>(parameters, "initDataURI", config.initDataURI);
  // Must be set before the getImage() check below, which uses it to choose between grey and
  // colour.
  useColor_ = config.useColor;
  useExternalSLAMMap_ = config.useExternalSLAMMap;

  Pipeline::DeviceInfo info;
  info.deviceID = config.camera.chosenCamera.deviceID;
  info.cameraName = config.camera.chosenCamera.cameraName;
  setDeviceInfo(info);

  const std::string uri = getTemplateURI();
  // This call may also change config.depthData, as the configuration is passed by reference.
  const cpptempl::data_map data = makeTemplateData(config);
  scope_ = AbstractApplication::the()->parseKwtAndLoad(uri, data);
  // The calibration is stored before scope_.init() runs, so it is already in the data set when the
  // scope is initialised.
  if (scope_.dataSet) storeIntrinsicData(*scope_.dataSet, config.camera.preprocessing.calibration);
  // Kept for suspend() and resume(), which switch this action off and on. A scope without an
  // action pipe is treated like one without the action.
  videoSourceAction_ = scope_.actionPipe ? scope_.actionPipe->find("VideoSourceAction") : nullptr;
  if (!videoSourceAction_) throw InternalError("Could not find mandatory Action or DataBase object");
  if (!scope_.init()) throw LoadingException("couldn't init the actionscope.");
  // Checked after init(): a device that cannot deliver an image and its intrinsics counts as
  // failed. With colour off, a colour image is enough, because getImage() falls back to it.
  if (!getImage() || !getIntrinsicData()) throw InternalError("Could not find mandatory Action or DataBase object");
  if (!config.initDataURI.empty()) {
    try {
      readInitData(config.initDataURI);
    } catch (const std::runtime_error& e) {
      KRV_LOG(LOG_WARNING, kLogSource, "DeviceCamera_v1::load: %s\n", e.what());
    }
  }
  return issues;
}

// Runs one pass of the scope and hands its result to the caller.
bool DeviceCamera_v1::apply() { return scope_.apply(); }

// Disables just the video source; the scope stays loaded, so resume() needs no new load(). Before
// a successful load() there may be no action, and the call does nothing.
void DeviceCamera_v1::suspend() {
  if (videoSourceAction_) videoSourceAction_->setEnabled(false);
}

void DeviceCamera_v1::resume() {
  if (videoSourceAction_) videoSourceAction_->setEnabled(true);
}

// Answers the names handled here directly and leaves other names to the base class. `value` must
// point to a string, since it is written without a check.
bool DeviceCamera_v1::getAttribute(const std::string& name, std::string* value) const {
  if (name == "enableTorch") {
    *value = torch_ ? "1" : "0";
    return true;
  }
  // Fixed answer, independent of the loaded scope.
  if (name == "worldMappingStatus") {
    *value = "N/A";
    return true;
  }
  if (name == "externalSLAMPlaneDetect") {
    *value = "0";
    return true;
  }
  if (name == "swapColorChannelsAndroid") {
    *value = "false";
    return true;
  }
  return DevicePipelineInterface::getAttribute(name, value);
}

// Returning true means the name was accepted, not that anything changed. Names not handled here go
// to the base class.
bool DeviceCamera_v1::setAttribute(const std::string& name, const std::string& value, InitIssueList& issues) {
  if (name == "enableTorch") return true;
  // std::stoi reports bad input by throwing std::invalid_argument or std::out_of_range, so the
  // caller gets an exception here and not an entry in `issues`.
  if (name == "externalSLAMPlaneDetect") {
    (void)std::stoi(value);  // a value that is no decimal integer fails here; it has no effect otherwise
    return true;
  }
  if (name == "swapColorChannelsAndroid") {
    // An invalid value is logged but not reported through `issues` or the return value.
    if (value != "true" && value != "false")
      KRV_LOG(LOG_WARNING, kLogSource,
              "DeviceCamera_v1::setAttribute received invalid value '%s' for attribute 'swapColorChannelsAndroid'. "
              "Accepted values are 'true' and 'false'",
              value.c_str());
    return true;
  }
  return DevicePipelineInterface::setAttribute(name, value, issues);
}

// No external SLAM map exists on this platform, so nothing is read, written
// or reset; reporting the flag as success would tell the host that work was
// done which never happened.
bool DeviceCamera_v1::readInitData(const std::string&) { return false; }
bool DeviceCamera_v1::writeInitData(const std::string&) { return false; }
bool DeviceCamera_v1::resetInitData() { return false; }

// With colour off the grey image is preferred, and the colour image is the fallback. With colour
// on, the grey image is not considered. Null means that neither was found.
std::shared_ptr<Image> DeviceCamera_v1::getImage() {
  if (!useColor_) {
    if (auto grey = lookup<ImageGREY>(scope_, "CurrentImageGREY")) return grey;
  }
  return lookup<ImageRGBA>(scope_, "CurrentImageRGBA");
}

// Prefers images made for display and falls back to the tracking image. With colour off the order
// is grey display, colour display, grey, colour.
std::shared_ptr<Image> DeviceCamera_v1::getImageDisplay() {
  if (!useColor_) {
    if (auto grey = lookup<ImageGREY>(scope_, "CurrentImageGREYDisplay")) return grey;
  }
  if (auto display = lookup<ImageRGBA>(scope_, "CurrentImageRGBADisplay")) return display;
  return getImage();
}

std::shared_ptr<IntrinsicDataPerspective> DeviceCamera_v1::getIntrinsicData() {
  return lookup<IntrinsicDataPerspective>(scope_, "IntrinsicData");
}

// Falls back to the tracking intrinsics, in step with getImageDisplay().
std::shared_ptr<IntrinsicDataPerspective> DeviceCamera_v1::getIntrinsicDataDisplay() {
  if (auto display = lookup<IntrinsicDataPerspective>(scope_, "IntrinsicDataDisplay")) return display;
  return getIntrinsicData();
}

// Does not return null: without a SLAM pose the caller gets a new identity object, which cannot be
// told from a real identity pose. Changes to that object do not reach the data set.
std::shared_ptr<ExtrinsicData> DeviceCamera_v1::getExtrinsicSLAM() {
  if (auto pose = lookup<ExtrinsicData>(scope_, "ExtrinsicData_SLAM")) return pose;
  return std::make_shared<ExtrinsicData>(ExtrinsicData::identity());
}

std::shared_ptr<ExtrinsicData> DeviceCamera_v1::getExtrinsicData() { return getExtrinsicSLAM(); }

// Builds a new CalibratedImage on each call from the current depth image, or returns null if there
// is none.
std::shared_ptr<CalibratedImage> DeviceCamera_v1::getCalibratedDepthImage() {
  auto depth = lookup<ImageZBuffer>(scope_, "CurrentImageDepth");
  if (!depth) return nullptr;
  auto intrinsics = lookup<IntrinsicDataPerspective>(scope_, "IntrinsicDataDepth");
  // Depth data may come without intrinsics; they are then guessed from the image resolution so
  // that the result still has a calibration.
  const IntrinsicData k = intrinsics ? intrinsics->getIntrinsicData() : IntrinsicData::makeGuessed(depth->getResolution());
  return std::make_shared<CalibratedImage>(depth, k, ExtrinsicData::identity());
}

// Null when the scope holds no confidence map; unlike for the display images there is no fallback.
std::shared_ptr<ImageGREY> DeviceCamera_v1::getDepthConfidenceMap() {
  return lookup<ImageGREY>(scope_, "CurrentImageConfidenceMap");
}

// A default-constructed Json::Value is JSON null, so this device adds no tracking state of its
// own.
Json::Value DeviceCamera_v1::getTrackingStateJsonInternal() { return Json::Value(); }

}  // namespace KRV
