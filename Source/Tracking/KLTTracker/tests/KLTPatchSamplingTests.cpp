#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>
#include <opencv2/core.hpp>

#include "KLTTestImages.h"
#include "KLTTracker/KRVKLTPatch.h"
#include "KLTTracker/KRVKLTProjection.h"
#include "KLTTracker/KRVKLTWarpRows.h"

using namespace KRV;

namespace {

// I(x, y) = (x + 3y) mod 256: bilinear interpolation of it is exact away
// from the wrap.
std::shared_ptr<ImageGREY> samplingRampImage(unsigned width, unsigned height) {
  auto image = std::make_shared<ImageGREY>();
  image->allocate(width, height);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) image->getPixels()[y * width + x].value = uint8_t((x + 3 * y) & 0xff);
  return image;
}

uint8_t at(const ImageGREY& image, int x, int y) { return image.getPixels()[y * image.getWidth() + x].value; }
float pixel(const KLTPatch& patch, int c, int r) { return patch.getPixels()[r * patch.getWidth() + c]; }

}  // namespace

TEST(KLTPatchSampling, TranslationClipsItsRegion) {
  const auto image = Testing::greyFromMat([] {
    cv::Mat noise(480, 640, CV_8U);
    cv::randu(noise, 0, 256);
    return noise;
  }());
  KLTPatch patch(10, 10);

  // An integer position copies the pixels.
  EXPECT_TRUE(patch.sample(*image, 100.0, 50.0));
  EXPECT_TRUE(patch.isRegionWhole());
  for (int r = 0; r < 21; ++r)
    for (int c = 0; c < 21; ++c) ASSERT_EQ(pixel(patch, c, r), at(*image, 90 + c, 40 + r));

  // Near the top-left corner the region starts at the image.
  patch.fill(-5.0f);
  EXPECT_TRUE(patch.sample(*image, 0.5, 0.5));
  EXPECT_EQ(patch.regionX0, 10);
  EXPECT_EQ(patch.regionX1, 21);
  EXPECT_EQ(patch.regionY0, 10);
  EXPECT_EQ(patch.regionY1, 21);
  EXPECT_EQ(pixel(patch, 9, 15), -5.0f);
  EXPECT_FLOAT_EQ(pixel(patch, 10, 10),
                  0.25f * (at(*image, 0, 0) + at(*image, 1, 0) + at(*image, 0, 1) + at(*image, 1, 1)));

  // At the last column the centre column has no right neighbour.
  EXPECT_TRUE(patch.sample(*image, 639.0, 240.0));
  EXPECT_EQ(patch.regionX1, 10);

  // Far outside nothing is read; the BI form still reports true.
  EXPECT_FALSE(patch.sample(*image, 2639.0, 240.0));
  EXPECT_TRUE(patch.isRegionWhole());
  EXPECT_TRUE(patch.sampleBI(*image, 2639.0, 240.0, 0.0, 1.0));
  EXPECT_FALSE(patch.sample(*image, std::nan(""), 240.0));
}

// sampleCleared leaves every value, region and result as fill(0) followed
// by sample does, also where a stale patch held other values.
TEST(KLTPatchSampling, SampleClearedEqualsFillThenSample) {
  const auto image = samplingRampImage(64, 48);
  const double positions[][2] = {{30.0, 20.0}, {30.25, 20.75}, {0.5, 0.5}, {63.0, 24.0}, {62.4, 47.2},
                                 {-9.5, 10.0}, {500.0, 10.0},  {1e12, 3.0}};
  for (const auto& p : positions) {
    KLTPatch expected(10, 10), cleared(10, 10);
    cleared.fill(-7.0f);
    cleared.setRegion(2, 5, 2, 5);
    expected.fill(0.0f);
    const bool sampled = expected.sample(*image, p[0], p[1]);
    EXPECT_EQ(cleared.sampleCleared(*image, p[0], p[1]), sampled) << p[0] << ", " << p[1];
    EXPECT_EQ(std::vector<int>({cleared.regionX0, cleared.regionX1, cleared.regionY0, cleared.regionY1}),
              std::vector<int>({expected.regionX0, expected.regionX1, expected.regionY0, expected.regionY1}));
    for (int i = 0; i < expected.getBufferSize(); ++i)
      ASSERT_EQ(cleared.getPixels()[i], expected.getPixels()[i]) << p[0] << ", " << p[1] << " element " << i;
  }
}

