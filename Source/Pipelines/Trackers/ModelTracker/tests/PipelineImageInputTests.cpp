// The camera images a model-tracker node receives: the single-image input,
// multi-view frames, the per-step camera references and their clones.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "ModelTracker/KRVModelTrackerPipelineHelper.h"
#include "ModelTracker/KRVPipelineData.h"
#include "TestSupport/KRVTestExceptionText.h"
#include "TestSupport/KRVTestLogCapture.h"

namespace KRV {
namespace {

using InputCamera = PipelineData::CameraInput;

// The 2 × 1 RGBA frame (10, 20, 30, 40), (255, 255, 255, 0).
std::shared_ptr<ImageRGBA> twoPixelRGBA(double timeStamp = 7.5) {
  // The two pixels separate colour from alpha. The first has a different value in every channel,
  // so a swapped channel shows up; the second is white with alpha 0, so a conversion that weighted
  // by alpha would turn it black.
  auto image = std::make_shared<ImageRGBA>();
  image->allocate(2, 1);
  image->getPixels()[0] = {10, 20, 30, 40};
  image->getPixels()[1] = {255, 255, 255, 0};
  image->setTimeStamp(timeStamp);
  return image;
}

// Pixels count upwards from first in storage order, so a 3 × 2 image with first 9 holds 9 to 14.
// The cast wraps above 255, so keep first plus the pixel count within 256 if the values must stay
// distinct.
std::shared_ptr<ImageGREY> greyImage(unsigned width, unsigned height, uint8_t first, double timeStamp = 3.0) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(width, height);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i].value = uint8_t(first + i);
  image->setTimeStamp(timeStamp);
  return image;
}

// Copies the pixels out in storage order so that a whole image can be compared in one expectation.
// An empty image gives an empty vector.
std::vector<uint8_t> greyValues(const ImageGREY& image) {
  std::vector<uint8_t> values;
  for (std::size_t i = 0; i < image.getPixelCount(); ++i) values.push_back(image.getPixels()[i].value);
  return values;
}

// Counts lines, not occurrences: a line that holds the text twice counts once. The search is for a
// substring, so whatever the log puts around the message does not matter.
std::size_t countContaining(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t count = 0;
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) ++count;
  return count;
}

// Both texts end in a line break, which must be part of the captured line for the search to match.
// They differ only in the function named at the start, which tells the two input paths apart.
const char* const kSingleImageWarning =
    "ModelTrackerPipelineHelper::setImage: Called with grey but useColor is set. Improve performance by setting "
    "`tracker.parameters.useColor` to false.\n";
const char* const kMultiViewWarning =
    "ModelTracker_v1::setImage: Called with grey but useColor is set. Improve performance by setting "
    "`tracker.parameters.useColor` to false.\n";

TEST(PipelineImageInputTest, RGBAImageIsConvertedIntoTheExistingImageObjects) {
  for (const bool useColor : {false, true}) {
    SCOPED_TRACE(useColor);
    std::vector<InputCamera> cameras(1);
    // Copying the record copies its shared pointers, not the pixels, so the copy remembers which
    // image objects were there before the call.
    const InputCamera before = cameras[0];
    ModelTrackerPipelineHelper::setImage(twoPixelRGBA(), cameras, useColor);
    const InputCamera& camera = cameras[0];
    // The objects stay; whoever shares them sees the new frame.
    EXPECT_EQ(camera.greyImage, before.greyImage);
    EXPECT_EQ(camera.colorImage, before.colorImage);
    EXPECT_EQ(camera.colorImageRGBA, before.colorImageRGBA);

    // The grey value 20 is both the mean of 10, 20 and 30 and the green channel, so this pixel
    // does not pin down the formula. The white pixel gives 255 although its alpha is 0, so alpha
    // plays no part.
    EXPECT_EQ(greyValues(*camera.greyImage), (std::vector<uint8_t>{20, 255}));
    EXPECT_EQ(camera.greyImage->getTimeStamp(), 7.5);
    EXPECT_TRUE(camera.displayImage->getResolution().isEmpty()) << "the display input writes it";
    // Without useColor only the grey image is filled; the two colour images keep their empty
    // resolution. With it, the RGB image drops alpha and the RGBA image keeps it, here 40.
    if (useColor) {
      ASSERT_EQ(camera.colorImage->getWidth(), 2u);
      const PixelRGB* rgb = camera.colorImage->getPixels();
      EXPECT_EQ((std::vector<int>{rgb[0].r, rgb[0].g, rgb[0].b, rgb[1].r, rgb[1].g, rgb[1].b}),
                (std::vector<int>{10, 20, 30, 255, 255, 255}));
      ASSERT_EQ(camera.colorImageRGBA->getWidth(), 2u);
      EXPECT_EQ(camera.colorImageRGBA->getPixels()[0].a, 40);
      EXPECT_EQ(camera.colorImage->getTimeStamp(), 7.5);
    } else {
      EXPECT_TRUE(camera.colorImage->getResolution().isEmpty());
      EXPECT_TRUE(camera.colorImageRGBA->getResolution().isEmpty());
    }
  }
}

