/*
 * Checks the colour quantiser through its public results: palette, indices, rewritten pixels and
 * index map. The tests cover images with few colours, which are reproduced exactly, and images
 * with more than 256, which go through k-means and error diffusion. Their inputs come from fixed
 * seeds or formulas, so the expectations can be exact. Since quantize() changes the pixels it is
 * given, the tests keep the original image wherever they need it for comparison.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <omp.h>
#include <random>
#include <set>

#include "settings/ColorQuantizer.h"

namespace {

std::vector<std::uint8_t> randomImage(std::size_t pixels, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(pixels * 3);
  for (auto& byte : bytes) {
    // The cast keeps the low eight bits of each generated number.
    byte = static_cast<std::uint8_t>(random());
  }
  return bytes;
}

TEST(ColorQuantizerTest, FewColoursAreKeptExactlyInFirstAppearanceOrder) {
  // Six pixels in a 3 x 2 image with four distinct colours; the first two appear twice, which
  // shows that a repeat reuses its earlier index.
  std::vector<std::uint8_t> pixels = {9, 9, 9, 1, 2, 3, 9, 9, 9, 200, 100, 50, 1, 2, 3, 0, 0, 0};
  const auto original = pixels;
  tsnx::ColorQuantizer quantizer;
  EXPECT_TRUE(quantizer.quantize(pixels.data(), 3, 2, 3));
  ASSERT_EQ(quantizer.palette.size(), 4u);
  EXPECT_EQ(quantizer.palette[0], 0xff090909u);
  // Keys hold the first channel in the lowest byte and 0xff on top: 1, 2, 3 becomes 0xff030201.
  EXPECT_EQ(quantizer.palette[1], 0xff030201u);
  EXPECT_EQ(quantizer.palette[2], 0xff3264c8u);
  EXPECT_EQ(quantizer.palette[3], 0xff000000u);
  EXPECT_EQ(std::vector<std::uint8_t>(quantizer.indices.get(), quantizer.indices.get() + 6),
            (std::vector<std::uint8_t>{0, 1, 0, 2, 1, 3}));
  EXPECT_EQ(pixels, original); // no error to diffuse
  std::unique_ptr<std::uint8_t[]> rgb;
  std::uint64_t width = 0, height = 0;
  // Going back through the palette must restore the input bytes, which holds because no colour was
  // merged.
  quantizer.toRgb(rgb, width, height);
  EXPECT_EQ(std::vector<std::uint8_t>(rgb.get(), rgb.get() + 18), original);

  std::vector<std::uint8_t> single(4 * 5 * 3, 7);
  tsnx::ColorQuantizer one;
  one.quantize(single.data(), 4, 5, 3);
  EXPECT_EQ(one.palette.size(), 1u);
  EXPECT_EQ(std::set<std::uint8_t>(one.indices.get(), one.indices.get() + 20), std::set<std::uint8_t>{0});
}

TEST(ColorQuantizerTest, ManyColoursGiveExactly256EntriesAndRepeatableThreads) {
  const auto image = randomImage(64 * 64, 3);
  tsnx::ColorQuantizer single;
  tsnx::ColorQuantizer parallel;
  auto first = image;
  auto second = image;
  // The same image is quantised with one thread and with eight. Palette, indices and diffused
  // pixels must agree, so the result may not depend on how the work is divided. The thread count
  // is global to OpenMP and is set to the processor count afterwards for the tests that follow.
  omp_set_num_threads(1);
  single.quantize(first.data(), 64, 64, 3);
  omp_set_num_threads(8);
  parallel.quantize(second.data(), 64, 64, 3);
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_EQ(single.palette.size(), 256u);
  EXPECT_EQ(single.palette, parallel.palette);
  EXPECT_EQ(std::vector<std::uint8_t>(single.indices.get(), single.indices.get() + 4096),
            std::vector<std::uint8_t>(parallel.indices.get(), parallel.indices.get() + 4096));
  EXPECT_EQ(first, second);
  for (std::uint64_t key : single.palette) {
    // This differs from the exact palette of the first test, whose entries have 0xff in the top
    // byte.
    EXPECT_EQ(key >> 24, 0u); // k-means entries carry no alpha byte
  }
}

TEST(ColorQuantizerTest, UnusedCentresBecomeBlack) {
  // 300 distinct colours, none of them black. 256 initial centres drawn from
  // 300 colours repeat some colour; of two equal centres the higher-numbered
  // one never wins an entry and ends up (0, 0, 0).
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 300; ++i) {
    // The second channel is 1 for i up to 255 and 2 from 256 on, so colours 0 and 256 differ
    // although their first channel is equal. The constant 7 rules out black in the input.
    pixels.insert(pixels.end(), {static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256 + 1), 7});
  }
  tsnx::ColorHistogram histogram;
  tsnx::buildColorHistogram(pixels.data(), 300, 1, 3, histogram);
  ASSERT_EQ(histogram.entries.size(), 300u);
  tsnx::ColorQuantizer quantizer;
  // buildPalette() is called directly, so no pixels are mapped and a black entry can come only
  // from the clustering.
  quantizer.buildPalette(histogram, 256);
  EXPECT_EQ(quantizer.palette.size(), 256u);
  EXPECT_NE(std::find(quantizer.palette.begin(), quantizer.palette.end(), 0u), quantizer.palette.end());
  // Equal palette keys: the index map holds the later position.
  std::size_t lastBlack = 0;
  for (std::size_t i = 0; i < quantizer.palette.size(); ++i) {
    if (quantizer.palette[i] == 0) {
      lastBlack = i;
    }
  }
  EXPECT_EQ(quantizer.paletteIndex.at(0), lastBlack);
}

TEST(ColorQuantizerTest, OnePixelWideImageDiffusesOnlyDownwards) {
  // 257 colours force k-means; a column image can only pass error below.
  std::vector<std::uint8_t> column;
  for (int i = 0; i < 300; ++i) {
    // All 300 colours are distinct: the first channel repeats after 251 rows, but the second has
    // then moved by 1757 mod 253 = 239.
    column.insert(column.end(), {static_cast<std::uint8_t>(i % 251), static_cast<std::uint8_t>((i * 7) % 253),
                                 static_cast<std::uint8_t>((i * 13) % 255)});
  }
  auto pixels = column;
  tsnx::ColorQuantizer quantizer;
  quantizer.quantize(pixels.data(), 1, 300, 3);
  // Row y receives exactly 5/16 of row y-1's error.
  for (int y = 1; y < 300; ++y) {
    const std::uint64_t previous = quantizer.palette[quantizer.indices[y - 1]];
    for (int k = 0; k < 3; ++k) {
      // pixels now holds the values after diffusion, so this is the error that row y - 1 really
      // passed on, including what it had received itself.
      const int error = pixels[(y - 1) * 3 + k] - static_cast<int>((previous >> (8 * k)) & 0xff);
      // With a diffused value of 100 and a palette value of 84 the error is 16, and the row below
      // gains 5. The sum is clamped to the byte range and the cast then drops the fraction, so the
      // comparison is exact.
      const float value = static_cast<float>(column[y * 3 + k]) + static_cast<float>(error) * (5.0f / 16.0f);
      EXPECT_EQ(pixels[y * 3 + k], static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f))) << y;
    }
  }
}

TEST(ColorQuantizerTest, ResizeIndexImage) {
  tsnx::ColorQuantizer quantizer;
  quantizer.resizeIndexImage(4, 2);
  EXPECT_TRUE(quantizer.indices);
  // An empty size must release the earlier 4 x 2 buffer, not keep it.
  quantizer.resizeIndexImage(0, 0);
  EXPECT_FALSE(quantizer.indices);
  EXPECT_EQ(quantizer.width, 0u);
}

} // namespace
