/*
 * Supplies the shared behaviour of pipeline nodes: creation by type name, fixed connection keys,
 * default answers to commands, template addresses and the device base with its info record and
 * attributes. The tracker and device bases each contribute only a prefix to the template address,
 * which getTemplateURI completes from the node's type name. A device creates its info object once,
 * publishes it through a getter and afterwards changes it only in place.
 */
#include "Pipelines/KRVPipelineInterface.h"

#include "Base/KRVException.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "DataBases/KRVJsonUtils.h"
#include "Base/KRVTypeFactory.h"

namespace KRV {

template <>
const char* CategoryTraits::getCategory<PipelineInterface>() {
  return "PipelineInterface";
}

namespace TypeFactory {
std::unique_ptr<PipelineInterface> createPipelineInterface(const std::string& typeName) {
  std::unique_ptr<Base> object = create(CategoryTraits::getCategory<PipelineInterface>(), typeName);
  // Ownership moves only after the cast has succeeded. An object of another type is still held by
  // `object` and is destroyed on return, and the caller gets nullptr.
  if (PipelineInterface* node = dynamic_cast<PipelineInterface*>(object.get())) {
    object.release();
    return std::unique_ptr<PipelineInterface>(node);
  }
  return nullptr;
}

std::unique_ptr<PipelineInterface> createTracker(const std::string& type, int version) {
  return createPipelineInterface(Detail::trackerTypeName(type, version));
}
}  // namespace TypeFactory

namespace Pipeline {
DeviceInfo::DeviceInfo() = default;
DeviceInfo::~DeviceInfo() = default;

namespace AutoConnect {
namespace Keys {
const std::string image = "image";
const std::string imageDisplay = "imageDisplay";
const std::string intrinsic = "intrinsic";
const std::string intrinsicDisplay = "intrinsicDisplay";
const std::string extrinsicSlam = "extrinsicSlam";
const std::string calibratedDepthImage = "calibratedDepthImage";
const std::string multiViewFrame = "multiViewFrame";
const std::string deviceInfo = "deviceInfo";
}  // namespace Keys

const std::vector<std::string>& allKeys() {
  // The list copies the key strings on the first call, so it must not be called from a static
  // initialiser that may run before theirs.
  static const std::vector<std::string> keys = {Keys::image,           Keys::imageDisplay,     Keys::intrinsic,
                                                Keys::intrinsicDisplay, Keys::extrinsicSlam,    Keys::calibratedDepthImage,
                                                Keys::multiViewFrame,   Keys::deviceInfo};
  return keys;
}
}  // namespace AutoConnect

namespace OutputKeys {
const std::string worldFromCameraTransform = "worldFromCameraTransform";
const std::string debugImage = "DebugImage";
const std::string imageDisplay = "imageDisplay";
const std::string mappedTexture = "mappedTexture";
const std::string imageLineModel = "imageLineModel";
}  // namespace OutputKeys
}  // namespace Pipeline

// Any value other than 0 and 1, negative ones included, reads as "lost".
std::string trackingStateToString(int state) {
  if (state == 0) return "tracked";
  if (state == 1) return "critical";
  return "lost";
}

// PipelineInterface ----------------------------------------------------------

PipelineInterface::PipelineInterface() = default;
PipelineInterface::~PipelineInterface() = default;

// Defaults for nodes without special needs: initialisation succeeds, and suspending and resuming
// do nothing.
bool PipelineInterface::init() { return true; }
void PipelineInterface::suspend() {}
void PipelineInterface::resume() {}

Json::Value PipelineInterface::processJsonCommand(const JsonCommandDescription& command) {
  // param is the bool itself, as in {"name": "setEnabled", "param": true}, not an object around
  // it. Success is answered with null JSON; any other command name throws with this node's name.
  if (command.name == "setEnabled") {
    setEnabled(JsonUtils::getOrThrow<bool>(command.param));
    return Json::Value();
  }
  throw CommandNotSupported(getName());
}

JsonAndBinaryData PipelineInterface::processJsonAndBinaryCommand(const JsonAndBinaryDataCommandDescription&) {
  throw CommandNotSupported(getName());
}

// The init data defaults return false and touch no file.
bool PipelineInterface::readInitData(const std::string&) { return false; }
bool PipelineInterface::writeInitData(const std::string&) { return false; }
bool PipelineInterface::resetInitData() { return false; }

const std::string& PipelineInterface::getName() const { return name_; }
void PipelineInterface::setName(const std::string& name) { name_ = name; }

std::string PipelineInterface::getTemplateURI() {
  // A tracker type named "sample_v2" gives "tracking-pipelines:sample_v2/sample.kwt": the folder
  // carries the full type name, the file only the base name.
  return getTemplateURIBase() + getType().getName() + "/" + getBaseTypeName() + ".kwt";
}

std::string PipelineInterface::getBaseTypeName() {
  const std::string& typeName = getType().getName();
  // Cuts at the first underscore. Without one, find returns npos and substr keeps the whole name.
  return typeName.substr(0, typeName.find('_'));
}

Json::Value PipelineInterface::getTrackingStateJson() {
  // A disabled node reports null JSON, and its internal state is not queried.
  if (!isEnabled()) return Json::Value();
  return getTrackingStateJsonInternal();
}

// Tracker and device bases ---------------------------------------------------

TrackerPipelineInterface::~TrackerPipelineInterface() = default;
std::string TrackerPipelineInterface::getTemplateURIBase() { return "tracking-pipelines:"; }
void TrackerPipelineInterface::setDeviceOrientation(int) {}

// The info object exists from construction on, so the getter registered here returns a non-null
// pointer even before setDeviceInfo is called. The getter is bound to this instance.
DevicePipelineInterface::DevicePipelineInterface() : deviceInfo_(std::make_shared<Pipeline::DeviceInfo>()) {
  addGetter(Pipeline::AutoConnect::Keys::deviceInfo,
            makeGetter<DevicePipelineInterface, Pipeline::DeviceInfo>(this, &DevicePipelineInterface::getDeviceInfo));
}

DevicePipelineInterface::~DevicePipelineInterface() = default;

std::string DevicePipelineInterface::getTemplateURIBase() { return "tracking-devices:"; }

std::shared_ptr<Pipeline::DeviceInfo> DevicePipelineInterface::getDeviceInfo() { return deviceInfo_; }

void DevicePipelineInterface::setDeviceInfo(const Pipeline::DeviceInfo& info) {
  // getDeviceInfo hands out this very object, so a caller may pass it straight back; there is then
  // nothing to copy.
  if (&info == deviceInfo_.get()) return;
  // Values are assigned into the existing object rather than replacing the pointer, so those who
  // already hold it see the update. The base part is copied separately from the two strings, and a
  // new member of DeviceInfo needs its own line here.
  static_cast<DataBase&>(*deviceInfo_) = info;
  deviceInfo_->deviceID = info.deviceID;
  deviceInfo_->cameraName = info.cameraName;
}

// The return value tells whether the name is known. For an unknown name *value is left as it was;
// for a known one it is written without a null check, so value must point to a string.
bool DevicePipelineInterface::getAttribute(const std::string& name, std::string* value) const {
  if (name == "fieldOfView") {
    *value = "wide";
    return true;
  }
  if (name == "imageSource.enabled") {
    *value = isEnabled() ? "true" : "false";
    return true;
  }
  return false;
}

bool DevicePipelineInterface::setAttribute(const std::string& name, const std::string& value,
                                           InitIssueList& issues) {
  if (name == "fieldOfView") {
    // An unsupported value is reported as an issue but still returns true, because the attribute
    // itself is known; nothing is stored, and getAttribute goes on answering "wide".
    if (value != "wide")
      issues.add(InitIssue(705, "fieldOfView :: wide :: DeviceCamera",
                           "Other values for fieldOfView are only supported on HoloLens with device type `camera`"));
    return true;
  }
  if (name == "imageSource.enabled") {
    // The text is parsed as JSON before the conversion, so "true" arrives there as a bool and not
    // as a string.
    setEnabled(JsonUtils::getConvertedOrThrow<bool>(JsonUtils::parse(value)));
    return true;
  }
  return false;
}

}  // namespace KRV
