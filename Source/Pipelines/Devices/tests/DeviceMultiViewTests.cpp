// The multi-view sequence and injection nodes: indexed ports, lock step,
// multi-view frames and the run-time rig.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "DataBases/KRVImage.h"
#include "Devices/KRVDeviceImageSequenceMultiView_v1.h"
#include "Devices/KRVDeviceInjectMultiView_v1.h"
#include "Pipelines/KRVGraph.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::json;
using Testing::thrownText;

namespace {

// Drives the multi-view nodes from PNG files in a scratch folder: frames() writes them, rig()
// builds the camera list that matches their names, and red() reads back through the getter ports.
// The red byte tells camera and frame at once, so 13 means camera 1, frame 3; this stays
// unambiguous only up to ten frames a camera.
class MultiViewSequence : public Testing::ScratchFolderTest {
 protected:
  MultiViewSequence() : ScratchFolderTest("kw_devmv_") {}
  std::string uri(const std::string& name) const { return "file:" + (dir / name).string(); }
  // Camera c's frame i has the red byte 10·c + i in its first pixel.
  void frames(int camera, int count) {
    // An ASSERT in this void helper ends only the helper; the calling test runs on and fails later
    // at its pixel checks.
    for (int i = 0; i < count; ++i) {
      ImageRGBA image;
      image.allocate(8, 6);
      image.getPixels()[0] = PixelRGBA{static_cast<uint8_t>(10 * camera + i), 2, 3, 255};
      ASSERT_TRUE(image.saveFile(uri("c" + std::to_string(camera) + "_" + std::to_string(i) + ".png")));
    }
  }
  std::string rig() const {
    return R"({"cameras": [{"uri": ")" + uri("c0_*.png") + R"("}, {"uri": ")" + uri("c1_*.png") + R"("}]})";
  }
  // Answers -1 for an absent image, an empty one or one of another type; a stored byte is 0 to
  // 255, so -1 cannot be mistaken for a frame.
  static int red(DeviceImageSequenceMultiView_v1& node, int camera) {
    auto image = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("image_" + std::to_string(camera)));
    return image && image->getPixelCount() ? image->getPixels()[0].r : -1;
  }
};

}  // namespace

// The two sequences differ in length on purpose: 3 frames for camera 0 and 5 for camera 1 show
// that each camera wraps at its own length while both advance by one step per apply.
TEST_F(MultiViewSequence, PortsLockStepAndFrames) {
  frames(0, 3);
  frames(1, 5);
  DeviceImageSequenceMultiView_v1 node;
  node.load(json(rig()));
  EXPECT_EQ(node.getGetterNames(),
            (std::vector<std::string>{"deviceInfo", "image_0", "image_1", "image_rgb_0", "image_rgb_1", "intrinsic_0",
                                      "intrinsic_1", "multiViewFrame", "relativeExtrinsic_0", "relativeExtrinsic_1"}));
  // Loading alone already publishes frame set 0, before any apply.
  EXPECT_EQ(red(node, 0), 0);
  EXPECT_EQ(red(node, 1), 10);
  node.apply();
  EXPECT_EQ(red(node, 0), 0) << "the first apply publishes the first frames again";
  // These applies reach steps 1, 2 and 3. Camera 0 has wrapped, 3 mod 3 = 0, and shows red 0;
  // camera 1 still has a frame 3 and shows 10 + 3 = 13.
  for (int i = 0; i < 3; ++i) node.apply();
  EXPECT_EQ(red(node, 0), 0);
  EXPECT_EQ(red(node, 1), 13);

  auto rgba = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("image_1"));
  auto rgb = std::dynamic_pointer_cast<ImageRGB>(node.callGetter("image_rgb_1"));
  ASSERT_TRUE(rgb && rgba);
  // The first object is still held by rgb, so its address cannot be reused and the pointer
  // comparison is meaningful.
  EXPECT_NE(node.callGetter("image_rgb_1"), rgb) << "a new object on every call";
  EXPECT_EQ(rgb->getResolution(), rgba->getResolution());
  EXPECT_EQ(rgb->getPixels()[0].r, 13);
  EXPECT_EQ(rgb->getTimeStamp(), rgba->getTimeStamp());

  auto frame = std::dynamic_pointer_cast<Pipeline::MultiViewFrame>(node.callGetter("multiViewFrame"));
  ASSERT_TRUE(frame);
  ASSERT_EQ(frame->views.size(), 2u);
  // The view shares the very object that image_1 answers. This is a pointer comparison, so no
  // apply may come between fetching the two.
  EXPECT_EQ(frame->views[1].image, rgba);

  InitIssueList issues;
  EXPECT_TRUE(node.setAttribute("imageSequence.stepSize", "2", issues));
  std::string value;
  ASSERT_TRUE(node.getAttribute("imageSequence.stepSize", &value));
  EXPECT_EQ(value, "2");
  // Camera indices run from 0, so 2 is the first one out of range. This node logs and answers
  // null, where the injection node throws.
  EXPECT_EQ(node.getCameraImage(2), nullptr);
  EXPECT_NE(logText().find("Cannot access image RGBA of camera 2. Only 2 cameras are used"), std::string::npos);
}

