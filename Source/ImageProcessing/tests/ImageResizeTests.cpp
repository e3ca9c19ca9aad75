/*
 * Checks resizing, half sampling, gradients and simple pixel maps on small images whose right
 * answers can be computed by hand or by a second method. References are input pixels looked up by
 * index, OpenCV's bilinear resize, or a plain rewrite of the gradient formula. Most tests reuse
 * one output image across calls of different sizes, so they also check that an output is resized
 * to fit. Error paths are compared by their full message, which pins down which check fires first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TestSupport/KRVTestJson.h"

using namespace KRV;
using Testing::thrownText;

TEST(Resize, NearestNeighbourShortcutsAndBilinear) {
  ImageGREY grey;
  grey.allocate(8, 8);
  // Each pixel holds its own index, so an output value tells which input pixel it came from.
  for (std::size_t i = 0; i < grey.getPixelCount(); ++i) grey.getPixels()[i].value = static_cast<uint8_t>(i);
  grey.setTimeStamp(2.0);
  ImageGREY out;
  ImageHelper::resize(grey, out, Resolution(4, 4), 0);
  EXPECT_EQ(out.getTimeStamp(), 2.0);
  // Output pixel 5 of the 4 x 4 image is (1, 1) and must copy input (2, 2), value 18. At 2 x 2 the
  // step is 4, so (1, 1) copies (4, 4), value 36.
  EXPECT_EQ(out.getPixels()[5].value, grey.getPixels()[2 * 8 + 2].value);
  ImageHelper::resize(grey, out, Resolution(2, 2), 0);
  EXPECT_EQ(out.getPixels()[3].value, grey.getPixels()[4 * 8 + 4].value);
  ImageHelper::resize(grey, out, Resolution(8, 8), 0);
  EXPECT_EQ(out.getPixels()[63].value, 63);

  ImageHelper::resize(grey, out, Resolution(13, 5), 1);
  cv::Mat expected;
  cv::resize(imageToCvMat(grey), expected, cv::Size(13, 5), 0, 0, cv::INTER_LINEAR);
  // The largest absolute difference being zero means every pixel equals OpenCV's.
  EXPECT_EQ(cv::norm(imageToCvMat(out), expected, cv::NORM_INF), 0.0);
}

TEST(Resize, Failures) {
  ImageGREY grey, out;
  ImageRGB rgb;
  grey.allocate(4, 4);
  try {
    ImageHelper::resize(grey, rgb, Resolution(2, 2), 0);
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

namespace {

ImageGREY numberedGrey(unsigned width, unsigned height) {
  ImageGREY grey;
  grey.allocate(width, height);
  // The value wraps at 256, so pixel 37 holds 259 - 256 = 3. As 7 is odd, 256 pixels in a row all
  // differ, and a copy shifted by a few columns shows.
  for (std::size_t i = 0; i < grey.getPixelCount(); ++i) grey.getPixels()[i].value = static_cast<uint8_t>(i * 7);
  return grey;
}

}  // namespace

TEST(HalfSample, DecimatesTheEvenRowsAndColumns) {
  const ImageGREY big = numberedGrey(640, 480);
  ImageGREY half, resized, quarter;
  ImageHelper::halfSample(big, half);
  ImageHelper::resize(big, resized, Resolution(320, 240), 0);
  EXPECT_EQ(cv::norm(imageToCvMat(half), imageToCvMat(resized), cv::NORM_INF), 0.0);
  ImageHelper::resize(big, quarter, Resolution(160, 120), 0);
  // A quarter of each side means a step of 4, so (5, 3) copies (20, 12).
  EXPECT_EQ(quarter.getPixels()[3 * 160 + 5].value, big.getPixels()[12 * 640 + 20].value);

  const ImageGREY odd = numberedGrey(641, 481);
  ImageHelper::halfSample(odd, half);
  ASSERT_EQ(half.getResolution(), Resolution(320, 240));
  // An odd last row and column are dropped: column 319 copies 638 and row 239 copies 478, so input
  // column 640 and row 480 go unused.
  EXPECT_EQ(half.getPixels()[239 * 320 + 319].value, odd.getPixels()[478 * 641 + 638].value);

  // One pixel halves to nothing, which is a valid 0 x 0 result; an input that is already empty is
  // refused instead.
  ImageHelper::halfSample(numberedGrey(1, 1), half);
  EXPECT_EQ(half.getResolution(), Resolution(0, 0));

  ImageGREY empty;
  empty.allocate(0, 4);
  EXPECT_EQ(thrownText([&] { ImageHelper::halfSample(empty, half); }),
            "downsampleHalfResolution: Input image has size 0");
  ImageRGB rgb;
  // The input is empty as well, so this message shows that the types are checked before the size.
  EXPECT_EQ(thrownText([&] { ImageHelper::halfSample(empty, rgb); }),
            "ImageHelper::halfSample: Incompatible image types: ImageGREY, ImageRGB");
}

// Widths around the sixteen-pixel blocks of the grey path, each output
// pixel checked against the input pixel it must copy.
TEST(HalfSample, GreyRowsOfEveryWidthKeepTheEvenPixels) {
  // 32 pixels give exactly sixteen outputs and 34 give one more. With odd widths the last column
  // is dropped, yet the input rows are still the full width apart, so a wrong stride shows in the
  // second output row.
  for (const unsigned width : {2u, 3u, 31u, 32u, 33u, 34u, 64u, 65u, 97u}) {
    const ImageGREY input = numberedGrey(width, 5);
    ImageGREY half;
    ImageHelper::halfSample(input, half);
    ASSERT_EQ(half.getResolution(), Resolution(width / 2, 2));
    for (unsigned y = 0; y < 2; ++y)
      for (unsigned x = 0; x < width / 2; ++x)
        ASSERT_EQ(half.getPixels()[y * (width / 2) + x].value, input.getPixels()[2 * y * width + 2 * x].value)
            << "width " << width << " at " << x << ", " << y;
  }
}

TEST(ResizeRules, DownscaledSizeAndFactors) {
  struct Case {
    Resolution in;
    uint64_t max;
    Resolution out;
  };
  // The longer side is limited to max and the shorter follows the ratio, truncated: 999 * 320 /
  // 1000 = 319.68 becomes 319. Smaller images are not enlarged, and 0 x 0 stays empty, not raised
  // to one pixel.
  const Case cases[] = {{{300, 200}, 320, {300, 200}},  {{1280, 720}, 320, {320, 180}},
                        {{1920, 1080}, 320, {320, 180}}, {{1000, 999}, 320, {320, 319}},
                        {{200, 1000}, 320, {64, 320}},   {{0, 0}, 640, {0, 0}},
                        // A side the ratio takes below one pixel keeps one.
                        {{640, 480}, 1, {1, 1}},         {{5000, 3}, 320, {320, 1}}};
  for (const Case& c : cases) EXPECT_EQ(ImageHelper::getDownscaledSize(c.in, c.max), c.out) << c.in.getWidth();

  const ImageGREY wide = numberedGrey(101, 4);
  ImageGREY out;
  ImageHelper::resizeByFactor(wide, out, 0.5, 1.0, 0);
  // Here the size is rounded, not truncated: 101 * 0.5 = 50.5 gives 51, and 101 * 0.25 = 25.25
  // gives 25.
  EXPECT_EQ(out.getWidth(), 51u);
  ImageHelper::resizeByFactor(wide, out, 0.25, 1.0, 0);
  EXPECT_EQ(out.getWidth(), 25u);

  ImageHelper::resizeToMaxSize(numberedGrey(1280, 720), out, 640);
  EXPECT_EQ(out.getResolution(), Resolution(640, 360));
  ImageHelper::resizeToMaxSize(numberedGrey(640, 480), out, 1);
  EXPECT_EQ(out.getResolution(), Resolution(1, 1));

  // A factor that leaves no pixel is refused with the SDK's error, not the
  // resampler's.
  for (const double factor : {0.0, 0.001, -1.0})
    EXPECT_THROW(ImageHelper::resizeByFactor(wide, out, factor, 1.0, 1), InternalError) << factor;
}

// Random RGB pixels reach every sign and size of difference: each direction
// equals atan2(gy, gx) / π folded into [0, 1], bit for bit, and each
// magnitude the hypotenuse over the largest one.
TEST(Gradient, RandomPixelsMatchTheFormula) {
  ImageRGB rgb;
  rgb.allocate(97, 61);
  uint32_t state = 12345;
  for (std::size_t i = 0; i < rgb.getPixelCount(); ++i) {
    uint8_t* p = &rgb.getPixels()[i].r;
    for (int c = 0; c < 3; ++c) {
      // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same
      // everywhere. The top byte is used because the low bits of such a generator repeat after
      // short periods.
      state = state * 1664525u + 1013904223u;
      p[c] = static_cast<uint8_t>(state >> 24);
    }
  }
  GradientImages gradient(rgb, 20);
  // Returns the signed channel difference of largest size, where >= lets a later channel win a
  // tie: (-30, 12, 30) gives 30. The sign has to survive because the direction depends on it.
  const auto strongest = [&](std::size_t a, std::size_t b) {
    const uint8_t* plus = &rgb.getPixels()[a].r;
    const uint8_t* minus = &rgb.getPixels()[b].r;
    int best = 0;
    for (int c = 0; c < 3; ++c) {
      const int d = plus[c] - minus[c];
      if (c == 0 || std::abs(d) >= std::abs(best)) best = d;
    }
    return best;
  };
  std::vector<float> magnitude(rgb.getPixelCount(), 0.0f), direction(rgb.getPixelCount(), 0.0f);
  float largest = 0.0f;
  // The border is left out because a central difference needs a neighbour on both sides; its
  // expected values stay 0.
  for (std::size_t y = 1; y + 1 < 61; ++y)
    for (std::size_t x = 1; x + 1 < 97; ++x) {
      const std::size_t i = y * 97 + x;
      const float gx = static_cast<float>(strongest(i + 1, i - 1));
      const float gy = static_cast<float>(strongest(i + 97, i - 97));
      // A pixel is dropped when neither component exceeds the threshold, so gx = 21 with gy = 5 is
      // kept and 20 with 20 is not.
      if (!(std::fabs(gx) > 20.0f) && !(std::fabs(gy) > 20.0f)) continue;
      magnitude[i] = std::sqrt(gx * gx + gy * gy);
      largest = std::max(largest, magnitude[i]);
      float d = std::atan2(gy, gx) / 3.1415927f;
      // Adding 1 to negative angles gives opposite gradients one direction: (40, -40) is -0.25 and
      // becomes 0.75, which (-40, 40) gives directly. The exception is the horizontal, where gx >
      // 0 gives 0 and gx < 0 gives 1.
      direction[i] = d < 0.0f ? d + 1.0f : d;
    }
  int wrong = 0;
  for (std::size_t i = 0; i < rgb.getPixelCount(); ++i) {
    wrong += gradient.direction.getPixels()[i].value != direction[i];
    // Testing for zero first avoids 0 / 0 should no pixel pass the threshold.
    wrong += gradient.magnitude.getPixels()[i].value != (magnitude[i] == 0.0f ? 0.0f : magnitude[i] / largest);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(Gradient, StepEdgeChannelRuleAndThreshold) {
  ImageGREY step;
  step.allocate(8, 5);
  for (unsigned y = 0; y < 5; ++y)
    for (unsigned x = 0; x < 8; ++x) step.getPixels()[y * 8 + x].value = x < 4 ? 0 : 255;
  GradientImages gradient(step, 10);
  for (unsigned y = 0; y < 5; ++y) {
    for (unsigned x = 0; x < 8; ++x) {
      // The difference spans two pixels, so the step between columns 3 and 4 shows in both: 255 -
      // 0 at each. The top and bottom rows are border and stay 0.
      const bool edge = (x == 3 || x == 4) && y >= 1 && y <= 3;
      EXPECT_EQ(gradient.magnitude.getPixels()[y * 8 + x].value, edge ? 1.0f : 0.0f) << x << "," << y;
      EXPECT_EQ(gradient.direction.getPixels()[y * 8 + x].value, 0.0f) << x << "," << y;
    }
  }
  for (std::size_t i = 0; i < step.getPixelCount(); ++i) step.getPixels()[i].value = 255 - step.getPixels()[i].value;
  ImageHelper::imageGradient(step, 10, gradient);
  // The inverted step has gx = -255 and gy = 0, and atan2 then gives π, which maps to 1.
  EXPECT_EQ(gradient.direction.getPixels()[2 * 8 + 3].value, 1.0f);
  // |gx| equal to the threshold is not above it.
  ImageHelper::imageGradient(step, 255, gradient);
  EXPECT_EQ(gradient.magnitude.getPixels()[2 * 8 + 3].value, 0.0f);

  // Channel differences (+40, −40, 0) in x: the later channel of the tie wins.
  ImageRGB rgb;
  rgb.allocate(3, 3);
  // Pixels 3 and 5 are the left and right neighbours of the centre pixel 4. Had the first channel
  // won, gx would be +40 and the direction 0.
  rgb.getPixels()[3] = PixelRGB{0, 40, 0};
  rgb.getPixels()[5] = PixelRGB{40, 0, 0};
  ImageHelper::imageGradient(rgb, 0, gradient);
  EXPECT_EQ(gradient.direction.getPixels()[4].value, 1.0f);  // gx < 0, gy = 0

  // A 2 x 2 image has no inner pixel, so the outputs take its size and hold zeros.
  ImageHelper::imageGradient(numberedGrey(2, 2), 0, gradient);
  EXPECT_EQ(gradient.magnitude.getResolution(), Resolution(2, 2));
  EXPECT_EQ(gradient.magnitude.getPixels()[3].value, 0.0f);
  ImageFLOAT floating;
  floating.allocate(3, 3);
  EXPECT_EQ(thrownText([&] { ImageHelper::imageGradient(floating, 0, gradient); }),
            "ImageHelper::imageGradient: Unsupported image type: ImageFLOAT");
  // The previous call left 2 x 2, so 3 x 3 shows that the outputs are resized before the type is
  // refused.
  EXPECT_EQ(gradient.direction.getResolution(), Resolution(3, 3));
}

TEST(PixelMaps, CenterAreaBinarizeAndSign) {
  const ImageGREY image = numberedGrey(640, 480);
  const BoundingBox box = ImageHelper::getImageCenterArea(image, 200, 100);
  // The area is centred: (640 - 200) / 2 = 220 and (480 - 100) / 2 = 190. The maximum is the
  // minimum plus the size.
  EXPECT_EQ(box.getMin().getX(), 220.0);
  EXPECT_EQ(box.getMin().getY(), 190.0);
  EXPECT_EQ(box.getMax().getX(), 420.0);
  EXPECT_EQ(box.getMax().getY(), 290.0);
  // Must exist before the call below, whose warning it captures.
  Testing::CapturedLog log;
  const BoundingBox clipped = ImageHelper::getImageCenterArea(image, 800, 100);
  EXPECT_EQ(clipped.getMin().getX(), 0.0);
  EXPECT_EQ(clipped.getMax().getX(), 640.0);
  EXPECT_NE(log.lines.find("The image dimensions (640, 480) are smaller than the required area (800, 100)"),
            std::string::npos)
      << log.lines;

  ImageGREY grey, out;
  grey.allocate(2, 1);
  grey.getPixels()[0].value = 127;
  grey.getPixels()[1].value = 128;
  // The threshold itself counts as white: 128 becomes 255 and 127 becomes 0.
  ImageHelper::binarize(grey, 128, out);
  EXPECT_EQ(out.getPixels()[0].value, 0);
  EXPECT_EQ(out.getPixels()[1].value, 255);

  ImageFLOAT sign;
  sign.allocate(4, 1);
  const float values[] = {2.0f, -1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
  for (int i = 0; i < 4; ++i) sign.getPixels()[i].value = values[i];
  ImageHelper::signToGrey(sign, out);
  // Positive gives 255, negative 155 and zero 0. A NaN is neither above nor below zero and ends up
  // as 0 too.
  const int expected[] = {255, 155, 0, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.getPixels()[i].value, expected[i]);
}
