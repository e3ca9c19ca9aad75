/*
 * Checks pixel-type conversion and resizing on images small enough to work out by hand. Images are
 * filled through their pixel arrays, passed through copyImage or resize, and read back, with time
 * stamps checked alongside the pixels. Bilinear output is compared with OpenCV instead of
 * hand-made numbers, and refused input is recognised by its exact exception text.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Base/KRVException.h"
#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

TEST(CopyImage, ConvertsBetweenPixelTypes) {
  ImageRGB rgb;
  rgb.allocate(1, 1);
  rgb.getPixels()[0] = PixelRGB{10, 20, 30};
  rgb.setTimeStamp(3.0);
  ImageGREY grey;
  ImageFunctions::copyImage(rgb, grey);
  // (10 + 2 * 20 + 30) / 4 and the plain mean both give 20, so this value does not tell a
  // green-weighted average from an even one.
  EXPECT_EQ(grey.getPixels()[0].value, 20);
  EXPECT_EQ(grey.getTimeStamp(), 3.0);

  ImageRGBA rgba;
  // Casting to the base class hides the pixel types from overload resolution, so the conversion
  // has to be picked from the run-time types.
  ImageFunctions::copyImage(static_cast<const Image&>(grey), static_cast<Image&>(rgba));
  EXPECT_EQ(rgba.getPixels()[0].r, 20);
  EXPECT_EQ(rgba.getPixels()[0].b, 20);
  EXPECT_EQ(rgba.getPixels()[0].a, 255);

  ImageFLOAT flt;
  flt.allocate(3, 1);
  flt.getPixels()[0].value = 0.5f;
  flt.getPixels()[1].value = 1.0f;
  flt.getPixels()[2].value = std::numeric_limits<float>::quiet_NaN();
  // The destination is still 1x1 here and must be resized to 3x1. 0.5 * 255 = 127.5 is cut to 127,
  // and NaN becomes 0.
  ImageFunctions::copyImage(flt, grey);
  EXPECT_EQ(grey.getPixels()[0].value, 127);
  EXPECT_EQ(grey.getPixels()[1].value, 255);
  EXPECT_EQ(grey.getPixels()[2].value, 0);
  ImageFunctions::copyImage(flt, rgb);
  EXPECT_EQ(rgb.getPixels()[1].g, 255);

  ImageRGBA white;
  white.allocate(1, 1);
  white.getPixels()[0] = PixelRGBA{255, 255, 255, 0};
  ImageFunctions::copyImage(white, flt);
  EXPECT_EQ(flt.getWidth(), 1u);
  EXPECT_EQ(flt.getPixels()[0].value, 1.0f);
}

TEST(CopyImage, EmptySourcesAndUnknownTypes) {
  ImageGREY grey;
  grey.allocate(4, 4);
  ImageRGBA emptyColour;
  emptyColour.setTimeStamp(8.0);
  // An empty colour source leaves the 4x4 destination as it is but still hands over its time
  // stamp; the empty RGB source below shrinks the same destination to width 0.
  ImageFunctions::copyImage(emptyColour, grey);
  EXPECT_EQ(grey.getWidth(), 4u);
  EXPECT_EQ(grey.getTimeStamp(), 8.0);
  ImageRGB emptyRgb;
  ImageFunctions::copyImage(emptyRgb, grey);
  EXPECT_EQ(grey.getWidth(), 0u);

  Testing::CapturedLog log;
  ImageGREY16 deep;
  deep.allocate(2, 2);
  grey.allocate(1, 1);
  ImageFunctions::copyImage(deep, grey);
  EXPECT_EQ(grey.getWidth(), 1u);
  ImageFunctions::copyImage(grey, deep);
  EXPECT_EQ(deep.getWidth(), 2u);
  EXPECT_NE(log.lines.find("ImageFunctions::copyImage: unknown type '"), std::string::npos) << log.lines;
}

TEST(Resize, NearestNeighbourShortcutsAndBilinear) {
  ImageGREY grey;
  grey.allocate(8, 8);
  for (std::size_t i = 0; i < grey.getPixelCount(); ++i) grey.getPixels()[i].value = static_cast<uint8_t>(i);
  grey.setTimeStamp(2.0);
  ImageGREY out;
  ImageHelper::resize(grey, out, Resolution(4, 4), 0);
  EXPECT_EQ(out.getTimeStamp(), 2.0);
  // Index 5 of the 4x4 output is (1, 1), which takes source pixel (2, 2), value 18: the top left
  // of its 2x2 block, not an average.
  EXPECT_EQ(out.getPixels()[5].value, grey.getPixels()[2 * 8 + 2].value);
  ImageHelper::resize(grey, out, Resolution(2, 2), 0);
  EXPECT_EQ(out.getPixels()[3].value, grey.getPixels()[4 * 8 + 4].value);
  ImageHelper::resize(grey, out, Resolution(8, 8), 0);
  EXPECT_EQ(out.getPixels()[63].value, 63);

  ImageHelper::resize(grey, out, Resolution(13, 5), 1);
  cv::Mat expected;
  cv::resize(imageToCvMat(grey), expected, cv::Size(13, 5), 0, 0, cv::INTER_LINEAR);
  EXPECT_EQ(cv::norm(imageToCvMat(out), expected, cv::NORM_INF), 0.0);
}

TEST(Resize, Failures) {
  ImageGREY grey, out;
  ImageRGB rgb;
  grey.allocate(4, 4);
  try {
    ImageHelper::resize(grey, rgb, Resolution(2, 2), 0);
    // FAIL returns from the test function without throwing, so the handler below cannot swallow
    // it.
    FAIL();
  } catch (const InternalError& error) {
    EXPECT_STREQ(error.what(), "ImageHelper::resize: Incompatible image types: ImageGREY, ImageRGB");
  }
  ImageGREY empty;
  try {
    ImageHelper::resize(empty, out, Resolution(2, 2), 1);
    FAIL();
  } catch (const InternalError& error) {
    EXPECT_STREQ(error.what(), "ImageHelper::resize: Input image has size 0");
  }
}