TEST(PipelineImageInputTest, GreyImageWithColorWarnsOnEveryCallAndExpandsTheColourImages) {
  std::vector<InputCamera> cameras(1);
  Testing::LogCapture log;
  // The same record is used for both frames, and each call must log its own warning. The
  // multi-view path, tested further down, logs only the first time.
  for (int frame = 0; frame < 2; ++frame) ModelTrackerPipelineHelper::setImage(greyImage(2, 1, 100), cameras, true);
  EXPECT_EQ(countContaining(log.take(), kSingleImageWarning), 2u);

  // Grey expands by repeating the value in each colour channel and setting alpha to 255, so pixel
  // 1 with grey 101 becomes (101, 101, 101, 255).
  const PixelRGBA* rgba = cameras[0].colorImageRGBA->getPixels();
  EXPECT_EQ((std::vector<int>{rgba[1].r, rgba[1].g, rgba[1].b, rgba[1].a}), (std::vector<int>{101, 101, 101, 255}));
  const PixelRGB* rgb = cameras[0].colorImage->getPixels();
  EXPECT_EQ((std::vector<int>{rgb[0].r, rgb[0].g, rgb[0].b}), (std::vector<int>{100, 100, 100}));
  EXPECT_EQ(greyValues(*cameras[0].greyImage), (std::vector<uint8_t>{100, 101}));

  // The earlier take() has emptied the capture, so what is left here can only come from this call.
  // Without useColor a grey image is the expected input and nothing is logged.
  ModelTrackerPipelineHelper::setImage(greyImage(2, 1, 100), cameras, false);
  EXPECT_TRUE(log.take().empty());
}

