#include <gtest/gtest.h>

#include <json/reader.h>

#include "Pipelines/KRVDeviceConfig.h"
#include "Base/KRVException.h"

using namespace KRV;

namespace {

Json::Value parseDeviceJson(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

TEST(DeviceConfig, ImageSourceDescriptions) {
  InitIssueList issues;
  auto d = DeviceConfig::parseImageSourceDescription(parseDeviceJson(R"({"type":"camera","name":"cam"})"), issues);
  EXPECT_EQ(d.type, "camera");
  EXPECT_EQ(d.name, "cam");
  EXPECT_TRUE(issues.empty());

  d = DeviceConfig::parseImageSourceDescription(parseDeviceJson(R"({"type":"imageSourceUeyeMultiView"})"), issues);
  EXPECT_EQ(d.type, "uEyeCameraMultiView");
  EXPECT_EQ(d.name, "");
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  EXPECT_EQ(issues.issues()[0].getInfo(), "imageSourceUeyeMultiView-uEyeCameraMultiView");
}

TEST(DeviceConfig, BadImageSourceDescriptions) {
  InitIssueList issues;
  EXPECT_THROW(DeviceConfig::parseImageSourceDescription(parseDeviceJson(R"({"type":1})"), issues), ParameterException);
  EXPECT_THROW(DeviceConfig::parseImageSourceDescription(parseDeviceJson(R"({"name":"x"})"), issues), ParameterException);
  EXPECT_THROW(DeviceConfig::parseImageSourceDescription(parseDeviceJson(R"([1])"), issues), ParameterException);
  EXPECT_THROW(DeviceConfig::parseImageSourceDescription(parseDeviceJson(R"({"type":"camera","name":3})"), issues),
               ParameterException);
  try {
    DeviceConfig::parseImageSourceDescription(parseDeviceJson(R"({"type":"Camera"})"), issues);
    FAIL();
  } catch (const LoadingException& e) {
    EXPECT_STREQ(e.what(),
                 "Objects inside 'imageSources' must have 'type' of 'camera', 'video', 'imageSequence', "
                 "'uEyeCameraMono' or 'inject'");
  }
}

}  // namespace