TEST_F(MultiViewSequence, AFrameSetThatCannotBeUsedIsSkipped) {
  frames(0, 3);
  frames(1, 3);
  // Camera 1 undistorts with its recorded intrinsics; those of its frame 1
  // are not calibrated, so frame set 1 cannot be used.
  IntrinsicDataPerspective good(IntrinsicData(Resolution(8, 6), 0.8, 1.4, 0.5, 0.5, 0.0));
  // Only the copy loses its calibrated flag, so that flag is the one difference between the usable
  // and the unusable frame sets.
  IntrinsicDataPerspective bad = good;
  bad.getIntrinsicData().calibrated(false);
  // The intrinsics file carries the image's name without its extension plus "_intrDisp.xml":
  // c1_0.png goes with c1_0_intrDisp.xml.
  write("c1_0_intrDisp.xml", XMLSerialization::writeToString(good));
  write("c1_1_intrDisp.xml", XMLSerialization::writeToString(bad));
  write("c1_2_intrDisp.xml", XMLSerialization::writeToString(good));
  DeviceImageSequenceMultiView_v1 node;
  node.load(json(R"({"cameras": [{"uri": ")" + uri("c0_*.png") + R"("}, {"uri": ")" + uri("c1_*.png") +
                 R"(", "undistort": true}]})"));
  // The first apply shows set 0 again. The second would reach set 1, skips it and lands on set 2
  // (red 2 and 12), still answering true; the third wraps to set 0.
  ASSERT_TRUE(node.apply());
  EXPECT_EQ(red(node, 1), 10);
  ASSERT_TRUE(node.apply());
  EXPECT_EQ(red(node, 0), 2) << "both cameras skip set 1 in lock step";
  EXPECT_EQ(red(node, 1), 12);
  EXPECT_NE(logText().find("Skipping frame \"" + uri("c1_1.png") + "\""), std::string::npos) << logText();
  ASSERT_TRUE(node.apply());
  EXPECT_EQ(red(node, 0), 0);
  EXPECT_EQ(red(node, 1), 10);
}

// Three malformed lists give three different errors: an empty array, a missing key and an element
// that is not an object.
TEST_F(MultiViewSequence, CameraListErrors) {
  DeviceImageSequenceMultiView_v1 node;
  EXPECT_THROW(node.load(json(R"({"cameras": []})")), ParameterArrayEmpty);
  EXPECT_THROW(node.load(json("{}")), ParameterArrayNotIterable);
  EXPECT_EQ(thrownText([&] { node.load(json(R"({"cameras": [5]})")); }),
            "Parameter \"cameras\" must be a Json array where each element has structure: Object");
}

