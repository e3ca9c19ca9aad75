// The per-camera images a model-tracker node publishes: display images,
// an anchor's line-model and debug images by camera, and the output image
// with the line model drawn over the camera image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "ModelTracker/KRVModelTrackerPipelineHelper.h"
#include "TestSupport/KRVTestExceptionText.h"

namespace KRV {
namespace {

// Index 2 is just past the two records and yields null, where selecting a missing camera for a
// step throws.
TEST(PipelineImageOutputTest, DisplayImageByCameraIndex) {
  const std::vector<PipelineData::CameraInput> cameras(2);
  EXPECT_EQ(ModelTrackerPipelineHelper::getCameraDisplayImage(cameras, 1), cameras[1].displayImage);
  EXPECT_EQ(ModelTrackerPipelineHelper::getCameraDisplayImage(cameras, 2), nullptr);
}

TEST(PipelineImageOutputTest, AnchorImagesAreFoundByTheCameraPositionInTheAnchorList) {
  // Images are stored by position in this list, not by camera index: camera 2 is at position 0 and
  // camera 0 at position 1. Only one image is stored, so only camera 2 has one.
  const std::vector<int32_t> cameraList = {2, 0};
  const auto stored = std::make_shared<ImageRGBA>();
  const std::vector<std::shared_ptr<Image>> lineModels = {stored};
  DebugImages debug{{stored}, true};

  EXPECT_EQ(ModelTrackerPipelineHelper::getLineModelImage(lineModels, cameraList, 2), stored);
  EXPECT_EQ(ModelTrackerPipelineHelper::getDebugImage(debug, cameraList, 2), stored);
  // Camera 1 is not in the list at all. That gives null, unlike a listed camera whose image is
  // missing, which throws.
  EXPECT_EQ(ModelTrackerPipelineHelper::getLineModelImage(lineModels, cameraList, 1), nullptr);
  // Camera 0 is at position 1, for which no image is stored: the message
  // names the position.
  EXPECT_EQ(Testing::messageOf([&] { ModelTrackerPipelineHelper::getLineModelImage(lineModels, cameraList, 0); }),
            "Cannot provide LineModelImage for camera 1: Too few cameras used");
  EXPECT_EQ(Testing::messageOf([&] { ModelTrackerPipelineHelper::getDebugImage(debug, cameraList, 0); }),
            "Cannot provide DebugImage for camera 1: Too few cameras used");

  // The switch is looked at before the position, so camera 0, which threw just above, now gives
  // null as well.
  debug.debugImagesEnabled = false;
  EXPECT_EQ(ModelTrackerPipelineHelper::getDebugImage(debug, cameraList, 2), nullptr);
  EXPECT_EQ(ModelTrackerPipelineHelper::getDebugImage(debug, cameraList, 0), nullptr);
}

TEST(PipelineImageOutputTest, OutputImageDrawsTheOverlayOnANewImage) {
  auto rgba = std::make_shared<ImageRGBA>();
  rgba->allocate(2, 1);
  rgba->getPixels()[0] = {1, 2, 3, 255};
  rgba->getPixels()[1] = {4, 5, 6, 255};
  auto grey = std::make_shared<ImageGREY>();
  grey->allocate(2, 1);
  // Only pixel 1 gets a value, and only pixel 1 is checked after the conversion.
  grey->getPixels()[1].value = 77;
  auto overlay = std::make_shared<ImageRGBA>();
  overlay->allocate(2, 1);
  overlay->getPixels()[0] = {200, 0, 0, 0};  // transparent: not drawn
  overlay->getPixels()[1] = {0, 200, 0, 255};

  // Without a camera image there is no output, even when an overlay is given.
  EXPECT_EQ(ModelTrackerPipelineHelper::makeOutputImage(nullptr, overlay), nullptr);
  EXPECT_EQ(ModelTrackerPipelineHelper::makeOutputImage(rgba, nullptr), rgba) << "shared, not copied";

  // A grey camera image cannot be shared as RGBA output, so it is expanded into a new image: 77
  // becomes (77, 77, 77, 255).
  const auto fromGrey = ModelTrackerPipelineHelper::makeOutputImage(grey, nullptr);
  ASSERT_NE(fromGrey, nullptr);
  const PixelRGBA& converted = fromGrey->getPixels()[1];
  EXPECT_EQ((std::vector<int>{converted.r, converted.g, converted.b, converted.a}),
            (std::vector<int>{77, 77, 77, 255}));

  const auto drawn = ModelTrackerPipelineHelper::makeOutputImage(rgba, overlay);
  ASSERT_NE(drawn, rgba);
  // Pixel 0 keeps its red value 1 because the overlay has alpha 0 there, despite its red of 200.
  // Pixel 1 has alpha 255, so the overlay's green 200 replaces the camera's 5.
  EXPECT_EQ(drawn->getPixels()[0].r, 1);
  EXPECT_EQ(drawn->getPixels()[1].g, 200);
  EXPECT_EQ(rgba->getPixels()[1].g, 5) << "the camera image is never changed";
}

}  // namespace
}  // namespace KRV
