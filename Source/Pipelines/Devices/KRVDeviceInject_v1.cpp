/*
 * Passes the host's images and intrinsics to a single preprocessing object and keeps the host's
 * pose beside it, untouched. load() sets up the preprocessing, apply() runs it with the chosen
 * time stamp, and the getters read its results.
 */
#include "Devices/KRVDeviceInject_v1.h"

#include "Base/KRVStringUtils.h"
#include "DataBases/KRVJsonUtils.h"
#include "Pipelines/KRVJsonCommandDescription.h"

namespace KRV {

// The pose starts as an object of its own, so the pose ports deliver one before the host sets any.
// "extrinsic" and Keys::extrinsicSlam share that object, while the getter "imageIn" returns the
// input image rather than the tracking image.
DeviceInject_v1::DeviceInject_v1() : extrinsic_(std::make_shared<ExtrinsicData>()) {
  using Self = DeviceInject_v1;
  namespace Keys = Pipeline::AutoConnect::Keys;
  addSetter("imageIn", makeSetter<Self, Image>(this, &Self::setImage));
  addSetter("extrinsic", makeSetter<Self, ExtrinsicData>(this, &Self::setExtrinsic));
  addSetter(Keys::intrinsic, makeSetter<Self, IntrinsicDataPerspective>(this, &Self::setIntrinsic));
  addGetter("imageIn", makeGetter<Self, Image>(this, &Self::inputImage));
  addGetter(Keys::image, makeGetter<Self, Image>(this, &Self::getImage));
  addGetter(Keys::imageDisplay, makeGetter<Self, Image>(this, &Self::displayImage));
  addGetter(Keys::intrinsic, makeGetter<Self, IntrinsicDataPerspective>(this, &Self::getIntrinsicData));
  addGetter(Keys::intrinsicDisplay, makeGetter<Self, IntrinsicDataPerspective>(this, &Self::displayIntrinsic));
  addGetter("extrinsic", makeGetter<Self, ExtrinsicData>(this, &Self::getExtrinsicData));
  addGetter(Keys::extrinsicSlam, makeGetter<Self, ExtrinsicData>(this, &Self::getExtrinsicData));
}

DeviceInject_v1::~DeviceInject_v1() = default;

InitIssueList DeviceInject_v1::load(const Json::Value& parameters) {
  DeviceConfig::InjectImageSourceData data = DeviceConfig::parseInjectImageSourceData(parameters);
  if (data.deviceID) {
    Pipeline::DeviceInfo info;
    info.deviceID = *data.deviceID;
    info.cameraName = getDeviceInfo()->cameraName;
    setDeviceInfo(info);
  }
  // Replaces the whole object, so images and intrinsics set before load() are lost; the pose and a
  // time stamp already set survive.
  preprocessing_ = ImagePreprocessing(data.preprocessing, data.common, data.useColor);
  return data.issues;
}

bool DeviceInject_v1::apply() {
  // A separate flag marks the stamp as set, because 0.0 is also a value the host may send.
  preprocessing_.process(timeStampSet_ ? timeStamp_ : currentTimeStamp());
  return true;
}

Json::Value DeviceInject_v1::processJsonCommand(const JsonCommandDescription& command) {
  if (command.name != "setTimestamp") return DevicePipelineInterface::processJsonCommand(command);
  // Throws when "timestamp" is missing, before anything changes, so the earlier stamp or the
  // current time stays in use.
  timeStamp_ = Parameter::getOrThrow<double>(command.param, "timestamp");
  timeStampSet_ = true;
  return Json::Value();
}

std::shared_ptr<Image> DeviceInject_v1::getImage() { return preprocessing_.getImage(); }
std::shared_ptr<ExtrinsicData> DeviceInject_v1::getExtrinsicData() { return extrinsic_; }
std::shared_ptr<IntrinsicDataPerspective> DeviceInject_v1::getIntrinsicData() { return preprocessing_.getIntrinsic(); }

void DeviceInject_v1::setImage(std::shared_ptr<Image> image) { preprocessing_.setInputImage(image); }
void DeviceInject_v1::setIntrinsic(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  preprocessing_.setIntrinsic(*intrinsic);
}
// Swaps the pointer instead of copying values, so pointers fetched earlier still refer to the
// previous pose.
void DeviceInject_v1::setExtrinsic(std::shared_ptr<ExtrinsicData> extrinsic) { extrinsic_ = std::move(extrinsic); }

Json::Value DeviceInject_v1::getTrackingStateJsonInternal() { return Json::Value(Json::objectValue); }

}  // namespace KRV
