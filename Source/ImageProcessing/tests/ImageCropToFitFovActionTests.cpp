/*
 * Tests the action that crops an image around its centre until the field of view is no larger than
 * a limit, and adapts the intrinsics to match. One test builds the action from the rendered camera
 * template, the others bind it by hand through BoundCrop or call its calculations directly. Inputs
 * and outputs travel through a DataSet under string keys: init prepares the output entries, apply
 * reads the inputs and fills them. The expected rectangles follow from the normalised focal
 * length, a minimum crop size and the image bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <opencv2/core.hpp>
#include <random>
#include <sstream>
#include <typeinfo>

#include "Actions/KRVActionPipe.h"
#include "Base/KRVException.h"
#include "Base/KRVTypeFactory.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImageCvMat.h"
#include "FileIO/KRVXMLSupport.h"
#include "ImageProcessing/KRVImageCropToFitFovAction.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "cpptempl/cpptemplParser.h"

using namespace KRV;

namespace {

// The capture action of the camera template's platform does not exist here;
// it only has to be readable.
class StandInAction : public Action {
 public:
  bool init(const ActionScope&) override { return true; }
  bool apply(const ActionScope&) override { return true; }
};

void registerStandIns() {
  // The function-local static makes the registration run once per process, however many tests call
  // this function.
  static const bool done = [] {
    TypeFactory::registerType(makeTypeDescriptor<StandInAction>("VideoSourceHoloLensAction", "Action"));
    return true;
  }();
  (void)done;
}

// Renders the template with fixed settings, wraps the result in a document and reads an ActionPipe
// from it. The action types it names must be known to the TypeFactory first, so registerStandIns
// has to run before this.
std::shared_ptr<ActionPipe> readCameraTemplate() {
  std::ifstream file(std::string(KW_RESOURCE_DIR) + "/tracking-devices/DeviceCamera_v1/VideoSource_HoloLens.kwt");
  std::stringstream text;
  text << file.rdbuf();
  cpptempl::data_map data;
  data["USE_RGBA_IMAGE"] = std::string("1");
  data["UNDISTORT_IMAGE"] = std::string("0");
  data["SMART_DOWNSAMPLE_DISABLED"] = std::string("0");
  data["SMART_DOWNSAMPLE_MAX_RES"] = std::string("640");
  // Macros are handed back as their own text, so none are evaluated while rendering.
  const cpptempl::MacroExpander macros = [](const std::string& macro) { return macro; };
  const std::string body =
      cpptempl::parse(text.str(), data, macros, cpptempl::RenderOptions(cpptempl::RenderOptions::EscapeXml));
  // The rendered text is a fragment; XML needs a single root element, and the ActionPipe element
  // gives the pipe something to read itself from.
  std::istringstream in("<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\"><ActionPipe name='camera'>" + body +
                        "</ActionPipe></Korvelle2>");
  XMLSupport xml;
  xml.parse(in);
  std::string name;
  EXPECT_TRUE(xml.hasChildren()) << body;
  // Moves from the root to the ActionPipe element, which is where read expects the parser to
  // stand.
  EXPECT_TRUE(xml.nextElement(name)) << body;
  auto pipe = std::make_shared<ActionPipe>();
  pipe->read(xml);
  return pipe;
}

std::shared_ptr<ImageRGBA> randomRGBA(unsigned width, unsigned height) {
  // The fixed seed gives the same picture on each run. Noise makes a crop that is off by one pixel
  // show up, which a flat colour would hide.
  std::mt19937 rng(11);
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(width, height);
  auto* bytes = reinterpret_cast<uint8_t*>(image->getPixels());
  for (std::size_t i = 0; i < image->getPixelCount() * 4; ++i) bytes[i] = static_cast<uint8_t>(rng());
  return image;
}

// Focal lengths are normalised by image width and height, so equal pixel focal lengths need fy =
// fx * width / height. For 1920x1080 and fx 0.5 that is 960 pixels both ways, with fy about 0.889.
IntrinsicData squarePixels(unsigned width, unsigned height, double fx) {
  return IntrinsicData(Resolution(width, height), fx, fx * width / height, 0.5, 0.5, 0.0);
}

// An action with its four keys bound and an empty DataSet. Tests add the inputs they need, so
// leaving one out is how a missing input is produced.
struct BoundCrop {
  BoundCrop() {
    action->setKey(0, "Image");
    action->setKey(1, "Cropped");
    action->setKey(2, "Intrinsic");
    action->setKey(3, "CroppedIntrinsic");
    scope.dataSet = std::make_shared<DataSet>();
    scope.actionPipe = std::make_shared<ActionPipe>();
  }
  std::shared_ptr<ImageCropToFitFovAction> action = std::make_shared<ImageCropToFitFovAction>();
  ActionScope scope;
};

}  // namespace

// With fx 0.5 the image spans 90 degrees across. Limiting it to 70 scales it by tan(35) / tan(45)
// = 0.7002, so 1920x1080 becomes 1344x756, centred at ((1920 - 1344) / 2, (1080 - 756) / 2) =
// (288, 162).
TEST(ImageCropToFitFovAction, CameraTemplateCropsToTheFieldOfView) {
  registerStandIns();
  auto pipe = readCameraTemplate();
  auto crop = std::dynamic_pointer_cast<ImageCropToFitFovAction>(pipe->find("ImageCropToFitFovAction"));
  ASSERT_TRUE(crop);
  EXPECT_EQ(crop->getFovMax(), 70.0);

  ActionScope scope(std::make_shared<DataSet>(), pipe);
  auto image = randomRGBA(1920, 1080);
  scope.dataSet->set("ImageLarge", image);
  scope.dataSet->set("IntrinsicLarge", std::make_shared<IntrinsicDataPerspective>(squarePixels(1920, 1080, 0.5)));
  ASSERT_TRUE(crop->init(scope));
  ASSERT_TRUE(crop->apply(scope));

  auto cropped = scope.dataSet->get<ImageRGBA>("CroppedImage");
  ASSERT_TRUE(cropped);
  ASSERT_EQ(cropped->getWidth(), 1344u);
  ASSERT_EQ(cropped->getHeight(), 756u);
  const cv::Mat expected = imageToCvMat(*image)(cv::Rect(288, 162, 1344, 756));
  EXPECT_EQ(cv::norm(imageToCvMat(*cropped), expected, cv::NORM_INF), 0.0);

  auto intrinsics = scope.dataSet->get<IntrinsicDataPerspective>("CroppedIntrinsic");
  ASSERT_TRUE(intrinsics);
  const IntrinsicData& k = intrinsics->getIntrinsicData();
  EXPECT_EQ(k.getWidth(), 1344u);
  EXPECT_EQ(k.getHeight(), 756u);
  // The focal length in pixels stays 960 while the image shrinks, so the normalised values grow:
  // 960 / 1344 = 0.7143 and 960 / 756 = 1.2698. A centred crop keeps the principal point at 0.5.
  EXPECT_NEAR(k.getFxNorm(), 0.714285714, 1e-9);
  EXPECT_NEAR(k.getFyNorm(), 1.269841270, 1e-9);
  EXPECT_NEAR(k.getCxNorm(), 0.5, 1e-12);
  EXPECT_NEAR(k.getCyNorm(), 0.5, 1e-12);
}

TEST(ImageCropToFitFovAction, RectangleTable) {
  struct Case {
    unsigned width, height;
    double fx, fy, fovMax;
    IntRect rect;
  };
  const double squareY = 0.5 * 1920 / 1080;
  // The larger of the field-of-view scale and the minimum-size scale wins, capped at the full
  // image. For fx 0.3 and 70 degrees the first is 0.420 and the second 480 / 1080 = 0.444, giving
  // 853x480 at x = 1067 / 2 = 533. The 400x300 image is already below the minimum size and stays
  // whole, as do limits of 180 degrees and more.
  const Case cases[] = {
      {1920, 1080, 0.5, squareY, 70, {288, 162, 1344, 756}},
      {1920, 1080, 0.5, squareY, 90, {0, 0, 1920, 1080}},
      {640, 480, 1.14, 1.52, 70, {0, 0, 640, 480}},
      {1920, 1080, 0.3, 0.3 * 1920 / 1080, 70, {533, 300, 853, 480}},
      {1280, 960, 0.4, 0.4 * 1280 / 960, 30, {320, 240, 640, 480}},
      {400, 300, 0.2, 0.2 * 400 / 300, 30, {0, 0, 400, 300}},
      {1920, 1080, 0.5, squareY, 180, {0, 0, 1920, 1080}},
      {1920, 1080, 0.5, squareY, 500, {0, 0, 1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fx " << c.fx << " FovMax " << c.fovMax);
    ImageCropToFitFovAction action;
    action.setFovMax(c.fovMax);
    const IntrinsicData k(Resolution(c.width, c.height), c.fx, c.fy, 0.5, 0.5, 0.0);
    const IntRect rect = action.computeCropRect(k);
    EXPECT_EQ(rect.x, c.rect.x);
    EXPECT_EQ(rect.y, c.rect.y);
    EXPECT_EQ(rect.width, c.rect.width);
    EXPECT_EQ(rect.height, c.rect.height);
  }
  ImageCropToFitFovAction action;
  action.setFovMax(90);
  // A limit equal to the actual 90 degrees gives a scale slightly above 1, not exactly 1. The 90
  // degree row of the table shows that the rectangle still ends at the image border.
  EXPECT_NEAR(action.getFovScale(squarePixels(1920, 1080, 0.5)), 1.00000004, 1e-8);
  EXPECT_GT(action.getFovScale(squarePixels(1920, 1080, 0.5)), 1.0);
  EXPECT_NEAR(action.getMinSizeScale(squarePixels(1920, 1080, 0.3)), 480.0 / 1080.0, 1e-15);
}

// A float image is accepted, but its pixels are not cropped: the output image stays empty while
// the intrinsics are still reduced to 1344.
TEST(ImageCropToFitFovAction, FloatImageCropsTheIntrinsicsOnly) {
  BoundCrop crop;
  auto image = std::make_shared<ImageFLOAT>();
  image->allocate(1920, 1080);
  crop.scope.dataSet->set("Image", image);
  crop.scope.dataSet->set("Intrinsic", std::make_shared<IntrinsicDataPerspective>(squarePixels(1920, 1080, 0.5)));
  ASSERT_TRUE(crop.action->init(crop.scope));
  ASSERT_TRUE(crop.action->apply(crop.scope));
  EXPECT_EQ(crop.scope.dataSet->get<ImageFLOAT>("Cropped")->getWidth(), 0u);
  EXPECT_EQ(crop.scope.dataSet->get<IntrinsicDataPerspective>("CroppedIntrinsic")->getIntrinsicData().getWidth(), 1344u);
}

TEST(ImageCropToFitFovAction, InitNeedsEveryKeyAndAnImage) {
  Testing::CapturedLog log;
  BoundCrop crop;
  crop.action->setKey(3, "");
  EXPECT_FALSE(crop.action->init(crop.scope));
  EXPECT_NE(log.lines.find("ImageCropToFitFovAction::init: Not all keys are set.\n"), std::string::npos) << log.lines;

  BoundCrop withoutImage;
  // Without an image init fails, yet the intrinsics output has been created by then, so a false
  // result does not mean an untouched DataSet.
  EXPECT_FALSE(withoutImage.action->init(withoutImage.scope));
  EXPECT_TRUE(withoutImage.scope.dataSet->get<IntrinsicDataPerspective>("CroppedIntrinsic"));

  BoundCrop mismatch;
  // The output has to have the same type as the input. Both images are empty here, so the types
  // alone trigger the exception.
  mismatch.scope.dataSet->set("Image", std::make_shared<ImageRGBA>());
  mismatch.scope.dataSet->set("Cropped", std::make_shared<ImageGREY>());
  try {
    mismatch.action->init(mismatch.scope);
    FAIL() << "no exception";
  } catch (const InternalError& error) {
    EXPECT_STREQ(error.what(), "DataSet::getOrCreateOfSameType: Types ImageGREY and ImageRGBA do not match");
  }
}

// Calls apply without init. The intrinsics are looked up before the image, so the missing inputs
// are reported in that order as the test adds them.
TEST(ImageCropToFitFovAction, ApplyRefusesMissingInputsAndShortImages) {
  BoundCrop crop;
  try {
    crop.action->apply(crop.scope);
    FAIL() << "no exception";
  } catch (const InternalError& error) {
    // typeid names differ between compilers, so the expected message is assembled at run time.
    EXPECT_EQ(std::string(error.what()), std::string("\"Intrinsic\" of type ") + typeid(IntrinsicDataPerspective).name() +
                                             " does not exists in DataSet");
  }
  crop.scope.dataSet->set("Intrinsic", std::make_shared<IntrinsicDataPerspective>(squarePixels(1920, 1080, 0.5)));
  try {
    crop.action->apply(crop.scope);
    FAIL() << "no exception";
  } catch (const InternalError& error) {
    EXPECT_EQ(std::string(error.what()),
              std::string("\"Image\" of type ") + typeid(Image).name() + " does not exists in DataSet");
  }

  // The crop rectangle is computed in the pixels of the intrinsics. Its right edge at 288 + 1344 =
  // 1632 would lie beyond this 1280 pixel wide image.
  auto small = randomRGBA(1280, 720);
  crop.scope.dataSet->set("Image", small);
  auto output = std::make_shared<ImageRGBA>();
  // The odd 3x3 size reveals whether the output was reallocated before the size check threw.
  output->allocate(3, 3);
  crop.scope.dataSet->set("Cropped", output);
  try {
    crop.action->apply(crop.scope);
    FAIL() << "no exception";
  } catch (const InternalError& error) {
    EXPECT_STREQ(error.what(),
                 "ImageCropToFitFovAction::apply: the image (1280x720) is smaller than its intrinsics (1920x1080)");
  }
  EXPECT_EQ(output->getWidth(), 3u);
  EXPECT_EQ(crop.scope.dataSet->get<IntrinsicDataPerspective>("CroppedIntrinsic")->getIntrinsicData().getWidth(), 640u);
}

TEST(ImageCropToFitFovAction, FovMaxMustBeFinite) {
  Testing::CapturedLog log;
  ImageCropToFitFovAction action;
  EXPECT_TRUE(action.getAttributes().setAttributeS("FovMax", "60"));
  EXPECT_EQ(action.getFovMax(), 60.0);
  // Non-finite values are logged and dropped, so the 60 set through the attribute remains.
  action.setFovMax(std::numeric_limits<double>::quiet_NaN());
  action.setFovMax(std::numeric_limits<double>::infinity());
  EXPECT_EQ(action.getFovMax(), 60.0);
  EXPECT_NE(log.lines.find("FovMax must be a finite number"), std::string::npos) << log.lines;
}