TEST(KLTPatchSampling, BilinearAndBrightnessContrast) {
  const auto image = samplingRampImage(64, 48);
  KLTPatch patch(3, 3);
  EXPECT_TRUE(patch.sample(*image, 20.25, 10.5));
  EXPECT_NEAR(pixel(patch, 3, 3), 20.25 + 3 * 10.5, 1e-4);
  EXPECT_TRUE(patch.sampleBI(*image, 20.25, 10.5, 10.0, 2.0));
  EXPECT_NEAR(pixel(patch, 3, 3), 2.0 * (20.25 + 31.5) + 10.0, 1e-3);
  EXPECT_TRUE(patch.sampleBI(*image, 20.0, 10.0, 200.0, 2.0));
  EXPECT_EQ(pixel(patch, 3, 3), 255.0f);
}

TEST(KLTPatchSampling, MarkRuleReportsValidityChanges) {
  const auto image = samplingRampImage(64, 48);
  KLTPatch patch(3, 3);
  // Centred two columns before the last: patch columns 5 and 6 lie beyond it.
  EXPECT_TRUE(patch.sampleScale(*image, 62.0, 20.0, 1.0, 1.0));
  EXPECT_EQ(pixel(patch, 4, 3), 63.0f + 60.0f);
  EXPECT_EQ(pixel(patch, 5, 3), -1.0f);
  EXPECT_EQ(pixel(patch, 6, 3), -1.0f);
  EXPECT_FALSE(patch.sampleScale(*image, 62.0, 20.0, 1.0, 1.0));

  const double identity[4] = {1.0, 0.0, 0.0, 1.0};
  EXPECT_TRUE(patch.sampleAffine(*image, identity, 30.0, 20.0));  // −1s become valid
  EXPECT_EQ(pixel(patch, 5, 3), 32.0f + 60.0f);
  const double scaled[4] = {2.0, 0.0, 0.0, 2.0};
  EXPECT_FALSE(patch.sampleAffineBI(*image, scaled, 30.0, 20.0, 0.0, 1.0));
  EXPECT_EQ(pixel(patch, 5, 3), 34.0f + 60.0f);
}

TEST(KLTPatchSampling, AffineInsideNeedsEveryCornerAndItsNeighbour) {
  const auto image = samplingRampImage(64, 48);
  KLTPatch patch(3, 3);
  const double identity[4] = {1.0, 0.0, 0.0, 1.0};
  patch.setRegion(1, 2, 1, 2);
  EXPECT_TRUE(patch.sampleAffineBIInside(*image, identity, 10.5, 10.0, 0.0, 1.0));
  EXPECT_TRUE(patch.isRegionWhole());
  EXPECT_FLOAT_EQ(pixel(patch, 3, 3), 10.5f + 30.0f);
  // A corner at x = W − 1 fails: its neighbour lies outside.
  EXPECT_FALSE(patch.sampleAffineBIInside(*image, identity, 60.0, 10.0, 0.0, 1.0));
  EXPECT_TRUE(patch.sampleAffineBIInside(*image, identity, 59.0, 10.0, 0.0, 1.0));
  EXPECT_TRUE(patch.sampleAffineBIInside(*image, identity, 20.0, 20.0, std::nan(""), 1.0));
  EXPECT_EQ(pixel(patch, 3, 3), 0.0f);
}

