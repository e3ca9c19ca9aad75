#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DataBases/KRVImage.h"
#include "KLTTracker/KRVKLTMaskPatch.h"

using namespace KRV;

namespace {

// A 64 × 64 grey ramp: value = (x + 2·y) mod 256.
std::shared_ptr<ImageGREY> ramp() {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) image->getPixels()[y * 64 + x].value = static_cast<uint8_t>((x + 2 * y) % 256);
  return image;
}

int maskSum(const KLTMaskPatch& patch) {
  int sum = 0;
  for (int i = 0; i < patch.getWidth() * patch.getHeight(); ++i) sum += static_cast<int>(patch.mask[i]);
  return sum;
}

}  // namespace

TEST(KLTMaskPatch, SamplingThroughAHomography) {
  const auto image = ramp();
  KLTMaskPatch patch(5, 5);
  ASSERT_EQ(patch.mask.size(), static_cast<std::size_t>(patch.getBufferSize()));

  // The identity about (20, 30): every pixel sampled, in both precisions.
  const double H[9] = {1.0, 0.0, 20.0, 0.0, 1.0, 30.0, 0.0, 0.0, 1.0};
  const float Hf[9] = {1.0f, 0.0f, 20.0f, 0.0f, 1.0f, 30.0f, 0.0f, 0.0f, 1.0f};
  for (bool single : {false, true}) {
    ASSERT_TRUE(single ? patch.sampleProjectiveMasked(image.get(), Hf) : patch.sampleProjectiveMasked(image.get(), H));
    EXPECT_EQ(maskSum(patch), 121) << single;
    EXPECT_EQ(patch.getPixels()[0], static_cast<float>(15 + 2 * 25)) << single;
    EXPECT_EQ(patch.getPixels()[5 * 11 + 5], static_cast<float>(20 + 2 * 30)) << single;
  }

  // Beyond the right border (columns 64 and on): value 0 and mask 0.
  const double right[9] = {1.0, 0.0, 62.0, 0.0, 1.0, 30.0, 0.0, 0.0, 1.0};
  ASSERT_TRUE(patch.sampleProjectiveMasked(image.get(), right));
  EXPECT_EQ(maskSum(patch), 7 * 11);
  EXPECT_EQ(patch.mask[9], 0.0f);
  EXPECT_EQ(patch.getPixels()[9], 0.0f);
  EXPECT_EQ(patch.mask[6], 1.0f);  // column 63

  // w ≤ 0 at a corner: false, mask as it was.
  std::fill(patch.mask.begin(), patch.mask.end(), 0.5f);
  const double behind[9] = {1.0, 0.0, 20.0, 0.0, 1.0, 30.0, 0.2, 0.0, 1.0};  // w = 0 at u = −5
  EXPECT_FALSE(patch.sampleProjectiveMasked(image.get(), behind));
  EXPECT_EQ(patch.mask[0], 0.5f);

  // No image, or an image without pixels.
  EXPECT_FALSE(patch.sampleProjectiveMasked(nullptr, H));
  const ImageGREY empty;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(patch.sampleProjectiveMasked(&empty, H));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Oh-oh! Kein Bild.\n");

  // A homography that sends the patch far away or to no number at all marks
  // every pixel invalid without reading outside the image.
  const double far[9] = {1.0, 0.0, 1.0e12, 0.0, 1.0, std::nan(""), 0.0, 0.0, 1.0};
  ASSERT_TRUE(patch.sampleProjectiveMasked(image.get(), far));
  EXPECT_EQ(maskSum(patch), 0);
}

TEST(KLTMaskPatch, MaskedStatisticsAndDrawing) {
  KLTMaskPatch patch(1, 0);  // 3 × 1
  std::fill(patch.mask.begin(), patch.mask.end(), 0.0f);
  for (int c = 0; c < 3; ++c) {
    patch.getPixels()[c] = static_cast<float>(c + 1);
    patch.mask[c] = 1.0f;
  }
  patch.setRegion(0, 3, 0, 1);
  double mean = 0.0, variance = 0.0;
  patch.computeMaskedMeanVariance(mean, variance);
  EXPECT_EQ(mean, 2.0);
  EXPECT_EQ(variance, 1.0);
  std::fill(patch.mask.begin(), patch.mask.end(), 0.0f);
  patch.computeMaskedMeanVariance(mean, variance);
  EXPECT_TRUE(std::isnan(mean));
  patch.getStoredMeanVariance(mean, variance);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(variance, 0.0);

  // Drawing clips to the image; the RGB form stops at the end of the data.
  patch.mask[1] = 1.0f;
  ImageGREY grey;
  grey.allocate(2, 2);
  patch.drawMaskInto(grey, -1, 1);
  EXPECT_EQ(grey.getPixels()[2].value, 255);
  EXPECT_EQ(grey.getPixels()[3].value, 0);
  ImageRGB rgb;
  rgb.allocate(2, 2);
  patch.drawPatchInto(rgb, 0, 1);
  EXPECT_EQ(rgb.getPixels()[2].r, 1);
  EXPECT_EQ(rgb.getPixels()[3].b, 2);
  patch.drawPatchInto(rgb, -2, 0);
  EXPECT_EQ(rgb.getPixels()[0].g, 3);
}