TEST(DeviceInjectMultiView, RigGrowsAndShrinksThroughTheAttribute) {
  const std::string calibration = R"({"width": 64, "height": 48, "fx": 1.1, "fy": 1.4, "cx": 0.5, "cy": 0.5,
      "s": 0, "k1": 0, "k2": 0, "k3": 0, "k4": 0, "k5": 0, "calibrated": true})";
  DeviceInjectMultiView_v1 node;
  node.load(json(R"({"cameras": [{"calibration": )" + calibration + "}, {\"calibration\": " + calibration + "}]}"));
  ASSERT_EQ(node.getCameraCount(), 2u);
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(64, 48);
  image->getPixels()[0].r = 77;
  // The marked image goes to camera 1 only, so its red 77 can later be traced through the growth
  // of the rig.
  EXPECT_TRUE(node.callSetter("injectImage_1", image));
  EXPECT_FALSE(node.callSetter("injectImage_1", nullptr)) << "an empty indexed value is refused";

  InitIssueList issues;
  const std::string three = "[{\"calibration\": " + calibration + "}, {\"calibration\": " + calibration +
                            "}, {\"calibration\": " + calibration + "}]";
  // The attribute takes the whole camera list, not an addition, so the two existing cameras are
  // listed again. Count and ports follow at once, without an apply.
  EXPECT_TRUE(node.setAttribute("cameras", three, issues));
  ASSERT_EQ(node.getCameraCount(), 3u);
  EXPECT_TRUE(node.hasSetter("injectImage_2"));
  EXPECT_TRUE(node.hasSetter("cameraFromWorldTransform_2"));
  EXPECT_TRUE(node.hasGetter("relativeExtrinsic_2"));
  node.apply();
  auto display = std::dynamic_pointer_cast<ImageRGBA>(node.callGetter("image_1"));
  ASSERT_TRUE(display);
  EXPECT_EQ(display->getPixels()[0].r, 77) << "existing cameras keep their images";
  auto frame = std::dynamic_pointer_cast<Pipeline::MultiViewFrame>(node.callGetter("multiViewFrame"));
  ASSERT_TRUE(frame);
  // All three views are present although only camera 1 ever received an image.
  EXPECT_EQ(frame->views.size(), 3u);

  auto pose = std::make_shared<ExtrinsicData>(ExtrinsicData::identity());
  // Fetched before the setter runs: the check on slam below then proves that the pose was written
  // into the existing object, which other holders of the pointer see too.
  auto slam = node.getExtrinsicSlam();
  EXPECT_TRUE(node.callSetter("extrinsicSlam", pose));
  EXPECT_EQ(node.callGetter("extrinsicSlam"), slam) << "the node keeps its one object";
  EXPECT_TRUE(slam->isValid());

  EXPECT_TRUE(node.setAttribute("cameras", "[{\"calibration\": " + calibration + "}]", issues));
  EXPECT_FALSE(node.hasSetter("injectImage_1"));
  // hasSetter answers false for a port that is gone, while checkSetter throws.
  EXPECT_THROW(node.checkSetter("injectImage_2"), std::exception);
  EXPECT_EQ(thrownText([&] { node.getCameraImage(2); }), "Cannot access image with index 2.Only 1 cameras are used.");
  // The attribute accepts an empty list, unlike the sequence node's load. The getters without an
  // index read camera 0, so they now throw for index 0.
  EXPECT_TRUE(node.setAttribute("cameras", "[]", issues));
  EXPECT_EQ(thrownText([&] { node.getImage(); }), "Cannot access image with index 0.Only 0 cameras are used.");
  EXPECT_EQ(thrownText([&] { node.getIntrinsicData(); }),
            "Cannot access intrinsic data with index 0.Only 0 cameras are used.");
}

TEST(DeviceInjectMultiView, ColourAliasAndUndistortFlag) {
  {
    DeviceInjectMultiView_v1 node;
    const InitIssueList issues = node.load(json(R"({"useGreyImage": true, "cameras": [{}]})"));
    ASSERT_EQ(issues.issues().size(), 1u);
    // The one issue names the deprecated parameter first and its replacement second.
    EXPECT_EQ(issues.issues()[0].getInfo(), "useGreyImage-useColor");
    node.apply();
    // The value is carried over unchanged, so useGreyImage true acts as useColor true. An image
    // object of the colour type exists even though nothing was injected.
    EXPECT_TRUE(std::dynamic_pointer_cast<ImageRGBA>(node.getImage())) << "the inverted alias gives colour";
  }
  DeviceInjectMultiView_v1 node;
  EXPECT_EQ(thrownText([&] { node.load(json(R"({"useGreyImage": true, "useColor": true, "cameras": [{}]})")); }),
            "Both the (deprecated) parameter useGreyImage and the parameter useColor are set. These parameters are "
            "mutually exclusive.");
  // Only the first camera's "undistort" counts: uncalibrated intrinsics would fail an undistortion.
  DeviceInjectMultiView_v1 second;
  second.load(json(R"({"cameras": [{}, {"undistort": true}]})"));
  EXPECT_NO_THROW(second.apply());
}
