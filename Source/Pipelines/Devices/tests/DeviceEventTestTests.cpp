/*
 * Drives the event test device through its named getters and setters, without a camera or a host
 * image. The device accepts arbitrary parameters and keeps handing out one fixed 4x4 image. Its
 * intrinsics are the only thing these tests replace, and they have no effect on the image.
 */
#include <gtest/gtest.h>
#include <json/value.h>

#include "Devices/KRVDeviceEventTest.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/KRVImage.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"

namespace KRV {
namespace {

TEST(DeviceEventTest, LoadsAnythingAndOffersTheFixedImage) {
  DeviceEventTest_v1 device;
  Json::Value parameters(Json::objectValue);
  // The unknown key must leave the issue list empty.
  parameters["whatever"] = 3;
  EXPECT_TRUE(device.load(parameters).empty());
  EXPECT_TRUE(device.init());
  EXPECT_TRUE(device.apply());

  auto image = std::dynamic_pointer_cast<ImageRGBA>(device.callGetter("image"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->getWidth(), 4u);
  EXPECT_EQ(image->getHeight(), 4u);
  EXPECT_EQ(device.callGetter("image"), image) << "the same image every frame";
  EXPECT_TRUE(device.callGetter("intrinsic"));
  EXPECT_TRUE(device.hasGetter("deviceInfo"));
  EXPECT_FALSE(device.hasGetter(Pipeline::AutoConnect::Keys::extrinsicSlam));
  EXPECT_FALSE(device.getExtrinsicData());
  EXPECT_TRUE(device.getTrackingStateJson().isNull());
}

TEST(DeviceEventTest, IntrinsicInputReplacesTheOutput) {
  DeviceEventTest_v1 device;
  const auto original = device.getIntrinsicData();
  ASSERT_TRUE(original);
  // An empty pointer changes nothing, an object of another type is refused.
  EXPECT_TRUE(device.callSetter("intrinsic", nullptr));
  EXPECT_EQ(device.getIntrinsicData(), original);
  EXPECT_FALSE(device.callSetter("intrinsic", std::make_shared<ExtrinsicData>()));
  EXPECT_EQ(device.getIntrinsicData(), original);

  // Made for 8x6 on purpose: the size differs from that of the image, so the last line can show
  // that the image is not resized to match.
  auto replacement = std::make_shared<IntrinsicDataPerspective>(IntrinsicData::makeGuessed(Resolution(8, 6)));
  EXPECT_TRUE(device.callSetter("intrinsic", replacement));
  EXPECT_EQ(device.callGetter("intrinsic"), replacement);
  EXPECT_EQ(std::dynamic_pointer_cast<ImageRGBA>(device.callGetter("image"))->getWidth(), 4u);
}

}  // namespace
}  // namespace KRV
