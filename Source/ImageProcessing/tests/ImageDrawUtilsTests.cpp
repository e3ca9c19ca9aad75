/*
 * Checks how debug overlays are merged into images: which overlay pixels count as set for each
 * pixel type, how a list is folded into one picture, and how a grey image is enlarged to the
 * camera resolution first. Small filled images make single changed pixels easy to spot. The last
 * large test chains scaling and merging and compares the result with the same steps done in
 * OpenCV, byte for byte.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVImageDrawUtils.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// The pixel type depends on I, so callers can name the image type and pass a plain value for it.
template <typename I>
std::shared_ptr<I> filled(unsigned width, unsigned height, typename I::PixelType value) {
  auto image = std::make_shared<I>();
  image->allocate(width, height);
  for (std::size_t i = 0; i < image->getPixelCount(); ++i) image->getPixels()[i] = value;
  return image;
}

// Size and type are compared first because cv::norm throws when they differ; the short circuit
// turns a mismatch into a plain false.
bool samePixels(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

}  // namespace

TEST(CombineImages, RgbaReplacesWholePixelsWhereAlphaIsSet) {
  auto target = filled<ImageRGBA>(4, 3, PixelRGBA{1, 2, 3, 4});
  // Bright colours with alpha 0 must leave no trace, so alpha alone decides whether a pixel is
  // taken.
  auto overlay = filled<ImageRGBA>(4, 3, PixelRGBA{200, 200, 200, 0});
  ImageDrawUtils::combineImages(*overlay, *target);
  for (std::size_t i = 0; i < target->getPixelCount(); ++i) ASSERT_EQ(target->getPixels()[i].r, 1);

  // Alpha 1 is the smallest set value. The pixel is copied whole, including that alpha; blending
  // would leave red close to 1 instead of 9.
  overlay->getPixels()[5] = PixelRGBA{9, 8, 7, 1};
  ImageDrawUtils::combineImages(*overlay, *target);
  for (std::size_t i = 0; i < target->getPixelCount(); ++i) {
    const PixelRGBA p = target->getPixels()[i];
    if (i == 5) {
      EXPECT_EQ(p.r, 9);
      EXPECT_EQ(p.g, 8);
      EXPECT_EQ(p.b, 7);
      EXPECT_EQ(p.a, 1);
    } else {
      EXPECT_EQ(p.r, 1);
      EXPECT_EQ(p.a, 4);
    }
  }
}

TEST(CombineImages, RgbMixesChannelsAndGreyAndFloatReplaceSetValues) {
  auto rgbTarget = filled<ImageRGB>(2, 1, PixelRGB{10, 20, 30});
  auto rgbOverlay = filled<ImageRGB>(2, 1, PixelRGB{0, 0, 0});
  // For RGB a zero channel means unset and the channels are judged separately: {0, 99, 0} over
  // {10, 20, 30} gives {10, 99, 30}.
  rgbOverlay->getPixels()[1] = PixelRGB{0, 99, 0};
  ImageDrawUtils::combineImages(*rgbOverlay, *rgbTarget);
  EXPECT_EQ(rgbTarget->getPixels()[0].g, 20);
  EXPECT_EQ(rgbTarget->getPixels()[1].r, 10);
  EXPECT_EQ(rgbTarget->getPixels()[1].g, 99);
  EXPECT_EQ(rgbTarget->getPixels()[1].b, 30);

  auto greyTarget = filled<ImageGREY>(3, 1, PixelGREY{50});
  auto greyOverlay = filled<ImageGREY>(3, 1, PixelGREY{0});
  greyOverlay->getPixels()[2].value = 7;
  ImageDrawUtils::combineImages(*greyOverlay, *greyTarget);
  EXPECT_EQ(greyTarget->getPixels()[1].value, 50);
  EXPECT_EQ(greyTarget->getPixels()[2].value, 7);

  auto floatTarget = filled<ImageFLOAT>(3, 1, PixelFLOAT{0.5f});
  // In float images negative values and NaN both mean unset, so of the three pixels just the 0.25
  // reaches the target.
  auto floatOverlay = filled<ImageFLOAT>(3, 1, PixelFLOAT{-1.0f});
  floatOverlay->getPixels()[0].value = 0.25f;
  floatOverlay->getPixels()[1].value = std::numeric_limits<float>::quiet_NaN();
  ImageDrawUtils::combineImages(*floatOverlay, *floatTarget);
  EXPECT_EQ(floatTarget->getPixels()[0].value, 0.25f);
  EXPECT_EQ(floatTarget->getPixels()[1].value, 0.5f);
  EXPECT_EQ(floatTarget->getPixels()[2].value, 0.5f);
}

TEST(CombineImages, DifferentSizesAndUnsupportedPairs) {
  Testing::CapturedLog log;
  auto target = filled<ImageGREY>(3, 3, PixelGREY{5});
  auto bigger = filled<ImageGREY>(4, 3, PixelGREY{100});
  // Differing sizes are skipped silently, whereas the differing types below leave a message.
  ImageDrawUtils::combineImages(*bigger, *target);
  EXPECT_EQ(target->getPixels()[0].value, 5);
  EXPECT_TRUE(log.lines.empty()) << log.lines;

  // Same size as the target, so the pixel types are the sole reason for the refusal.
  auto rgba = filled<ImageRGBA>(3, 3, PixelRGBA{255, 255, 255, 255});
  ImageDrawUtils::combineImages(*rgba, *target);
  EXPECT_EQ(target->getPixels()[0].value, 5);
  EXPECT_NE(log.lines.find("ImageDrawUtils::combineImages: Unsupported or incompatible image types: ImageRGBA, ImageGREY\n"),
            std::string::npos)
      << log.lines;
}

TEST(CombineImageList, Cases) {
  EXPECT_EQ(ImageDrawUtils::combineImageList({}), nullptr);
  EXPECT_EQ(ImageDrawUtils::combineImageList({std::make_shared<ImageGREY>()}), nullptr);
  auto single = filled<ImageGREY>(2, 2, PixelGREY{3});
  // A single usable image is returned as the same object, not as a copy, so changing the result
  // changes the input.
  EXPECT_EQ(ImageDrawUtils::combineImageList({single}), single);

  auto grey = filled<ImageGREY>(2, 1, PixelGREY{40});
  auto lines = filled<ImageRGBA>(2, 1, PixelRGBA{0, 0, 0, 0});
  lines->getPixels()[1] = PixelRGBA{255, 0, 0, 255};
  // Grey and RGBA cannot be merged directly, so the grey image is converted first. Where the
  // overlay alpha is 0 the grey 40 shows with alpha 255; the other pixel becomes red.
  auto combined = std::dynamic_pointer_cast<ImageRGBA>(ImageDrawUtils::combineImageList({grey, lines}));
  ASSERT_TRUE(combined);
  // The result must be a separate object, otherwise the overlay would be drawn into the caller's
  // grey image.
  EXPECT_NE(combined.get(), static_cast<Image*>(grey.get()));
  EXPECT_EQ(combined->getPixels()[0].r, 40);
  EXPECT_EQ(combined->getPixels()[0].g, 40);
  EXPECT_EQ(combined->getPixels()[0].a, 255);
  EXPECT_EQ(combined->getPixels()[1].r, 255);
  EXPECT_EQ(combined->getPixels()[1].g, 0);
  // Leading empty images and null entries are passed over.
  auto second = ImageDrawUtils::combineImageList({nullptr, std::make_shared<ImageRGBA>(), grey});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->getWidth(), 2u);
}

TEST(ScaleGreyToRGBA, EmptyGreyGivesAnEmptyImage) {
  ImageGREY empty;
  auto result = ImageDrawUtils::scaleGreyToRGBA(empty, IntrinsicData());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->getWidth(), 0u);
  EXPECT_EQ(result->getHeight(), 0u);
}

TEST(DebugOverlay, ScaledGreyWithLineModelMatchesOpenCv) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> byte(0, 255);
  ImageGREY grey;
  grey.allocate(320, 240);
  for (std::size_t i = 0; i < grey.getPixelCount(); ++i) grey.getPixels()[i].value = static_cast<uint8_t>(byte(rng));
  grey.setTimeStamp(12.0);
  // The target size comes from the intrinsics, so 320x240 is doubled to 640x480.
  const IntrinsicData intrinsics = IntrinsicData::makeGuessed(Resolution(640, 480));

  auto debug = ImageDrawUtils::scaleGreyToRGBA(grey, intrinsics);
  ASSERT_EQ(debug->getWidth(), 640u);
  ASSERT_EQ(debug->getHeight(), 480u);
  // The enlarged picture does not take over the time stamp of its source.
  EXPECT_NE(debug->getTimeStamp(), 12.0);

  ImageRGBA lineModel;
  lineModel.allocate(640, 480);
  for (std::size_t i = 0; i < lineModel.getPixelCount(); ++i) {
    // About 20 in 256 pixels are drawn. The others keep random colours with alpha 0, so copying
    // one by mistake would show.
    const bool drawn = byte(rng) < 20;
    // Braced initialisers are evaluated from left to right, which keeps the order of the random
    // draws fixed. 1 + byte % 255 lies in 1 to 255, so a drawn pixel cannot end up with alpha 0.
    lineModel.getPixels()[i] = PixelRGBA{uint8_t(byte(rng)), uint8_t(byte(rng)), uint8_t(byte(rng)),
                                         uint8_t(drawn ? 1 + byte(rng) % 255 : 0)};
  }
  ImageDrawUtils::combineImages(lineModel, *debug);

  cv::Mat scaled, expected;
  cv::resize(imageToCvMat(grey), scaled, cv::Size(640, 480), 0, 0, cv::INTER_LINEAR);
  // The conversion fills alpha with 255, as the enlarged grey image must have where no line covers
  // it.
  cv::cvtColor(scaled, expected, cv::COLOR_GRAY2RGBA);
  cv::Mat lines = imageToCvMat(lineModel);
  std::vector<cv::Mat> channels;
  cv::split(lines, channels);
  // The mask picks pixels with non-zero alpha and copyTo moves all four channels, the same
  // whole-pixel rule as combineImages. The destination already has the right size and type, so its
  // unmasked pixels are kept.
  lines.copyTo(expected, channels[3] > 0);
  EXPECT_TRUE(samePixels(imageToCvMat(*debug), expected));
}

// Tests both limits and the first value beyond each, where a plain cast to a byte would wrap -1 to
// 255 and 256 to 0.
TEST(ClampToByte, Limits) {
  EXPECT_EQ(ImageDrawUtils::clampToByte(-1), 0);
  EXPECT_EQ(ImageDrawUtils::clampToByte(0), 0);
  EXPECT_EQ(ImageDrawUtils::clampToByte(255), 255);
  EXPECT_EQ(ImageDrawUtils::clampToByte(256), 255);
}
