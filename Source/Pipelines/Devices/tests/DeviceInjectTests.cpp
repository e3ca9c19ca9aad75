// The injection node: host images, intrinsics, poses and time stamps.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <string>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataHelper.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVImage.h"
#include "Devices/KRVDeviceInject_v1.h"
#include "Pipelines/KRVJsonCommandDescription.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::json;

namespace {

// A 4:3 calibration with an off-centre cy, so that a wrong crop for 16:9 frames shows in the
// expected values.
const char* kCalibrated640 = R"({"calibration": {"width": 640, "height": 480, "fx": 1.14, "fy": 1.52, "cx": 0.5,
    "cy": 0.52, "s": 0, "k1": 0, "k2": 0, "k3": 0, "k4": 0, "k5": 0, "calibrated": true}})";

JsonCommandDescription command(const std::string& name, const std::string& param) {
  JsonCommandDescription description;
  description.name = name;
  description.param = json(param);
  return description;
}

// Only the first pixel is written; tests may rely on that one and on the size, not on the rest of
// the content.
std::shared_ptr<ImageRGBA> frame(unsigned width, unsigned height) {
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(width, height);
  image->getPixels()[0] = PixelRGBA{9, 8, 7, 255};
  return image;
}

}  // namespace

TEST(DeviceInject, PreprocessesInjectedFramesWithTheAdaptedCalibration) {
  DeviceInject_v1 node;
  node.load(json(kCalibrated640));
  auto injected = frame(1280, 720);
  EXPECT_TRUE(node.callSetter("imageIn", injected));
  // In colour mode the getter returns the injected object itself and not a copy.
  EXPECT_EQ(node.callGetter("imageIn"), injected);
  ASSERT_TRUE(node.apply());
  auto image = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("image"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->getResolution(), Resolution(640, 360));
  auto display = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("imageDisplay"));
  ASSERT_TRUE(display);
  EXPECT_EQ(display->getPixels()[0].r, 9);
  // The calibration does not fit the frame, so two steps are needed: it is cropped from 4:3 to
  // 16:9 and scaled to 1280x720, then scaled to the 640x360 of the tracking image. Scaling alone
  // would give another fy and cy.
  const IntrinsicData expected = IntrinsicDataHelper::getScaledIntrinsic(
      IntrinsicDataHelper::getCroppedInOneDimensionAndScaledIntrinsic(
          IntrinsicData(Resolution(640, 480), 1.14, 1.52, 0.5, 0.52, 0.0), Resolution(1280, 720)),
      Resolution(640, 360));
  auto intrinsic = std::dynamic_pointer_cast<IntrinsicDataPerspective>(node.callGetter("intrinsic"));
  ASSERT_TRUE(intrinsic);
  EXPECT_DOUBLE_EQ(intrinsic->getIntrinsicData().getFy(), expected.getFy());
  EXPECT_DOUBLE_EQ(intrinsic->getIntrinsicData().getCy(), expected.getCy());

  // An empty value is accepted and changes nothing; another type is refused.
  EXPECT_TRUE(node.callSetter("imageIn", nullptr));
  EXPECT_EQ(node.callGetter("imageIn"), injected);
  EXPECT_FALSE(node.callSetter("imageIn", std::make_shared<ExtrinsicData>()));
  EXPECT_TRUE(node.callSetter("intrinsic", nullptr));
  // The injection node reports an empty object as its tracking state, where the camera and the
  // event test device report null.
  EXPECT_TRUE(node.getTrackingStateJson().isObject());
  EXPECT_TRUE(node.getTrackingStateJson().empty());
}

TEST(DeviceInject, TimeStampsPosesAndIntrinsicInput) {
  DeviceInject_v1 node;
  node.load(json("{}"));
  node.callSetter("imageIn", frame(64, 48));
  node.apply();
  const double first = node.getImage()->getTimeStamp();
  node.apply();
  // Without a given time stamp each step sets its own, and it must not run backwards; equal values
  // are allowed for steps in quick succession.
  EXPECT_GE(node.getImage()->getTimeStamp(), first);
  EXPECT_TRUE(node.processJsonCommand(command("setTimestamp", R"({"timestamp": 12.5})")).isNull());
  // Two steps show that the time stamp set by command stays in force and is not used up by the
  // first frame.
  for (int i = 0; i < 2; ++i) {
    node.apply();
    EXPECT_EQ(node.getImage()->getTimeStamp(), 12.5);
  }
  EXPECT_THROW(node.processJsonCommand(command("setTimestamp", "{}")), ParameterWrongType<double>);
  node.apply();
  // The command that failed for lack of a timestamp must leave the earlier 12.5 untouched.
  EXPECT_EQ(node.getImage()->getTimeStamp(), 12.5);
  EXPECT_THROW(node.processJsonCommand(command("unknown", "{}")), CommandNotSupported);

  auto pose = std::make_shared<ExtrinsicData>(ExtrinsicData::identity());
  // One injected pose is offered under both keys, and no step is needed in between.
  EXPECT_TRUE(node.callSetter("extrinsic", pose));
  EXPECT_EQ(node.callGetter("extrinsic"), pose);
  EXPECT_EQ(node.callGetter("extrinsicSlam"), pose);

  auto intrinsic = std::make_shared<IntrinsicDataPerspective>(
      IntrinsicData(Resolution(64, 48), 0.9, 1.2, 0.5, 0.5, 0.0));
  EXPECT_TRUE(node.callSetter("intrinsic", intrinsic));
  // Injected intrinsics reach the outputs with the next step. The 0.9 can be told from a guess for
  // 64x48, which would be 2 * 48 / 112, or about 0.857.
  node.apply();
  EXPECT_EQ(std::dynamic_pointer_cast<IntrinsicDataPerspective>(node.callGetter("intrinsicDisplay"))
                ->getIntrinsicData()
                .getFxNorm(),
            0.9);
}

TEST(DeviceInject, GreyImagesWithoutColour) {
  DeviceInject_v1 node;
  node.load(json(R"({"useColor": false})"));
  node.callSetter("imageIn", frame(64, 48));
  node.apply();
  EXPECT_TRUE(std::dynamic_pointer_cast<ImageGREY>(node.callGetter("image")));
  EXPECT_TRUE(std::dynamic_pointer_cast<ImageGREY>(node.callGetter("imageDisplay")));
  // The frame was handed over as RGBA, yet it reads back as grey; the getter does not return the
  // injected object when colour is off.
  EXPECT_TRUE(std::dynamic_pointer_cast<ImageGREY>(node.callGetter("imageIn")));
}
