// The adapt-intrinsics and smart-resize actions of the camera templates.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVAdaptIntrinsicDataToImageAction.h"
#include "ImageProcessing/KRVSmartImageResizeAction.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::thrownText;

namespace {

// Puts a grey image under "Image" and the intrinsics under "IntrinsicDataIn", the keys the action
// reads without any setKey call. No pixel is filled in, because the tests depend on the image's
// size alone.
struct AdaptFixture {
  AdaptFixture(const IntrinsicData& input, unsigned width, unsigned height) {
    scope.dataSet = std::make_shared<DataSet>();
    scope.actionPipe = std::make_shared<ActionPipe>();
    auto image = std::make_shared<ImageGREY>();
    image->allocate(width, height);
    scope.dataSet->set("Image", image);
    scope.dataSet->set("IntrinsicDataIn", std::make_shared<IntrinsicDataPerspective>(input));
  }
  // Runs init before apply and returns a reference into the object the data set holds under
  // "IntrinsicDataOut", so the fixture must outlive the result. The checks are EXPECT_TRUE because
  // gtest's ASSERT_ macros need a function that returns void.
  const IntrinsicData& run() {
    EXPECT_TRUE(action.init(scope));
    EXPECT_TRUE(action.apply(scope));
    return scope.dataSet->get<IntrinsicDataPerspective>("IntrinsicDataOut")->getIntrinsicData();
  }
  AdaptIntrinsicDataToImageAction action;
  ActionScope scope;
};

// Focal lengths and centre are fractions of the image size: 1.14 * 640 and 1.52 * 480 are both
// 729.6, so the pixels are square.
IntrinsicData vga(double cy = 0.5) { return IntrinsicData(Resolution(640, 480), 1.14, 1.52, 0.5, cy, 0.0); }

}  // namespace