TEST(PipelineImageInputTest, SingleImageInputIgnoresWhatItCannotUse) {
  // The RGB image has real pixels, so it is its class that makes the input unusable, not its size.
  auto rgb = std::make_shared<ImageRGB>();
  rgb->allocate(2, 1);
  const std::vector<std::pair<const char*, std::shared_ptr<Image>>> ignored = {
      {"null", nullptr}, {"empty grey", std::make_shared<ImageGREY>()}, {"RGB", rgb}};
  for (const auto& [name, image] : ignored) {
    SCOPED_TRACE(name);
    std::vector<InputCamera> cameras(1);
    // A usable 3 × 2 image goes in first. If the second call cleared or resized anything, the
    // values 9 to 14 or the colour width 3 would be lost.
    ModelTrackerPipelineHelper::setImage(greyImage(3, 2, 9), cameras, true);
    ModelTrackerPipelineHelper::setImage(image, cameras, true);
    EXPECT_EQ(greyValues(*cameras[0].greyImage), (std::vector<uint8_t>{9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(cameras[0].colorImage->getWidth(), 3u);
  }
  // The single-image input writes to the first record and does not create one. An empty list
  // therefore throws instead of being ignored like an unusable image.
  std::vector<InputCamera> none;
  EXPECT_THROW(ModelTrackerPipelineHelper::setImage(greyImage(2, 1, 0), none, false), std::out_of_range);
}

// Builds a frame whose views can be told apart by number: view i has the focal value 1 + i and is
// shifted by i along x. View 2 therefore carries 3.0 and 2.0. A null entry makes a view without an
// image.
std::shared_ptr<Pipeline::MultiViewFrame> multiViewFrame(const std::vector<std::shared_ptr<Image>>& images) {
  auto frame = std::make_shared<Pipeline::MultiViewFrame>();
  for (std::size_t i = 0; i < images.size(); ++i) {
    Pipeline::MultiViewFrame::View view;
    view.image = images[i];
    view.intrinsic = IntrinsicData(Resolution(2, 1), 1.0 + double(i), 1.0, 0.5, 0.5, 0.0);
    view.transform = EuclideanTransform(OXM::Math::Vector3d(double(i), 0.0, 0.0), {1.0, 0.0, 0.0, 0.0}, true);
    frame->views.push_back(view);
  }
  return frame;
}

TEST(PipelineImageInputTest, MultiViewFrameMakesOneRecordPerViewAndKeepsExistingObjects) {
  PipelineData data;
  // Holding the pointer from before the first frame lets the test show that record 0 keeps its
  // image object while the list grows to three and later shrinks to one.
  const auto firstGrey = data.cameras[0].greyImage;
  PipelineData::setMultiViewFrame(data.cameras, multiViewFrame({twoPixelRGBA(), greyImage(2, 1, 50), nullptr}),
                                  false);
  ASSERT_EQ(data.cameras.size(), 3u);
  EXPECT_EQ(data.cameras[0].greyImage, firstGrey);
  EXPECT_EQ(greyValues(*data.cameras[0].greyImage), (std::vector<uint8_t>{20, 255}));
  EXPECT_EQ(data.cameras[0].displayImage->getPixels()[0].a, 40) << "display is a copy of the RGBA view";
  EXPECT_TRUE(data.cameras[0].colorImage->getResolution().isEmpty());
  // A grey view without colour: the display image is its RGBA expansion.
  const PixelRGBA& display = data.cameras[1].displayImage->getPixels()[1];
  EXPECT_EQ((std::vector<int>{display.r, display.g, display.b, display.a}), (std::vector<int>{51, 51, 51, 255}));
  // Every view's pose and intrinsics are taken, with or without an image.
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data.cameras[i].cameraPose.getTranslation()[0], double(i));
    EXPECT_DOUBLE_EQ(data.cameras[i].intrinsic.getFxNorm(), 1.0 + double(i));
    EXPECT_DOUBLE_EQ(data.cameras[i].displayIntrinsic.getFxNorm(), 1.0 + double(i));
  }
  // The view without an image still gets a record, whose images stay empty.
  EXPECT_TRUE(data.cameras[2].greyImage->getResolution().isEmpty());

  // The list follows the number of views in both directions, so records of views that are gone
  // disappear.
  PipelineData::setMultiViewFrame(data.cameras, multiViewFrame({greyImage(2, 1, 1)}), false);
  ASSERT_EQ(data.cameras.size(), 1u);
  EXPECT_EQ(data.cameras[0].greyImage, firstGrey);
}

TEST(PipelineImageInputTest, MultiViewFrameRefusesOtherImageClassesAfterTheViewsBefore) {
  PipelineData data;
  auto rgb = std::make_shared<ImageRGB>();
  rgb->allocate(2, 1);
  // Views are handled in order. The grey view at position 0 is already written when the RGB view
  // at position 1 throws, so a refused frame can leave part of itself behind.
  EXPECT_EQ(Testing::messageOf([&] {
              PipelineData::setMultiViewFrame(data.cameras, multiViewFrame({greyImage(2, 1, 70), rgb}), false);
            }),
            "Cannot convert given camera image to required types");
  // Here the RGB view comes first, so nothing is written before the exception and record 0 still
  // holds 70 and 71 from the previous call. Asking for colour does not make RGB acceptable.
  EXPECT_THROW(PipelineData::setMultiViewFrame(data.cameras, multiViewFrame({rgb}), true), InternalError);
  ASSERT_EQ(data.cameras.size(), 1u);
  EXPECT_EQ(greyValues(*data.cameras[0].greyImage), (std::vector<uint8_t>{70, 71}));
}

// The multi-view warning is written once per process; no other test of this
// program sends grey multi-view frames with colour.
TEST(PipelineImageInputTest, MultiViewGreyWithColorWarnsOncePerProcess) {
  PipelineData data;
  // The capture has to exist before the first frame, because only that frame logs the warning.
  Testing::LogCapture log;
  for (int frame = 0; frame < 3; ++frame)
    PipelineData::setMultiViewFrame(data.cameras, multiViewFrame({greyImage(2, 1, 10, 4.0)}), true);
  EXPECT_EQ(countContaining(log.take(), kMultiViewWarning), 1u);
  const InputCamera& camera = data.cameras[0];
  // With colour, a grey view fills the display, RGB and RGBA images alike. Pixel 0 is 10 and pixel
  // 1 is 11 in each colour channel, and the display image also takes over the time stamp.
  const PixelRGBA& display = camera.displayImage->getPixels()[0];
  EXPECT_EQ((std::vector<int>{display.r, display.a}), (std::vector<int>{10, 255}));
  EXPECT_EQ(camera.displayImage->getTimeStamp(), 4.0);
  EXPECT_EQ(camera.colorImage->getPixels()[1].g, 11);
  EXPECT_EQ(camera.colorImageRGBA->getPixels()[1].b, 11);
}

TEST(PipelineImageInputTest, SelectedCamerasShareTheRecordImagesAndClonesKeepTheirPixels) {
  PipelineData data;
  PipelineData::setMultiViewFrame(data.cameras, multiViewFrame({greyImage(2, 1, 1), greyImage(2, 1, 5, 2.5)}), false);
  // The depth image is filled by hand, as the grey views bring none. Its width of 4 shows below
  // that the reference carries the depth of record 1.
  data.cameras[1].depthImage.allocate(4, 2);
  // The result follows the order of the index list and may repeat a camera: positions 0 and 2 both
  // refer to record 1, position 1 to record 0.
  const std::vector<CameraFrameReference> references = PipelineData::selectCameras(data, {1, 0, 1});
  ASSERT_EQ(references.size(), 3u);
  EXPECT_EQ(references[0].greyImage, data.cameras[1].greyImage);
  EXPECT_EQ(references[1].greyImage, data.cameras[0].greyImage);
  EXPECT_EQ(references[0].displayImage, data.cameras[1].displayImage);
  EXPECT_EQ(references[0].colorImage, data.cameras[1].colorImage);
  EXPECT_EQ(references[0].cameraPose.getTranslation()[0], 1.0);
  EXPECT_EQ(references[0].depthImage.getWidth(), 4u);

  const CameraFrameReference clone = references[0].clone();
  EXPECT_NE(clone.greyImage, references[0].greyImage);
  EXPECT_NE(clone.displayImage, references[0].displayImage);
  EXPECT_EQ(clone.greyImage->getTimeStamp(), 2.5) << "the step reports the cloned image's time stamp";

  // The new frame is written into the existing image objects. The reference shares them and now
  // reads 90 and 91, while the clone has its own pixels and keeps 5 and 6. Work that outlasts a
  // frame therefore needs a clone.
  PipelineData::setMultiViewFrame(data.cameras, multiViewFrame({greyImage(2, 1, 1), greyImage(2, 1, 90)}), false);
  EXPECT_EQ(greyValues(*references[0].greyImage), (std::vector<uint8_t>{90, 91}));
  EXPECT_EQ(greyValues(*clone.greyImage), (std::vector<uint8_t>{5, 6}));

  // Moving hands over the shared pointers and leaves the source null, which the standard
  // guarantees for a moved-from shared_ptr. The images themselves stay where they are.
  CameraFrameReference moved = references[2];
  const CameraFrameReference target = std::move(moved);
  EXPECT_EQ(moved.greyImage, nullptr);
  EXPECT_EQ(target.greyImage, data.cameras[1].greyImage);
  // A default reference has null images, and cloning has to pass the null on instead of reading
  // through it.
  const CameraFrameReference withoutImages;
  EXPECT_EQ(withoutImages.clone().greyImage, nullptr);
}

TEST(PipelineImageInputTest, SelectingAMissingCameraIsRefused) {
  PipelineData data;
  // A new PipelineData has one record, so index 1 is just past the end and -1 is below the range.
  // The valid index 0 ahead of them does not save the call, and the message names the index that
  // failed.
  for (const int32_t index : {1, -1}) {
    EXPECT_EQ(Testing::messageOf([&] { PipelineData::selectCameras(data, {0, index}); }),
              "Cannot select camera " + std::to_string(index) + ": only 1 camera records");
  }
  // Selecting no cameras is valid and gives an empty list.
  EXPECT_TRUE(PipelineData::selectCameras(data, {}).empty());
}

}  // namespace
}  // namespace KRV
