#include <gtest/gtest.h>

#include <json/reader.h>

#include "Pipelines/KRVDeviceConfig.h"
#include "Base/KRVException.h"

using namespace KRV;

namespace {

Json::Value json(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

TEST(DeviceConfig, ImageSourceDescriptions) {
  InitIssueList issues;
  auto d = DeviceConfig::parseImageSourceDescription(json(R"({"type":"camera","name":"cam"})"), issues);
  EXPECT_EQ(d.type, "camera");
  EXPECT_EQ(d.name, "cam");
  EXPECT_TRUE(issues.empty());

  d = DeviceConfig::parseImageSourceDescription(json(R"({"type":"imageSourceUeyeMultiView"})"), issues);
  EXPECT_EQ(d.type, "uEyeCameraMultiView");
  EXPECT_EQ(d.name, "");
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  EXPECT_EQ(issues.issues()[0].getInfo(), "imageSourceUeyeMultiView-uEyeCameraMultiView");
}

TEST(DeviceConfig, BadImageSourceDescriptions) {
  InitIssueList issues;
  EXPECT_THROW(DeviceConfig::parseImageSourceDescription(json(R"({"type":1})"), issues), ParameterException);
  EXPECT_THROW(DeviceConfig::parseImageSourceDescription(json(R"({"name":"x"})"), issues), ParameterException);
  EXPECT_THROW(DeviceConfig::parseImageSourceDescription(json(R"([1])"), issues), ParameterException);
  EXPECT_THROW(DeviceConfig::parseImageSourceDescription(json(R"({"type":"camera","name":3})"), issues),
               ParameterException);
  try {
    DeviceConfig::parseImageSourceDescription(json(R"({"type":"Camera"})"), issues);
    FAIL();
  } catch (const LoadingException& e) {
    EXPECT_STREQ(e.what(),
                 "Objects inside 'imageSources' must have 'type' of 'camera', 'video', 'imageSequence', "
                 "'uEyeCameraMono' or 'inject'");
  }
}

}  // namespace