TEST(AdaptIntrinsicDataToImageAction, ScaleAndContain) {
  {
    AdaptFixture f(vga(), 1280, 960);
    f.action.getAttributes().setAttributeS("Mode", "Scale");
    Testing::CapturedLog log;
    const IntrinsicData& out = f.run();
    // Both sizes are 4:3, so only the resolution changes, the normalised values stay exact, and no
    // warning is logged.
    EXPECT_EQ(out.getResolution(), Resolution(1280, 960));
    EXPECT_EQ(out.getFyNorm(), 1.52);
    EXPECT_EQ(log.lines.find("Aspect ratio"), std::string::npos);
  }
  {
    AdaptFixture f(vga(), 1280, 720);
    // The extra words do not stop "Scale" from being chosen. An unchanged fy of 1.52 proves it,
    // since "Contain" would give about 2.027 for this image.
    f.action.getAttributes().setAttributeS("Mode", "Scale and more words");
    Testing::CapturedLog log;
    const IntrinsicData& out = f.run();
    EXPECT_EQ(out.getResolution(), Resolution(1280, 720));
    EXPECT_EQ(out.getFyNorm(), 1.52);
    EXPECT_NE(log.lines.find("(640:480) does not match aspect ratio of image (1280:720)"), std::string::npos);
  }
  {
    // Going from 4:3 to 16:9 keeps the full width and 0.75 of the height. The vertical values are
    // divided by 0.75: fy becomes 2.0267, and the centre's offset of 0.1 from the middle becomes
    // 0.1333. Pixels stay square, as 2.0267 * 720 and 1.14 * 1280 are both 1459.2.
    AdaptFixture f(vga(0.6), 1280, 720);  // "Contain" is the default
    EXPECT_EQ(f.action.getAttributes().getAttributeS("Mode"), "Contain");
    const IntrinsicData& out = f.run();
    EXPECT_NEAR(out.getFyNorm(), 1.52 / 0.75, 1e-12);
    EXPECT_NEAR(out.getCyNorm(), 0.1 / 0.75 + 0.5, 1e-12);
    EXPECT_EQ(out.getFxNorm(), 1.14);
  }
  {
    // The opposite case: a 16:9 input on a 4:3 image loses width, so fx and the horizontal centre
    // offset grow by 4/3 while the height is kept.
    AdaptFixture f(IntrinsicData(Resolution(1920, 1080), 0.8, 1.4, 0.55, 0.5, 0.0), 640, 480);
    const IntrinsicData& out = f.run();
    EXPECT_NEAR(out.getFxNorm(), 0.8 * 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(out.getCxNorm(), 0.05 * 4.0 / 3.0 + 0.5, 1e-12);
  }
}

TEST(AdaptIntrinsicDataToImageAction, GuessedCalibrationAndFailures) {
  IntrinsicData uncalibrated = vga();
  uncalibrated.calibrated(false);
  {
    AdaptFixture f(uncalibrated, 640, 480);
    EXPECT_EQ(thrownText([&] { f.action.apply(f.scope); }),
              "AdaptIntrinsicDataToImageAction::apply: Input intrinsic data is not valid");
    f.action.getAttributes().setAttributeS("UseGuessedCalibration", "1");
    f.action.getAttributes().setAttributeS("Mode", "CropCenter");
    // An unsupported mode reads back as an empty string. It does no harm here, with a guessed
    // calibration and an image of the input's size, but makes apply throw in the next block.
    EXPECT_EQ(f.action.getAttributes().getAttributeS("Mode"), "");
    const IntrinsicData& out = f.run();
    EXPECT_TRUE(out.getCalibrated());
    // The value differs from the 729.6 of vga(), so the focal length was replaced and not merely
    // flagged as calibrated.
    EXPECT_NEAR(out.getFx(), 548.5714285714, 1e-9);
    EXPECT_NEAR(out.getFy(), 548.5714285714, 1e-9);
    EXPECT_EQ(out.getCxNorm(), 0.5);
  }
  {
    AdaptFixture f(vga(), 1280, 720);
    f.action.getAttributes().setAttributeS("Mode", "CropCenter");
    EXPECT_EQ(thrownText([&] { f.action.apply(f.scope); }), "AdaptIntrinsicDataToImageAction::apply: Unsupported mode");
    f.scope.dataSet->erase("Image");
    // The mode is still unsupported, yet the error names the image, so the image is looked up
    // before the mode is judged. Comparing rfind(text, 0) with 0 tests for a prefix and leaves the
    // type name open.
    EXPECT_EQ(thrownText([&] { f.action.apply(f.scope); }).rfind("\"Image\" of type ", 0), 0u);
  }
}

TEST(SmartImageResizeAction, SizesTypesAndFailures) {
  struct Case {
    unsigned width, height, maxRes;
    bool dontDownsample;
    Resolution out;
  };
  // MaxRes limits the longer side: 1920x1080 shrinks by 3 to 640x360, and a side equal to the
  // limit is left alone. 1000x3 scales to a height of 1.92, which is cut to 1, not rounded to 2.
  // With DontDownsample the size is kept, and even a MaxRes of 0 is accepted.
  const Case cases[] = {{1920, 1080, 640, false, {640, 360}},
                        {640, 480, 640, false, {640, 480}},
                        {1000, 3, 640, false, {640, 1}},
                        {4000, 3000, 640, true, {4000, 3000}},
                        {10, 10, 0, true, {10, 10}}};
  for (const Case& c : cases) {
    ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
    auto input = std::make_shared<ImageRGB>();
    input->allocate(c.width, c.height);
    scope.dataSet->set("In", input);
    SmartImageResizeAction action;
    action.setKey(0, "In");
    action.getAttributes().setAttributeS("MaxRes", std::to_string(c.maxRes));
    action.getAttributes().setAttributeS("DontDownsample", c.dontDownsample ? "1" : "0");
    ASSERT_TRUE(action.init(scope));
    // With the input already present, init creates the output in the input's type, before apply
    // has run.
    ASSERT_TRUE(scope.dataSet->get<ImageRGB>("ImageResized"));
    ASSERT_TRUE(action.apply(scope));
    EXPECT_EQ(scope.dataSet->get<ImageRGB>("ImageResized")->getResolution(), c.out) << c.width;
  }

  ActionScope scope(std::make_shared<DataSet>(), std::make_shared<ActionPipe>());
  SmartImageResizeAction action;
  action.setKey(0, "In");
  ASSERT_TRUE(action.init(scope));  // no input yet: no error
  EXPECT_EQ(thrownText([&] { action.apply(scope); }).rfind("\"In\" of type ", 0), 0u);
  auto empty = std::make_shared<ImageGREY>();
  scope.dataSet->set("In", empty);
  // The image was never allocated, so the error comes from the resize helper and passes through
  // the action unchanged.
  EXPECT_EQ(thrownText([&] { action.apply(scope); }), "ImageHelper::resize: Input image has size 0");
  action.getAttributes().setAttributeS("MaxRes", "0");
  // The input is still empty, so this message shows that MaxRes is checked before the resize is
  // tried.
  EXPECT_EQ(thrownText([&] { action.apply(scope); }), "SmartImageResizeAction: MaxRes must be greater than 0");
  scope.dataSet->set("ImageResized", std::make_shared<ImageRGBA>());
  // MaxRes is still 0 here, so the type of an existing output is compared with the input's before
  // MaxRes is checked.
  EXPECT_EQ(thrownText([&] { action.apply(scope); }),
            "DataSet::getOrCreateOfSameType: Types ImageRGBA and ImageGREY do not match");
}
