/*
 * Checks the static colour kernels of VideoBase. The YUV kernels are compared pixel by pixel with
 * formulas evaluated separately in referenceRGB; the Bayer kernels are compared with flat colours,
 * hand-worked 2x2 results and the implementations in ColourKernelReference. Kernels receive a
 * pointer per channel, so the tests choose packed layout and output order through pointer offsets.
 * Inputs are constants or come from generators with fixed seeds, so a failure repeats. Several
 * buffers are prefilled with a marker value that reveals which bytes a kernel leaves alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ColourKernelReference.h"
#include "ApplicationFramework/KRVVideoBase.h"

using namespace KRV;

namespace {

// Independent evaluation of the conversion formulas, for cross-checks.
std::array<int, 3> referenceRGB(int y, int u, int v) {
  auto clamp = [](int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); };
  // Red and blue are floored, not truncated, which matters for negative offsets. With y 100 and v
  // 200, 1.402 * 72 = 100.9 becomes 100 and red is 200.
  int r = clamp(y + static_cast<int>(std::floor(1.402 * (v - 128))));
  int b = clamp(y + static_cast<int>(std::floor(1.772 * (u - 128))));
  // Green uses 16.16 fixed point: both products are truncated to integers, added, and shifted
  // once. Flooring each part separately could differ by one. For u 128 and v 200 the sum is about
  // -51.4, the arithmetic shift gives -52, and y 100 ends at 48.
  int gu = static_cast<int>(-0.34414f * 65536.0f * static_cast<float>(u - 128));
  int gv = static_cast<int>(-0.71414f * 65536.0f * static_cast<float>(v - 128));
  int g = clamp(y + ((gu + gv) >> 16));
  return {r, g, b};
}

TEST(ColorConversion, YuvTable) {
  struct Case {
    int y, u, v;
    std::array<int, 3> rgb;
  };
  // Neutral chroma leaves the luma unchanged. The second row clamps red and blue at 255, the third
  // clamps them at 0 while green rises to 44, and the last stays in range.
  const Case cases[] = {
      {128, 128, 128, {128, 128, 128}},
      {255, 128, 255, {255, 164, 255}},
      {0, 0, 128, {0, 44, 0}},
      {100, 128, 200, {200, 48, 100}},
  };
  for (const auto& c : cases) {
    // One U, Y, V, Y unit covers two pixels. Both carry the same luma, so both must give the same
    // colour.
    const uint8_t packed[4] = {uint8_t(c.u), uint8_t(c.y), uint8_t(c.v), uint8_t(c.y)};
    uint8_t rgb[6] = {};
    VideoBase::convertYUV422ToRGB(2, 1, packed + 1, packed, packed + 2, rgb, rgb + 1, rgb + 2);
    for (int p = 0; p < 2; ++p)
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(rgb[3 * p + ch], c.rgb[ch]) << c.y << "," << c.u << "," << c.v;
    uint8_t grey[2] = {};
    VideoBase::convertYUV422ToGrey(2, 1, packed + 1, packed, packed + 2, grey);
    // Grey is weighted from the converted and clamped RGB, not taken from Y, with integer
    // division: (200, 48, 100) gives 9932 / 100 = 99.
    EXPECT_EQ(grey[0], (30 * c.rgb[0] + 59 * c.rgb[1] + 11 * c.rgb[2]) / 100);
  }
}

TEST(ColorConversion, EveryKernelMatchesTheFormulas) {
  const int w = 8, h = 4;
  std::mt19937 rng(7);
  // 64 random bytes serve all layouts: 4:2:2 uses the whole buffer, while 4:1:1 and 4:2:0 need 48
  // bytes each.
  std::vector<uint8_t> data(static_cast<size_t>(w) * h * 2);
  for (auto& b : data) b = static_cast<uint8_t>(rng());

  // 4:2:2 with one extra byte per pixel (RGBX output); the extra byte is kept.
  {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4, 0xEE);
    VideoBase::convertYUV422ToRGB(w, h, data.data() + 1, data.data(), data.data() + 2, out.data(), out.data() + 1,
                                  out.data() + 2, 1);
    for (int p = 0; p < w * h; ++p) {
      // Two neighbouring pixels share a four-byte unit; the even one has its luma at byte 1, the
      // odd one at byte 3.
      const uint8_t* unit = data.data() + 4 * (p / 2);
      auto expected = referenceRGB(unit[p % 2 == 0 ? 1 : 3], unit[0], unit[2]);
      for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(out[4 * p + ch], expected[ch]) << p;
      ASSERT_EQ(out[4 * p + 3], 0xEE);
    }
  }
  // 4:1:1, RGB and grey.
  {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
    VideoBase::convertYUV411ToRGB(w, h, data.data() + 1, data.data(), data.data() + 3, out.data(), out.data() + 1,
                                  out.data() + 2);
    VideoBase::convertYUV411ToGrey(w, h, data.data() + 1, data.data(), data.data() + 3, grey.data());
    // A 4:1:1 unit is six bytes, U Y Y V Y Y, for four pixels. Pixel 6 lies in unit 1 and is third
    // there, so its luma is at byte 4 of that unit.
    const int lumaOffset[4] = {1, 2, 4, 5};
    for (int p = 0; p < w * h; ++p) {
      const uint8_t* unit = data.data() + 6 * (p / 4);
      auto expected = referenceRGB(unit[lumaOffset[p % 4]], unit[0], unit[3]);
      for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(out[3 * p + ch], expected[ch]) << p;
      ASSERT_EQ(grey[p], (30 * expected[0] + 59 * expected[1] + 11 * expected[2]) / 100);
    }
  }
  // Planar 4:2:0 (BGR order through the channel pointers) and NV21 into RGBA.
  {
    // The same random bytes are now read as planes: 32 of luma, then 8 of U and 8 of V.
    const uint8_t* yPlane = data.data();
    const uint8_t* uPlane = yPlane + w * h;
    const uint8_t* vPlane = uPlane + (w / 2) * (h / 2);
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
    // Passing the red pointer at offset 2 and blue at 0 makes the kernel write BGR, so the check
    // below reads channel ch at 2 - ch.
    VideoBase::convertYUV420ToRGB(w, h, yPlane, uPlane, vPlane, bgr.data() + 2, bgr.data() + 1, bgr.data());
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    VideoBase::convertYUV420ToRGBA(w, h, yPlane, uPlane, vPlane, rgba.data(), rgba.data() + 1, rgba.data() + 2,
                                   rgba.data() + 3);
    std::vector<uint8_t> nv21(static_cast<size_t>(w) * h * 4);
    // The 16 bytes that were the U and V planes are reread here as interleaved pairs with V first.
    const uint8_t* vu = yPlane + w * h;
    VideoBase::convertYVU420SPToRGBA(w, h, yPlane, vu, nv21.data(), nv21.data() + 1, nv21.data() + 2,
                                     nv21.data() + 3);
    for (int i = 0; i < h; ++i)
      for (int j = 0; j < w; ++j) {
        const int p = i * w + j;
        // One chroma sample serves a 2x2 block: the pixel in row 3, column 5 uses index 1 * 4 + 2
        // = 6.
        const int c = (i / 2) * (w / 2) + j / 2;
        auto expected = referenceRGB(yPlane[p], uPlane[c], vPlane[c]);
        for (int ch = 0; ch < 3; ++ch) {
          ASSERT_EQ(bgr[3 * p + 2 - ch], expected[ch]);
          ASSERT_EQ(rgba[4 * p + ch], expected[ch]);
        }
        ASSERT_EQ(rgba[4 * p + 3], 255);
        // A chroma row of pairs is w bytes long, so the same pixel finds its pair at 1 * 8 + 2 * 2
        // = 12.
        const uint8_t* pair = vu + (i / 2) * w + (j / 2) * 2;
        auto expectedNV21 = referenceRGB(yPlane[p], pair[1], pair[0]);
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(nv21[4 * p + ch], expectedNV21[ch]);
        ASSERT_EQ(nv21[4 * p + 3], 255);
      }
  }
}

TEST(ColorConversion, PartialUnitsAndTooSmallImages) {
  // 6 pixels wide 4:1:1: one group per row, so 4 pixels per row are written.
  std::vector<uint8_t> packed(9, 128);
  // Room for all six pixels, so the two the kernel leaves out can be seen as 0xAA.
  std::vector<uint8_t> out(18, 0xAA);
  VideoBase::convertYUV411ToRGB(6, 1, packed.data() + 1, packed.data(), packed.data() + 3, out.data(),
                                out.data() + 1, out.data() + 2);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], 128);
  for (int i = 12; i < 18; ++i) EXPECT_EQ(out[i], 0xAA);

  // Below the minimum width or height nothing is written.
  std::vector<uint8_t> untouched(12, 0xAA);
  VideoBase::convertYUV411ToRGB(3, 1, packed.data() + 1, packed.data(), packed.data() + 3, untouched.data(),
                                untouched.data() + 1, untouched.data() + 2);
  // Needs two pixels per unit, so a width of 1 gives none; the 4:1:1 call above lacks one pixel of
  // its four.
  VideoBase::convertYUV422ToRGB(1, 1, packed.data() + 1, packed.data(), packed.data() + 2, untouched.data(),
                                untouched.data() + 1, untouched.data() + 2);
  VideoBase::convertYUV420ToRGB(4, 0, packed.data(), packed.data(), packed.data(), untouched.data(),
                                untouched.data() + 1, untouched.data() + 2);
  // The three calls share one buffer, so a write by any of them shows here.
  for (uint8_t b : untouched) EXPECT_EQ(b, 0xAA);
}

// A mosaic of a flat colour in the given pattern.
std::vector<uint8_t> flatMosaic(int w, int h, BayerPattern pattern, uint8_t r, uint8_t g, uint8_t b) {
  // Colour of each tile position (row*2 + column) per pattern id.
  static const char tiles[4][5] = {"BGGR", "GRBG", "RGGB", "GBRG"};
  std::vector<uint8_t> m(static_cast<size_t>(w) * h);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      // The pattern's numeric value selects the row, so the strings must stay in the order of the
      // enum. In RGGB, row 1, column 0 has index 2 and is green.
      char c = tiles[static_cast<int>(pattern)][(i % 2) * 2 + j % 2];
      m[i * w + j] = c == 'R' ? r : (c == 'G' ? g : b);
    }
  return m;
}

TEST(BayerConversion, FlatColourIsReconstructed) {
  const int w = 16, h = 16;
  for (int id = 0; id < 4; ++id) {
    auto pattern = static_cast<BayerPattern>(id);
    auto mosaic = flatMosaic(w, h, pattern, 200, 100, 50);
    // The 0x77 filling proves that the XRGB kernel writes its first byte as 0 and does not merely
    // leave it.
    std::vector<uint8_t> nn(w * h * 3), xrgb(w * h * 4, 0x77), es(w * h * 3, 0);
    VideoBase::bayerNearestNeighbour(mosaic.data(), nn.data(), w, h, pattern);
    VideoBase::bayerNearestNeighbourXRGB(mosaic.data(), xrgb.data(), w, h, pattern);
    VideoBase::bayerEdgeSense(mosaic.data(), es.data(), w, h, pattern);
    for (int p = 0; p < w * h; ++p) {
      ASSERT_EQ(nn[3 * p], 200) << id << " " << p;
      ASSERT_EQ(nn[3 * p + 1], 100) << id << " " << p;
      ASSERT_EQ(nn[3 * p + 2], 50) << id << " " << p;
      ASSERT_EQ(xrgb[4 * p], 0);
      ASSERT_EQ(xrgb[4 * p + 1], 200);
      ASSERT_EQ(xrgb[4 * p + 2], 100);
      ASSERT_EQ(xrgb[4 * p + 3], 50);
    }
    // Edge sense reaches every channel away from the border.
    for (int i = 4; i < h - 4; ++i)
      for (int j = 4; j < w - 4; ++j) {
        const uint8_t* px = &es[3 * (i * w + j)];
        ASSERT_EQ(px[0], 200) << id << " " << i << "," << j;
        ASSERT_EQ(px[1], 100) << id << " " << i << "," << j;
        ASSERT_EQ(px[2], 50) << id << " " << i << "," << j;
      }
    std::vector<uint8_t> grey(w * h);
    VideoBase::bayerToGrey(mosaic.data(), grey.data(), w, h, pattern);
    // The kernel weights the three colours like the YUV grey kernels do: 12450 / 100 = 124 for
    // each pixel.
    for (uint8_t v : grey) ASSERT_EQ(v, (11 * 50 + 30 * 200 + 59 * 100) / 100);
  }
}

TEST(BayerConversion, OnePassNearestNeighbourMatchesThePasses) {
  std::mt19937 rng(3);
  // The sizes start at a single 2x2 tile and include one tile row and one tile column, where a
  // pixel lacks neighbours on some sides.
  const int sizes[][2] = {{2, 2}, {4, 2}, {2, 4}, {6, 8}, {16, 10}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    std::vector<uint8_t> mosaic(w * h);
    for (auto& v : mosaic) v = static_cast<uint8_t>(rng());
    for (int id = 0; id < 4; ++id) {
      std::vector<uint8_t> rgb(w * h * 3), expectedRGB(w * h * 3), xrgb(w * h * 4), expectedXRGB(w * h * 4, 0);
      VideoBase::bayerNearestNeighbour(mosaic.data(), rgb.data(), w, h, static_cast<BayerPattern>(id));
      ColourKernelReference::bayerNearestNeighbour(mosaic.data(), expectedRGB.data(), w, h, static_cast<BayerPattern>(id));
      EXPECT_EQ(rgb, expectedRGB) << w << "x" << h << " pattern " << id;
      VideoBase::bayerNearestNeighbourXRGB(mosaic.data(), xrgb.data(), w, h, static_cast<BayerPattern>(id));
      ColourKernelReference::bayerNearestNeighbourXRGB(mosaic.data(), expectedXRGB.data(), w, h,
                                                      static_cast<BayerPattern>(id));
      EXPECT_EQ(xrgb, expectedXRGB) << w << "x" << h << " pattern " << id;
    }
  }
}

TEST(BayerConversion, TwoByTwoEdgeCases) {
  const uint8_t rggb[4] = {10, 20, 30, 40};  // R G / G B
  uint8_t nn[12];
  VideoBase::bayerNearestNeighbour(rggb, nn, 2, 2, BayerPattern::RGGB);
  // Green comes from the pixel's own column: 30 on the left, 20 on the right. Red and blue exist
  // once in the tile and are shared by all four pixels.
  const uint8_t expectedNN[12] = {10, 30, 40, 10, 20, 40, 10, 30, 40, 10, 20, 40};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(nn[i], expectedNN[i]) << i;

  // Edge sense of a 2x2 image only copies the samples; the rest keeps its bytes.
  uint8_t es[12];
  std::fill(es, es + 12, 0xAB);
  VideoBase::bayerEdgeSense(rggb, es, 2, 2, BayerPattern::RGGB);
  const uint8_t expectedES[12] = {10, 0xAB, 0xAB, 0xAB, 20, 0xAB, 0xAB, 30, 0xAB, 0xAB, 0xAB, 40};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(es[i], expectedES[i]) << i;

  uint8_t grey[4], avg[4];
  VideoBase::bayerToGrey(rggb, grey, 2, 2, BayerPattern::RGGB);
  VideoBase::bayerToGreyAverage(rggb, avg, 2, 2);
  for (int i = 0; i < 4; ++i) {
    // The two greens are averaged to 25 first, so the tile gives 2215 / 100 = 22 for all four
    // pixels.
    EXPECT_EQ(grey[i], (11 * 40 + 30 * 10 + 59 * 25) / 100);
    // The unweighted variant takes no pattern: (10 + 20 + 30 + 40) / 4 = 25.
    EXPECT_EQ(avg[i], 25);
  }

  uint8_t simple[12];
  std::fill(simple, simple + 12, 0xAB);
  VideoBase::bayerSimple(rggb, simple, 2, 2);
  // One tile becomes one RGB pixel with the mean of both greens. The remaining bytes lose their
  // 0xAB and are set to zero.
  const uint8_t expectedSimple[12] = {10, 25, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(simple[i], expectedSimple[i]) << i;
}

TEST(BayerConversion, BadPatternId) {
  const uint8_t mosaic[4] = {1, 2, 3, 4};
  uint8_t dst[12];
  std::fill(dst, dst + 12, 0x5A);
  testing::internal::CaptureStderr();
  // Valid ids run from 0 to 3, so 4 and -1 lie just outside on either side. The grey and
  // edge-sense kernels print a message, while the nearest-neighbour ones return silently; in each
  // case the destination keeps its 0x5A bytes.
  VideoBase::bayerToGrey(mosaic, dst, 2, 2, static_cast<BayerPattern>(4));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad bayer pattern ID\n");
  testing::internal::CaptureStderr();
  VideoBase::bayerEdgeSense(mosaic, dst, 2, 2, static_cast<BayerPattern>(-1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad bayer pattern ID\n");
  testing::internal::CaptureStderr();
  VideoBase::bayerNearestNeighbour(mosaic, dst, 2, 2, static_cast<BayerPattern>(4));
  VideoBase::bayerNearestNeighbourXRGB(mosaic, dst, 2, 2, static_cast<BayerPattern>(4));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (uint8_t b : dst) EXPECT_EQ(b, 0x5A);
}

TEST(BayerConversion, EdgeSenseFollowsTheEdge) {
  // A vertical edge in green and red: left half dark, right half bright. At a
  // red site next to the edge the horizontal gradient is large, so green is
  // taken from above and below, not across the edge.
  const int w = 12, h = 12;
  std::vector<uint8_t> mosaic(w * h);
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) mosaic[i * w + j] = j < 6 ? 20 : 220;
  std::vector<uint8_t> out(w * h * 3, 0);
  VideoBase::bayerEdgeSense(mosaic.data(), out.data(), w, h, BayerPattern::RGGB);
  // (4, 4) is a red site in the dark half next to the edge column 6.
  EXPECT_EQ(out[3 * (4 * w + 4) + 1], 20);
  // Column 6 is the first bright one, and its left green neighbour is still 20. Averaging
  // horizontally would give 120, so 220 shows that the vertical neighbours were used.
  EXPECT_EQ(out[3 * (4 * w + 6) + 1], 220);
}

}  // namespace
