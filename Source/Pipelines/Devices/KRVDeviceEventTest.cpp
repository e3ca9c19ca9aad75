/*
 * Serves constant data through the device interface: the constructor makes one image and matching
 * intrinsics and registers their accessors, so load and apply only report success. The getters
 * hand out the same shared objects on every call, so a change made through one pointer is seen by
 * all holders.
 */
#include "Devices/KRVDeviceEventTest.h"

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVImage.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"

namespace KRV {

DeviceEventTest_v1::DeviceEventTest_v1()
    : image_(std::make_shared<ImageRGBA>()),
      intrinsic_(std::make_shared<IntrinsicDataPerspective>(IntrinsicData::makeGuessed(Resolution(4, 4)))) {
  image_->allocate(4, 4);
  addGetter("image", makeGetter<DeviceEventTest_v1, Image>(this, &DeviceEventTest_v1::getImage));
  addGetter("intrinsic",
            makeGetter<DeviceEventTest_v1, IntrinsicDataPerspective>(this, &DeviceEventTest_v1::getIntrinsicData));
  addSetter("intrinsic",
            makeSetter<DeviceEventTest_v1, IntrinsicDataPerspective>(this, &DeviceEventTest_v1::setIntrinsicData));
}

DeviceEventTest_v1::~DeviceEventTest_v1() = default;

InitIssueList DeviceEventTest_v1::load(const Json::Value&) { return InitIssueList(); }
bool DeviceEventTest_v1::apply() { return true; }
std::shared_ptr<Image> DeviceEventTest_v1::getImage() { return image_; }
std::shared_ptr<ExtrinsicData> DeviceEventTest_v1::getExtrinsicData() { return nullptr; }
std::shared_ptr<IntrinsicDataPerspective> DeviceEventTest_v1::getIntrinsicData() { return intrinsic_; }
// Takes the pointer as it is, null included; getIntrinsicData and the "intrinsic" output return it
// from then on. Holders of the former object keep it unchanged.
void DeviceEventTest_v1::setIntrinsicData(std::shared_ptr<IntrinsicDataPerspective> intrinsic) {
  intrinsic_ = std::move(intrinsic);
}
Json::Value DeviceEventTest_v1::getTrackingStateJsonInternal() { return Json::Value(); }

}  // namespace KRV