TEST(KLTPatchStatistics, MeanVarianceBrightnessSsdEntropy) {
  KLTPatch patch(10, 10);
  for (int i = 0; i < 441; ++i) patch.getPixels()[i] = float(i % 3 + 1);  // 1, 2, 3
  double mean = 0.0, variance = 0.0;
  patch.computeMeanVariance(mean, variance);
  EXPECT_DOUBLE_EQ(mean, 2.0);
  EXPECT_NEAR(variance, 441.0 * (2.0 / 3.0) / 440.0, 1e-12);  // sample variance

  KLTPatch other(10, 10);
  for (int i = 0; i < 441; ++i) other.getPixels()[i] = patch.getPixels()[i] * 2.0f + 5.0f;
  double brightness = 0.0, contrast = 0.0;
  patch.estimateBrightnessContrast(other, brightness, contrast);
  EXPECT_NEAR(contrast, 2.0, 1e-9);
  EXPECT_NEAR(brightness, 5.0, 1e-9);

  KLTPatch values(1, 0);  // 3 × 1
  values.getPixels()[0] = 100.0f;
  values.getPixels()[1] = 200.0f;
  values.getPixels()[2] = -1.0f;
  values.applyBrightnessContrast(10.0, 2.0);
  EXPECT_EQ(values.getPixels()[0], 210.0f);
  EXPECT_EQ(values.getPixels()[1], 255.0f);
  EXPECT_EQ(values.getPixels()[2], -1.0f);

  KLTPatch invalid(1, 1);
  invalid.fill(-1.0f);
  invalid.resetRegion();
  invalid.computeMeanVariance(mean, variance);
  EXPECT_TRUE(std::isnan(mean));
  EXPECT_TRUE(std::isnan(variance));

  KLTPatch shifted(10, 10);
  for (int i = 0; i < 441; ++i) shifted.getPixels()[i] = patch.getPixels()[i] + 1.0f;
  EXPECT_EQ(patch.ssd(patch), 0.0);
  EXPECT_DOUBLE_EQ(patch.ssd(shifted), 441.0 * 441.0 / 464.0);
  KLTPatch mask(10, 10);
  mask.getPixels()[0] = 1.0f;
  mask.getPixels()[5] = 1.0f;
  int32_t count = -1;
  EXPECT_DOUBLE_EQ(patch.maskedSsd(shifted, mask, count), 2.0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(patch.integerSum(shifted), 441 * 3);

  KLTPatch flat(10, 10);
  EXPECT_EQ(flat.entropy(), 0.0);
  KLTPatch two(0, 1, 0, 0);  // 2 × 1
  two.getPixels()[0] = 3.0f;
  two.getPixels()[1] = 200.0f;
  EXPECT_DOUBLE_EQ(two.entropy(), 1.0);
}

TEST(KLTPatchStatistics, DrawIntoAndIsInImage) {
  auto image = Testing::uniformGrey(8, 8, 0);
  KLTPatch patch(1, 1);
  for (int i = 0; i < 9; ++i) patch.getPixels()[i] = float(i) + 0.75f;
  patch.getPixels()[4] = 300.0f;  // low 8 bits of 300
  patch.drawInto(image, 6, 6);     // partly outside
  EXPECT_EQ(at(*image, 6, 6), 0);
  EXPECT_EQ(at(*image, 7, 7), 44);
  EXPECT_EQ(at(*image, 7, 6), 1);

  EXPECT_TRUE(isInImage(*image, 7.0, 7.0, 0));
  EXPECT_FALSE(isInImage(*image, 7.0, 7.0, 1));
  EXPECT_FALSE(isInImage(*image, -0.001, 2.0, 0));
  EXPECT_FALSE(isInImage(ImageGREY(), 0.0, 0.0, 0));
}

namespace {

std::shared_ptr<ImageGREY> noiseImage(int width, int height, unsigned seed) {
  cv::Mat noise(height, width, CV_8U);
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  return Testing::greyFromMat(noise);
}

std::vector<int> regionOf(const KLTPatch& patch) {
  return {patch.regionX0, patch.regionX1, patch.regionY0, patch.regionY1};
}

}  // namespace

// The masked sampler gives the translation sampler's values and region, and
// its mask says which region pixels have no neighbour of the mask value.
TEST(KLTPatchSampling, MaskedSamplingMatchesTheUnmaskedForm) {
  const auto image = noiseImage(64, 48, 7);
  // Values of 255 appear at about 1 in 256 pixels; add a block of them.
  for (int y = 20; y < 23; ++y)
    for (int x = 30; x < 33; ++x) image->getPixels()[y * 64 + x].value = 255;
  const double positions[][2] = {{31.0, 21.0}, {30.25, 20.75}, {0.5, 0.5},    {63.0, 24.0},
                                 {62.4, 47.2}, {-9.5, 10.0},   {500.0, 10.0}, {std::nan(""), 3.0}};
  for (const auto& p : positions) {
    SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
    KLTPatch expected(10, 10), masked(10, 10), mask(3, 3);
    expected.fill(-5.0f);
    masked.fill(-5.0f);
    mask.fill(7.0f);
    const bool sampled = expected.sample(*image, p[0], p[1]);
    masked.updateGradients();
    masked.sampleMasked(*image, mask, 255, p[0], p[1]);
    EXPECT_FALSE(masked.areGradientsValid());
    EXPECT_EQ(regionOf(masked), regionOf(expected));
    EXPECT_EQ(regionOf(mask), regionOf(expected));
    ASSERT_EQ(mask.getWidth(), 21);  // made the patch's geometry
    ASSERT_EQ(mask.getHeight(), 21);
    for (int i = 0; i < expected.getBufferSize(); ++i) ASSERT_EQ(masked.getPixels()[i], expected.getPixels()[i]) << i;

    const int startX = sampled ? static_cast<int>(std::floor(p[0])) - 10 : 0;
    const int startY = sampled ? static_cast<int>(std::floor(p[1])) - 10 : 0;
    int ones = 0, zeros = 0;
    for (int r = 0; r < 21; ++r)
      for (int c = 0; c < 21; ++c) {
        const bool inRegion = sampled && c >= masked.regionX0 && c < masked.regionX1 && r >= masked.regionY0 &&
                              r < masked.regionY1;
        float want = 0.0f;
        if (inRegion) {
          const int x = startX + c, y = startY + r;
          const bool hit = at(*image, x, y) == 255 || at(*image, x + 1, y) == 255 || at(*image, x, y + 1) == 255 ||
                           at(*image, x + 1, y + 1) == 255;
          want = hit ? 0.0f : 1.0f;
          (hit ? zeros : ones)++;
        }
        ASSERT_EQ(pixel(mask, c, r), want) << c << ", " << r;
      }
    // The spare elements belong to no pixel and are cleared too.
    for (int i = 21 * 21; i < mask.getBufferSize(); ++i) ASSERT_EQ(mask.getPixels()[i], 0.0f);
    if (p[0] == 31.0) {
      EXPECT_GE(zeros, 16);  // the 3 × 3 block masks a 4 × 4 square
      EXPECT_GT(ones, 300);
    }
  }
}

TEST(KLTPatchSampling, RotationBIMatchesTranslationAndAffine) {
  const auto image = samplingRampImage(64, 48);
  KLTPatch rotated(3, 3), reference(3, 3);

  // No rotation, identity mapping: the translation sampler's values.
  rotated.setRegion(1, 2, 1, 2);
  ASSERT_TRUE(rotated.sampleRotationBI(*image, 20.25, 10.5, 0.0, 0.0, 1.0));
  EXPECT_TRUE(rotated.isRegionWhole());
  ASSERT_TRUE(reference.sample(*image, 20.25, 10.5));
  for (int i = 0; i < 49; ++i) ASSERT_NEAR(rotated.getPixels()[i], reference.getPixels()[i], 1e-4) << i;

  // A rotation with brightness and contrast: the affine sampler with the
  // rotation matrix (which forms positions in single precision).
  const double theta = 0.3, brightness = -12.0, contrast = 1.5;
  const double A[4] = {std::cos(theta), -std::sin(theta), std::sin(theta), std::cos(theta)};
  ASSERT_TRUE(rotated.sampleRotationBI(*image, 30.4, 20.7, theta, brightness, contrast));
  reference.fill(0.0f);
  reference.resetRegion();
  reference.sampleAffineBI(*image, A, 30.4, 20.7, brightness, contrast);
  for (int i = 0; i < 49; ++i) ASSERT_NEAR(rotated.getPixels()[i], reference.getPixels()[i], 1e-3) << i;
  // Brightness and contrast are clamped to 0..255.
  ASSERT_TRUE(rotated.sampleRotationBI(*image, 30.0, 20.0, theta, 200.0, 2.0));
  EXPECT_EQ(pixel(rotated, 3, 3), 255.0f);

  // A corner outside the image (or a position that is no number) fails and
  // leaves the pixels and the region as they were.
  rotated.fill(-3.0f);
  rotated.setRegion(1, 2, 1, 2);
  const double failing[][3] = {{2.0, 20.0, 0.0},   {61.0, 20.0, 0.0}, {3.0, 20.0, 0.8},
                               {30.0, 44.5, 0.0},  {30.0, 20.0, std::nan("")},
                               {std::nan(""), 20.0, 0.0}};
  for (const auto& f : failing) {
    EXPECT_FALSE(rotated.sampleRotationBI(*image, f[0], f[1], f[2], 0.0, 1.0)) << f[0] << ", " << f[1];
    EXPECT_EQ(regionOf(rotated), std::vector<int>({1, 2, 1, 2}));
    for (int i = 0; i < rotated.getBufferSize(); ++i) ASSERT_EQ(rotated.getPixels()[i], -3.0f);
  }
  // The last column itself is inside: corners exactly on it pass.
  EXPECT_TRUE(rotated.sampleRotationBI(*image, 60.0, 20.0, 0.0, 0.0, 1.0));
  EXPECT_EQ(pixel(rotated, 6, 3), 63.0f + 60.0f);
}

TEST(KLTPatchSampling, ProjectiveBIInsideMatchesProjectiveInside) {
  const auto image = noiseImage(64, 48, 11);
  const double H[9] = {1.1, 0.05, 30.3, -0.02, 0.95, 20.7, 0.001, 0.0005, 1.0};
  KLTPatch bi(5, 5), reference(5, 5);
  for (KLTPatch* patch : {&bi, &reference}) {
    patch->fill(-2.0f);
    patch->setRegion(2, 9, 1, 6);  // the region is kept
  }
  ASSERT_TRUE(reference.sampleProjectiveInside(*image, H));
  ASSERT_TRUE(bi.sampleProjectiveBIInside(*image, H, 0.0, 1.0));
  EXPECT_EQ(regionOf(bi), std::vector<int>({2, 9, 1, 6}));
  for (int i = 0; i < bi.getBufferSize(); ++i) ASSERT_EQ(bi.getPixels()[i], reference.getPixels()[i]) << i;

  // The mapping in double precision, clamped to 0..255.
  ASSERT_TRUE(bi.sampleProjectiveBIInside(*image, H, -40.0, 1.7));
  for (int i = 0; i < bi.getBufferSize(); ++i) {
    const float v = reference.getPixels()[i];
    const float want = v == -2.0f ? -2.0f : static_cast<float>(std::clamp(double(v) * 1.7 - 40.0, 0.0, 255.0));
    ASSERT_EQ(bi.getPixels()[i], want) << i;
  }

  // h0 and h4 must be positive first: a mirrored patch inside the image is
  // sampled by the plain form and refused here.
  const double mirrored[9] = {-1.0, 0.0, 30.0, 0.0, 1.0, 20.0, 0.0, 0.0, 1.0};
  EXPECT_TRUE(reference.sampleProjectiveInside(*image, mirrored));
  const double flat[9] = {1.0, 0.0, 30.0, 0.0, 0.0, 20.0, 0.0, 0.0, 1.0};
  const double outside[9] = {1.0, 0.0, 60.0, 0.0, 1.0, 20.0, 0.0, 0.0, 1.0};
  const double nanH[9] = {1.0, 0.0, std::nan(""), 0.0, 1.0, 20.0, 0.0, 0.0, 1.0};
  bi.fill(-2.0f);
  bi.setRegion(2, 9, 1, 6);
  for (const double* refused : {mirrored, flat, outside, nanH}) {
    EXPECT_FALSE(bi.sampleProjectiveBIInside(*image, refused, 0.0, 1.0));
    for (int i = 0; i < bi.getBufferSize(); ++i) ASSERT_EQ(bi.getPixels()[i], -2.0f);
  }
  // w changing sign between the corners: inner pixels are read at the
  // border instead of outside the image.
  const double folding[9] = {1.0, 2.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.2, 0.01};
  KLTPatch tall(1, 1, 5, 5);
  ASSERT_TRUE(tall.sampleProjectiveBIInside(*image, folding, 0.0, 1.0));
  for (int i = 0; i < 3 * 11; ++i) {
    EXPECT_GE(tall.getPixels()[i], 0.0f);
    EXPECT_LE(tall.getPixels()[i], 255.0f);
  }
  // An empty region passes once the corners are inside.
  bi.setRegion(3, 3, 3, 3);
  EXPECT_TRUE(bi.sampleProjectiveBIInside(*image, H, 0.0, 1.0));
}

namespace {

uint32_t bitsOf(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// The per-pixel projective sample: the model's position, clamped into the
// image, and the bilinear value without the neighbours beyond the border.
float projectiveReference(const ImageGREY& image, const double* H, double dx, double dy) {
  double x = 0.0, y = 0.0;
  KLTDetail::projectOffset(H, dx, dy, x, y);
  const int64_t lastX = image.getWidth() - 1, lastY = image.getHeight() - 1;
  const int64_t X = std::clamp<int64_t>(static_cast<int64_t>(std::clamp(x, 0.0, double(lastX))), 0, lastX);
  const int64_t Y = std::clamp<int64_t>(static_cast<int64_t>(std::clamp(y, 0.0, double(lastY))), 0, lastY);
  return KLTDetail::bilinearBounded(reinterpret_cast<const uint8_t*>(image.getPixels()), image.getWidth(),
                                    image.getHeight(), X, Y, static_cast<float>(x - double(X)),
                                    static_cast<float>(y - double(Y)));
}

// The per-pixel affine sample in single precision with the mapping.
float affineReference(const ImageGREY& image, const double* A, double cx, double cy, double brightness,
                      double contrast, int dxInt, int dyInt) {
  const float dx = static_cast<float>(dxInt), dy = static_cast<float>(dyInt);
  const float x = static_cast<float>(cx) + static_cast<float>(A[0]) * dx + static_cast<float>(A[1]) * dy;
  const float y = static_cast<float>(cy) + static_cast<float>(A[2]) * dx + static_cast<float>(A[3]) * dy;
  const float X = std::floor(x), Y = std::floor(y), fx = x - X, fy = y - Y;
  const int ix = static_cast<int>(X), iy = static_cast<int>(Y);
  const float v = (1.0f - fx) * (1.0f - fy) * static_cast<float>(at(image, ix, iy)) +
                  fx * (1.0f - fy) * static_cast<float>(at(image, ix + 1, iy)) +
                  (1.0f - fx) * fy * static_cast<float>(at(image, ix, iy + 1)) +
                  fx * fy * static_cast<float>(at(image, ix + 1, iy + 1));
  const float mapped = std::clamp(v * static_cast<float>(contrast) + static_cast<float>(brightness), 0.0f, 255.0f);
  return std::isnan(mapped) ? 0.0f : mapped;
}

// The per-pixel translation sample at offset (dx, dy): the four neighbours'
// bilinear sum, left to right.
float translationReference(const ImageGREY& image, double px, double py, int dx, int dy) {
  const double fpx = std::floor(px), fpy = std::floor(py);
  const float fx = static_cast<float>(px - fpx), fy = static_cast<float>(py - fpy);
  const int x = static_cast<int>(fpx) + dx, y = static_cast<int>(fpy) + dy;
  return (1.0f - fx) * (1.0f - fy) * static_cast<float>(at(image, x, y)) +
         fx * (1.0f - fy) * static_cast<float>(at(image, x + 1, y)) +
         (1.0f - fx) * fy * static_cast<float>(at(image, x, y + 1)) + fx * fy * static_cast<float>(at(image, x + 1, y + 1));
}

}  // namespace

// The inside samplers compute four or eight pixels at a time where they
// can, with the baseline kernels and, where the processor has it, with the
// AVX2 ones; every value, and the statistics gathered while sampling, must
// be the very bits of the per-pixel expressions on either, on patches of
// every width remainder, with positions that reach the last column and row
// (where the per-pixel path takes over) and mappings that clamp at both
// ends; the translation sampler's rows likewise, clipped at the border.
TEST(KLTPatchSampling, InsideSamplersGiveThePerPixelValuesBitForBit) {
  const auto image = noiseImage(64, 48, 5);
  struct Case {
    const char* name;
    uint32_t halfLeft, halfRight, halfUp, halfDown;
    double H[9];
  };
  const Case cases[] = {
      {"identity, 21 wide", 10, 10, 10, 10, {1.0, 0.0, 30.25, 0.0, 1.0, 20.5, 0.0, 0.0, 1.0}},
      {"perspective, 16 wide", 7, 8, 5, 6, {1.1, 0.05, 30.3, -0.02, 0.95, 20.7, 0.001, 0.0005, 1.0}},
      {"scaled down, 3 wide", 1, 1, 2, 2, {0.5, 0.1, 12.7, 0.2, 0.6, 9.1, 0.002, -0.001, 1.0}},
      // The right column lands on the last image column, the bottom row on
      // the last row.
      {"touching the border, 8 wide", 3, 4, 3, 3, {1.0, 0.0, 59.0, 0.0, 1.0, 44.0, 0.0, 0.0, 1.0}},
      {"from the first column and row, 8 wide", 3, 4, 3, 3, {1.0, 0.0, 3.0, 0.0, 1.0, 3.0, 0.0, 0.0, 1.0}},
      {"w not 1, 13 wide", 6, 6, 4, 4, {2.2, 0.1, 66.0, 0.04, 1.9, 40.0, 0.003, 0.002, 2.0}},
      // Rows longer than the projective sampler's chunk of 64 columns.
      {"scaled down, 70 wide", 35, 34, 4, 4, {0.5, 0.02, 30.0, 0.01, 0.5, 22.0, 0.0005, 0.0002, 1.0}},
  };
  // The kernels in use before the test come back however it ends.
  struct KernelsRestored {
    KLTDetail::RowKernels initial = KLTDetail::rowKernelsInUse();
    ~KernelsRestored() { KLTDetail::useRowKernels(initial); }
  } restored;
  for (const KLTDetail::RowKernels kernels : {KLTDetail::RowKernels::Baseline, KLTDetail::RowKernels::AVX2}) {
    if (!KLTDetail::useRowKernels(kernels)) {
      std::printf("AVX2 row kernels not supported here: only the baseline is compared\n");
      continue;
    }
    SCOPED_TRACE(kernels == KLTDetail::RowKernels::AVX2 ? "AVX2 kernels" : "baseline kernels");
    int affineSampled = 0;
    for (const Case& c : cases) {
      KLTPatch patch(c.halfLeft, c.halfRight, c.halfUp, c.halfDown);
      double mean = 0.0, variance = 0.0;
      ASSERT_TRUE(patch.sampleProjectiveInside(*image, c.H, mean, variance)) << c.name;
      for (int r = patch.regionY0; r < patch.regionY1; ++r)
        for (int col = patch.regionX0; col < patch.regionX1; ++col) {
          const float want =
              projectiveReference(*image, c.H, col - patch.getHalfLeft(), r - patch.getHalfUp());
          ASSERT_EQ(bitsOf(pixel(patch, col, r)), bitsOf(want)) << c.name << " at " << col << ", " << r;
        }
      double wantMean = 0.0, wantVariance = 0.0;
      patch.computeMeanVariance(wantMean, wantVariance);
      EXPECT_EQ(mean, wantMean) << c.name;
      EXPECT_EQ(variance, wantVariance) << c.name;

      // The affine sampler with the linear part of H about its translation.
      const double A[4] = {c.H[0], c.H[1], c.H[3], c.H[4]};
      const double cx = c.H[2] - 1.0, cy = c.H[5] - 1.0;
      for (const auto& [brightness, contrast] :
           std::vector<std::pair<double, double>>{{0.0, 1.0}, {-60.0, 1.9}, {90.0, 0.7}, {std::nan(""), 1.0}}) {
        if (!patch.sampleAffineBIInside(*image, A, cx, cy, brightness, contrast)) continue;
        ++affineSampled;
        for (int r = 0; r < patch.getHeight(); ++r)
          for (int col = 0; col < patch.getWidth(); ++col) {
            const float want = affineReference(*image, A, cx, cy, brightness, contrast, col - patch.getHalfLeft(),
                                               r - patch.getHalfUp());
            ASSERT_EQ(bitsOf(pixel(patch, col, r)), bitsOf(want))
                << c.name << " affine " << brightness << ", " << contrast << " at " << col << ", " << r;
          }
      }

      // The translation sampler about the homography's translation.
      const double px = c.H[2] + 0.3, py = c.H[5] + 0.6;
      ASSERT_TRUE(patch.sample(*image, px, py)) << c.name;
      for (int r = patch.regionY0; r < patch.regionY1; ++r)
        for (int col = patch.regionX0; col < patch.regionX1; ++col) {
          const float want = translationReference(*image, px, py, col - patch.getHalfLeft(), r - patch.getHalfUp());
          ASSERT_EQ(bitsOf(pixel(patch, col, r)), bitsOf(want)) << c.name << " translation at " << col << ", " << r;
        }
    }
    EXPECT_GE(affineSampled, 12);
  }
}
