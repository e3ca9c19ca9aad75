#include "KQDeviceAzureKinect_v1.h"

#include "Actions/KRVActionPipe.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "ApplicationFramework/KRVAbstractMobileARApplication.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVCalibratedImage.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "DataBases/KRVJsonUtils.h"
#include "Devices/KRVDeviceDataMapHelper.h"

namespace KQ {

namespace {

template <typename T>
std::shared_ptr<T> lookup(const KRV::ActionScope& scope, const std::string& key) {
  return scope.dataSet ? scope.dataSet->get<T>(key) : nullptr;
}

}  // namespace

DeviceAzureKinect_v1::DeviceAzureKinect_v1() {
  using Self = DeviceAzureKinect_v1;
  namespace Keys = KRV::Pipeline::AutoConnect::Keys;
  addGetter(Keys::image, makeGetter<Self, KRV::Image>(this, &Self::getImage));
  addGetter(Keys::intrinsic, makeGetter<Self, KRV::IntrinsicDataPerspective>(this, &Self::getIntrinsicData));
  addGetter(Keys::imageDisplay, makeGetter<Self, KRV::Image>(this, &Self::getImageDisplay));
  addGetter(Keys::intrinsicDisplay,
            makeGetter<Self, KRV::IntrinsicDataPerspective>(this, &Self::getIntrinsicDataDisplay));
  addGetter(Keys::extrinsicSlam, makeGetter<Self, KRV::ExtrinsicData>(this, &Self::getExtrinsicSLAM));
  addGetter(Keys::calibratedDepthImage,
            makeGetter<Self, KRV::CalibratedImage>(this, &Self::getCalibratedDepthImage));
}

DeviceAzureKinect_v1::~DeviceAzureKinect_v1() {
  videoSource_.reset();
  scope_.reset();
}

DeviceAzureKinect_v1::AzureKinectDeviceConfig DeviceAzureKinect_v1::parseAzureKinectDeviceConfig(
    const Json::Value& parameters) {
  AzureKinectDeviceConfig config;
  config.common = KRV::DeviceConfig::parseCommonData(parameters, config.issues);
  config.undistort = KRV::Parameter::getOrDefault<bool>(parameters, "undistort", false);
  const bool hasDeviceID = parameters.isObject() && parameters.isMember("deviceID") && !parameters["deviceID"].isNull();
  if (hasDeviceID) {
    const std::string deviceID = KRV::Parameter::getOrThrow<std::string>(parameters, "deviceID");
    auto* application = dynamic_cast<KRV::AbstractMobileARApplication*>(KRV::AbstractApplication::the());
    if (!application) throw KRV::IssueException(4, "No AzureKinect camera attached to the system", "");
    application->resetDeviceInfo();
    const KRV::DeviceInfo devices = application->getDeviceInfo();
    const KRV::DeviceInfoAvailableCamera* camera = devices.getCameraInfoByDeviceID(deviceID);
    if (!camera) throw KRV::IssueException(4, "No AzureKinect camera attached to the system", "");
    config.chosenCamera.cameraName = camera->cameraName;
    config.chosenCamera.deviceID = camera->deviceID;
    config.chosenCamera.internalDeviceID = camera->internalID;
  } else {
    config.chosenCamera.cameraName = "AzureKinectDefault";
    config.chosenCamera.deviceID = "AzureKinectDefault";
    // gcc 12 false positive: -Wrestrict in the inlined copy of a literal into a std::string.
    #pragma GCC diagnostic push
    #if !defined(__clang__)
    #pragma GCC diagnostic ignored "-Wrestrict"
    #endif
    config.chosenCamera.internalDeviceID = "0";
    #pragma GCC diagnostic pop
  }
  return config;
}

cpptempl::data_map DeviceAzureKinect_v1::makeAzureKinectDataMap(const AzureKinectDeviceConfig& config) {
  cpptempl::data_map data = KRV::DeviceConfig::toDataMap(config.common);
  data["UNDISTORT_IMAGE"] = std::string(config.undistort ? "1" : "0");
  data["CAMERA_DEVICEID"] = config.chosenCamera.deviceID;
  data["CAMERA_NAME"] = config.chosenCamera.cameraName;
  data["CAMERA_INTERNAL_DEVICEID"] = config.chosenCamera.internalDeviceID;
  return data;
}

KRV::InitIssueList DeviceAzureKinect_v1::load(const Json::Value& parameters) {
  AzureKinectDeviceConfig config = parseAzureKinectDeviceConfig(parameters);
  KRV::Pipeline::DeviceInfo info;
  info.deviceID = config.chosenCamera.deviceID;
  info.cameraName = config.chosenCamera.cameraName;
  setDeviceInfo(info);

  scope_ = KRV::AbstractApplication::the()->parseKwtAndLoad(getTemplateURI(), makeAzureKinectDataMap(config));
  videoSource_ = scope_.actionPipe ? scope_.actionPipe->find("VideoSourceAzureKinectAction") : nullptr;
  if (!videoSource_) throw KRV::InternalError("Could not find mandatory Action or DataBase object");
  if (!scope_.init()) throw KRV::LoadingException("couldn't init the actionscope.");
  slamPose_ = scope_.dataSet->get<KRV::ExtrinsicData>("ExtrinsicData_SLAM");
  if (!slamPose_) {
    slamPose_ = std::make_shared<KRV::ExtrinsicData>();
    slamPose_->setValid(true);
    scope_.dataSet->set("ExtrinsicData_SLAM", slamPose_);
  }
  return config.issues;
}

bool DeviceAzureKinect_v1::apply() { return scope_.apply(); }

bool DeviceAzureKinect_v1::getAttribute(const std::string&, std::string*) const { return false; }
bool DeviceAzureKinect_v1::setAttribute(const std::string&, const std::string&, KRV::InitIssueList&) { return false; }

std::shared_ptr<KRV::Image> DeviceAzureKinect_v1::getImage() { return lookup<KRV::ImageRGBA>(scope_, "CurrentImageRGBA"); }
std::shared_ptr<KRV::ExtrinsicData> DeviceAzureKinect_v1::getExtrinsicData() { return nullptr; }
std::shared_ptr<KRV::IntrinsicDataPerspective> DeviceAzureKinect_v1::getIntrinsicData() {
  return lookup<KRV::IntrinsicDataPerspective>(scope_, "IntrinsicData");
}
std::shared_ptr<KRV::Image> DeviceAzureKinect_v1::getImageDisplay() {
  return lookup<KRV::ImageRGBA>(scope_, "CurrentImageRGBADisplay");
}
std::shared_ptr<KRV::IntrinsicDataPerspective> DeviceAzureKinect_v1::getIntrinsicDataDisplay() {
  return lookup<KRV::IntrinsicDataPerspective>(scope_, "IntrinsicDataDisplay");
}
std::shared_ptr<KRV::ExtrinsicData> DeviceAzureKinect_v1::getExtrinsicSLAM() { return slamPose_; }
std::shared_ptr<KRV::ImageZBuffer> DeviceAzureKinect_v1::getImageDepth() {
  return lookup<KRV::ImageZBuffer>(scope_, "CurrentImageDepth");
}
std::shared_ptr<KRV::ImageGREY16> DeviceAzureKinect_v1::getImageInfrared() {
  return lookup<KRV::ImageGREY16>(scope_, "CurrentImageInfrared");
}
std::shared_ptr<KRV::IntrinsicDataPerspective> DeviceAzureKinect_v1::getIntrinsicDataDepth() {
  return lookup<KRV::IntrinsicDataPerspective>(scope_, "IntrinsicDataDepth");
}
std::shared_ptr<KRV::ExtrinsicData> DeviceAzureKinect_v1::getExtrinsicDepthFromColor() {
  if (!videoSource_) return nullptr;
  return lookup<KRV::ExtrinsicData>(scope_, videoSource_->getKey(5));
}

std::shared_ptr<KRV::CalibratedImage> DeviceAzureKinect_v1::getCalibratedDepthImage() {
  auto depth = getImageDepth();
  auto intrinsics = getIntrinsicDataDepth();
  if (!depth || !intrinsics) return nullptr;
  auto transform = getExtrinsicDepthFromColor();
  return std::make_shared<KRV::CalibratedImage>(depth, intrinsics->getIntrinsicData(),
                                                transform ? *transform : KRV::ExtrinsicData());
}

Json::Value DeviceAzureKinect_v1::getTrackingStateJsonInternal() { return Json::Value(); }

}  // namespace KQ
