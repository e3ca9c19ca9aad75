// The vectorised kernels against their scalar forms, byte for byte: random
// images of many sizes (widths around the 16- and 32-pixel steps, odd sizes,
// images too small for the vector loops), every channel order, destinations
// filled with random bytes so untouched bytes are compared too, and buffers
// exactly as large as the layout needs so a read or write past them is caught
// by the sanitizers. Every test runs once per path the processor offers:
// scalar, 128-bit (SSSE3) and 256-bit (AVX2).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ApplicationFramework/KRVVideoBase.h"
#include "ApplicationFramework/KRVVideoBaseSimd.h"
#include "ColourKernelReference.h"

using namespace KRV;
namespace Ref = ColourKernelReference;

namespace {

// The generator is taken by reference, so each call continues its sequence and a buffer's contents
// depend on all the draws made before it in the same test. mt19937 gives the same sequence
// everywhere, which makes a failing size repeat exactly, but adding or removing a call changes the
// data of the later cases.
std::vector<uint8_t> randomBytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// Width 1 is below the smallest YUV unit and must leave the destination alone, 2 and 3 hold a
// single pair, and an odd width has a last column that the YUV references drop. Width 35, for
// instance, is 17 pairs: one step of 16 pairs, one pair as the rest and one ignored column.
const int kWidths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  15, 16, 17,  18,  19,  31,  32,
                       33, 34, 35, 36, 47, 50, 63, 64, 65, 66, 97, 100, 130, 131, 194, 199};
// Odd heights matter to 4:2:0, where the last chroma row then serves one luma row instead of two.
const int kHeights[] = {1, 2, 3, 4, 5, 7};

// Channel pointers (R, G, B, A) as byte offsets inside a pixel.
struct Order {
  // The name spells the bytes in memory order, while the numbers give each channel's position:
  // "GBR" has green at byte 0, blue at 1 and red at 2. The alpha offset counts only for four-byte
  // pixels; the three-byte conversions never use it.
  const char* name;
  int r, g, b, a;
};

std::string where(int w, int h, const char* order) { return std::to_string(w) + "x" + std::to_string(h) + " " + order; }

// The kernels limited to one path for the test's duration; skipped where the
// processor lacks it.
class ColourKernelEquivalence : public ::testing::TestWithParam<ColourSimd::Path> {
 protected:
  // GTEST_SKIP returns from here at once, so an unsupported path is never put into the limit;
  // GoogleTest then leaves out the test body but still calls TearDown. The support checks must
  // therefore stay ahead of the assignment.
  void SetUp() override {
    const ColourSimd::Path path = GetParam();
    if (path == ColourSimd::Path::Ssse3 && !__builtin_cpu_supports("ssse3")) GTEST_SKIP() << "no SSSE3";
    if (path == ColourSimd::Path::Avx2 && !__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
    // pathLimit() hands out a reference to state that outlives the test, which is why TearDown has
    // to put it back.
    ColourSimd::pathLimit() = static_cast<int>(path);
  }
  // Runs after a failed assertion too, so a test that stops early cannot pass its narrower limit
  // on to the tests after it.
  void TearDown() override { ColourSimd::pathLimit() = static_cast<int>(ColourSimd::Path::Avx2); }
};

// The lambda supplies the last part of the test name, such as
// Paths/ColourKernelEquivalence.Bayer/Ssse3, so one path can be picked with a filter. GoogleTest
// requires these suffixes to be unique, so a new path needs its own case below; the default would
// name it Avx2 a second time.
INSTANTIATE_TEST_SUITE_P(Paths, ColourKernelEquivalence,
                         ::testing::Values(ColourSimd::Path::Scalar, ColourSimd::Path::Ssse3, ColourSimd::Path::Avx2),
                         [](const ::testing::TestParamInfo<ColourSimd::Path>& info) {
                           switch (info.param) {
                             case ColourSimd::Path::Scalar:
                               return std::string("Scalar");
                             case ColourSimd::Path::Ssse3:
                               return std::string("Ssse3");
                             default:
                               return std::string("Avx2");
                           }
                         });

// Feeds the same packed bytes to the library and the reference and compares whole destinations.
// The pointers base + 1, base and base + 2 describe the byte order U Y V Y: each pair of pixels
// takes four bytes, with its lumas at offsets 1 and 3.
TEST_P(ColourKernelEquivalence, PackedYuv) {
  std::mt19937 rng(11);
  const Order orders[] = {{"RGB", 0, 1, 2, 3}, {"BGR", 2, 1, 0, 3}, {"GBR", 2, 0, 1, 3}};
  for (int w : kWidths)
    for (int h : kHeights) {
      // 4:2:2, buffer of exactly the bytes the pairs cover.
      const size_t pairs = static_cast<size_t>(w < 4 ? 1 : w / 2) * h;
      // Rows follow each other without padding and hold whole pairs only: width 7 gives 3 pairs,
      // so 12 source bytes and 6 output pixels per row. Width 1 still gets memory for one pair,
      // although the reference converts nothing there and the random destination must come back
      // unchanged.
      const auto in422 = randomBytes(4 * pairs, rng);
      // The extra bytes widen a pixel to 3, 4 or 5 bytes, and the conversion has to step over them
      // without writing.
      for (int extra = 0; extra <= 2; ++extra)
        for (const Order& o : orders) {
          const size_t n = 2 * pairs * (3 + extra);
          auto got = randomBytes(n, rng);
          // Copied before either conversion, so both sides start from the same noise and a byte
          // that neither writes compares equal.
          auto want = got;
          VideoBase::convertYUV422ToRGB(w, h, in422.data() + 1, in422.data(), in422.data() + 2, got.data() + o.r,
                                        got.data() + o.g, got.data() + o.b, extra);
          Ref::convertYUV422ToRGB(w, h, in422.data() + 1, in422.data(), in422.data() + 2, want.data() + o.r,
                                  want.data() + o.g, want.data() + o.b, extra);
          ASSERT_EQ(got, want) << "4:2:2 " << where(w, h, o.name) << " extra " << extra;
        }
      // Luma and chroma from three separate buffers of exactly the bytes read.
      const auto ySep = randomBytes(4 * pairs - 1, rng), uSep = randomBytes(4 * pairs - 3, rng),
                 vSep = randomBytes(4 * pairs - 3, rng);
      {
        // The source sizes follow from the last read. Luma is read at offsets 0 and 2 of each
        // four-byte step, ending at 4 * pairs - 2, and chroma at offset 0, ending at 4 * pairs -
        // 4. With 3 pairs that makes 11 luma bytes and 9 bytes for each chroma buffer.
        auto got = randomBytes(6 * pairs, rng);
        auto want = got;
        VideoBase::convertYUV422ToRGB(w, h, ySep.data(), uSep.data(), vSep.data(), got.data(), got.data() + 1,
                                      got.data() + 2);
        Ref::convertYUV422ToRGB(w, h, ySep.data(), uSep.data(), vSep.data(), want.data(), want.data() + 1,
                                want.data() + 2);
        ASSERT_EQ(got, want) << "4:2:2 separate planes " << where(w, h, "");
        // Grey gets the separate sources as well, because a four-byte load at the last U sample
        // still fits in the packed buffer but runs past the end of this one.
        auto grey = randomBytes(2 * pairs, rng);
        auto greyWant = grey;
        VideoBase::convertYUV422ToGrey(w, h, ySep.data(), uSep.data(), vSep.data(), grey.data());
        Ref::convertYUV422ToGrey(w, h, ySep.data(), uSep.data(), vSep.data(), greyWant.data());
        ASSERT_EQ(grey, greyWant) << "4:2:2 grey separate planes " << where(w, h, "");
      }
      auto grey = randomBytes(2 * pairs, rng);
      auto greyWant = grey;
      VideoBase::convertYUV422ToGrey(w, h, in422.data() + 1, in422.data(), in422.data() + 2, grey.data());
      Ref::convertYUV422ToGrey(w, h, in422.data() + 1, in422.data(), in422.data() + 2, greyWant.data());
      ASSERT_EQ(grey, greyWant) << "4:2:2 grey " << where(w, h, "");

      // 4:1:1.
      const size_t groups = static_cast<size_t>(w / 4 > 1 ? w / 4 : 1) * h;
      // Six bytes carry four pixels in the order U Y Y V Y Y, so luma starts at byte 1 and V sits
      // at byte 3. Width 9 gives 2 groups and drops a column; widths below 4 get memory for one
      // group, but the reference returns without writing.
      const auto in411 = randomBytes(6 * groups, rng);
      for (const Order& o : orders) {
        auto got = randomBytes(12 * groups, rng);
        auto want = got;
        VideoBase::convertYUV411ToRGB(w, h, in411.data() + 1, in411.data(), in411.data() + 3, got.data() + o.r,
                                      got.data() + o.g, got.data() + o.b);
        Ref::convertYUV411ToRGB(w, h, in411.data() + 1, in411.data(), in411.data() + 3, want.data() + o.r,
                                want.data() + o.g, want.data() + o.b);
        ASSERT_EQ(got, want) << "4:1:1 " << where(w, h, o.name);
      }
      auto grey411 = randomBytes(4 * groups, rng);
      auto grey411Want = grey411;
      VideoBase::convertYUV411ToGrey(w, h, in411.data() + 1, in411.data(), in411.data() + 3, grey411.data());
      Ref::convertYUV411ToGrey(w, h, in411.data() + 1, in411.data(), in411.data() + 3, grey411Want.data());
      ASSERT_EQ(grey411, grey411Want) << "4:1:1 grey " << where(w, h, "");
    }
}

// Covers separate U and V planes as well as interleaved VU. Each chroma row is read for two luma
// rows, so heights from 3 up also check that the move to the next chroma row comes at the right
// time.
TEST_P(ColourKernelEquivalence, PlanarYuv) {
  std::mt19937 rng(12);
  const Order rgbOrders[] = {{"RGB", 0, 1, 2, 3}, {"BGR", 2, 1, 0, 3}};
  const Order rgbaOrders[] = {{"RGBA", 0, 1, 2, 3}, {"BGRA", 2, 1, 0, 3}, {"ARGB", 1, 2, 3, 0}};
  for (int w : kWidths)
    for (int h : kHeights) {
      // A width of 1 holds no pair, and the reference returns at once for it.
      if (w < 2) continue;
      const size_t pairs = w < 4 ? 1 : w / 2;
      // Rounded up for odd heights: five luma rows use chroma rows 0, 0, 1, 1 and 2, so three are
      // needed.
      const size_t chromaRows = (h + 1) / 2;
      // Luma rows are packed at two bytes per pair rather than at w: width 5 makes rows of 4
      // bytes, and the next row begins right behind them.
      const auto luma = randomBytes(2 * pairs * h, rng);
      const auto u = randomBytes(pairs * chromaRows, rng);
      const auto v = randomBytes(pairs * chromaRows, rng);
      const size_t pixels = 2 * pairs * h;
      for (const Order& o : rgbOrders) {
        auto got = randomBytes(3 * pixels, rng);
        auto want = got;
        VideoBase::convertYUV420ToRGB(w, h, luma.data(), u.data(), v.data(), got.data() + o.r, got.data() + o.g,
                                      got.data() + o.b);
        Ref::convertYUV420ToRGB(w, h, luma.data(), u.data(), v.data(), want.data() + o.r, want.data() + o.g,
                                want.data() + o.b);
        ASSERT_EQ(got, want) << "4:2:0 " << where(w, h, o.name);
      }
      for (const Order& o : rgbaOrders) {
        auto got = randomBytes(4 * pixels, rng);
        auto want = got;
        // The alpha pointer moves with the order too: for ARGB it is the lowest of the four and
        // marks the start of the pixel.
        VideoBase::convertYUV420ToRGBA(w, h, luma.data(), u.data(), v.data(), got.data() + o.r, got.data() + o.g,
                                       got.data() + o.b, got.data() + o.a);
        Ref::convertYUV420ToRGBA(w, h, luma.data(), u.data(), v.data(), want.data() + o.r, want.data() + o.g,
                                 want.data() + o.b, want.data() + o.a);
        ASSERT_EQ(got, want) << "4:2:0 RGBA " << where(w, h, o.name);
        if (w % 2 == 1) continue;  // the semi-planar layout needs an even width
        // One V byte and one U byte per pair, V first, so a row is twice as long as a row of a
        // single plane.
        const auto vu = randomBytes(2 * pairs * chromaRows, rng);
        // Fresh noise is needed because the conversion above left 255 in the alpha bytes, and a
        // kernel that did not write alpha would then still match.
        got = randomBytes(4 * pixels, rng);
        want = got;
        VideoBase::convertYVU420SPToRGBA(w, h, luma.data(), vu.data(), got.data() + o.r, got.data() + o.g,
                                         got.data() + o.b, got.data() + o.a);
        Ref::convertYVU420SPToRGBA(w, h, luma.data(), vu.data(), want.data() + o.r, want.data() + o.g,
                                   want.data() + o.b, want.data() + o.a);
        ASSERT_EQ(got, want) << "NV21 " << where(w, h, o.name);
      }
    }
}

TEST_P(ColourKernelEquivalence, ChannelsInSeparatePlanes) {
  // Channel pointers that are not bytes of one pixel (three planes with a
  // pixel step of 3) take the scalar loops and still convert every pixel.
  std::mt19937 rng(13);
  const int w = 40, h = 3;
  const auto in = randomBytes(static_cast<size_t>(w) * h * 2, rng);
  std::vector<uint8_t> planes[3], expected(static_cast<size_t>(w) * h * 3);
  for (auto& p : planes) p.assign(static_cast<size_t>(w) * h * 3, 0);
  VideoBase::convertYUV422ToRGB(w, h, in.data() + 1, in.data(), in.data() + 2, planes[0].data(), planes[1].data(),
                                planes[2].data());
  Ref::convertYUV422ToRGB(w, h, in.data() + 1, in.data(), in.data() + 2, expected.data(), expected.data() + 1,
                          expected.data() + 2);
  // Each plane holds its channel at every third byte, so pixel p is at 3 * p in planes[c] and at 3
  // * p + c in the interleaved reference. The plane bytes in between are not compared.
  for (int p = 0; p < w * h; ++p)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(planes[c][3 * p], expected[3 * p + c]) << p << " " << c;
}

TEST_P(ColourKernelEquivalence, EveryChromaPair) {
  // 256 x 256 pairs: every (U, V) combination once per row of a 4:2:2 image,
  // with luma values spread over the whole range, for RGB and grey.
  std::mt19937 rng(14);
  const int w = 512, h = 256;
  std::vector<uint8_t> in(static_cast<size_t>(w) * h * 2);
  for (int v = 0; v < 256; ++v)
    for (int u = 0; u < 256; ++u) {
      // V selects the row and U the four-byte unit within it, so a row of 512 pixels is 256 units.
      uint8_t* unit = in.data() + 4 * (static_cast<size_t>(v) * 256 + u);
      unit[0] = static_cast<uint8_t>(u);
      unit[1] = static_cast<uint8_t>(rng());
      unit[2] = static_cast<uint8_t>(v);
      // For a fixed V the second luma takes each value from 0 to 255 once as U runs along the row;
      // U = 200 and V = 100 give 500 & 0xFF = 244.
      unit[3] = static_cast<uint8_t>((u + 3 * v) & 0xFF);
    }
  std::vector<uint8_t> got(static_cast<size_t>(w) * h * 3), want(got.size());
  VideoBase::convertYUV422ToRGB(w, h, in.data() + 1, in.data(), in.data() + 2, got.data(), got.data() + 1,
                                got.data() + 2);
  Ref::convertYUV422ToRGB(w, h, in.data() + 1, in.data(), in.data() + 2, want.data(), want.data() + 1, want.data() + 2);
  ASSERT_EQ(got, want);
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h), greyWant(grey.size());
  VideoBase::convertYUV422ToGrey(w, h, in.data() + 1, in.data(), in.data() + 2, grey.data());
  Ref::convertYUV422ToGrey(w, h, in.data() + 1, in.data(), in.data() + 2, greyWant.data());
  ASSERT_EQ(grey, greyWant);
}

TEST_P(ColourKernelEquivalence, Bayer) {
  std::mt19937 rng(15);
  // Even sizes around the 16- and 32-column steps and the border widths of
  // the edge sense interior, sizes wider than one interior strip (with a rest
  // of fewer and of more than 16 columns), heights over several 32-row chunks
  // of the edge sense vector path (the last one ending in the bottom border,
  // or holding interior rows as well) and odd sizes.
  const int sizes[][2] = {{2, 2},   {4, 4},    {6, 6},    {8, 10},    {10, 10},   {22, 12},   {24, 10},
                          {26, 14}, {34, 16},  {40, 12},  {48, 48},   {56, 20},   {64, 34},   {66, 18},
                          {72, 10}, {100, 66}, {40, 70},  {1038, 8},  {1048, 10}, {1062, 12}, {2090, 10},
                          {3, 3},   {5, 4},    {17, 7},   {33, 9},    {4, 11},    {35, 12},   {30, 13}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    const auto src = randomBytes(static_cast<size_t>(w) * h, rng);
    const size_t pixels = static_cast<size_t>(w) * h;
    // These four ids are the whole range the reference accepts.
    for (int id = 0; id < 4; ++id) {
      const auto pattern = static_cast<BayerPattern>(id);
      const std::string at = where(w, h, "") + "pattern " + std::to_string(id);
      // On odd sizes the last row or column lies outside the 2x2 blocks. The reference does not
      // touch it, so the noise there must survive.
      auto got = randomBytes(3 * pixels, rng);
      auto want = got;
      VideoBase::bayerNearestNeighbour(src.data(), got.data(), w, h, pattern);
      Ref::bayerNearestNeighbour(src.data(), want.data(), w, h, pattern);
      ASSERT_EQ(got, want) << "nearest neighbour " << at;

      // The first byte of each pixel is cleared even outside the 2x2 blocks, so on odd sizes the
      // last row or column gets a 0 there while its colour bytes keep their noise.
      auto got4 = randomBytes(4 * pixels, rng);
      auto want4 = got4;
      VideoBase::bayerNearestNeighbourXRGB(src.data(), got4.data(), w, h, pattern);
      Ref::bayerNearestNeighbourXRGB(src.data(), want4.data(), w, h, pattern);
      ASSERT_EQ(got4, want4) << "nearest neighbour XRGB " << at;

      got = randomBytes(3 * pixels, rng);
      // The equal start does more than expose stray writes here: edge sense reads green back from
      // the destination, and near the border some of it was never computed. With pattern 0, the
      // blue at row 0, column 1 uses the green at column 0, which is still noise, so different
      // starting bytes would give different results.
      want = got;
      VideoBase::bayerEdgeSense(src.data(), got.data(), w, h, pattern);
      Ref::bayerEdgeSense(src.data(), want.data(), w, h, pattern);
      ASSERT_EQ(got, want) << "edge sense " << at;

      auto grey = randomBytes(pixels, rng);
      auto greyWant = grey;
      VideoBase::bayerToGrey(src.data(), grey.data(), w, h, pattern);
      Ref::bayerToGrey(src.data(), greyWant.data(), w, h, pattern);
      ASSERT_EQ(grey, greyWant) << "grey " << at;
    }
    // The mean and the simple conversion take no pattern, so they run once per size, outside the
    // pattern loop.
    auto mean = randomBytes(pixels, rng);
    auto meanWant = mean;
    VideoBase::bayerToGreyAverage(src.data(), mean.data(), w, h);
    Ref::bayerToGreyAverage(src.data(), meanWant.data(), w, h);
    ASSERT_EQ(mean, meanWant) << "mean " << where(w, h, "");

    // No noise remains after this one: the reference computes the inner pixels and sets the last
    // column and the last row to 0.
    auto simple = randomBytes(3 * pixels, rng);
    auto simpleWant = simple;
    VideoBase::bayerSimple(src.data(), simple.data(), w, h);
    Ref::bayerSimple(src.data(), simpleWant.data(), w, h);
    ASSERT_EQ(simple, simpleWant) << "simple " << where(w, h, "");
  }
}

TEST_P(ColourKernelEquivalence, EdgeSenseOnStructuredImages) {
  // Random samples rarely give equal gradients; flat areas, ramps and edges
  // do, and they drive the clamp of the colour differences to both ends.
  std::mt19937 rng(16);
  const int w = 70, h = 40;
  std::vector<std::vector<uint8_t>> images;
  std::vector<uint8_t> m(static_cast<size_t>(w) * h);
  // Blocks 5 wide and 3 high alternate between 3 and 250, so the steps fall on odd as well as even
  // positions of the mosaic.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) m[i * w + j] = static_cast<uint8_t>(((i / 3 + j / 5) % 2) ? 250 : 3);
  // push_back stores a copy, so m can be refilled for the next image.
  images.push_back(m);
  // Samples two apart are equal in this checkerboard, so both gradients are 0 wherever green is
  // interpolated and it comes from the mean of all four neighbours.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) m[i * w + j] = static_cast<uint8_t>((i + j) % 2 ? 255 : 0);
  images.push_back(m);
  // Vertical stripes 7 wide with values 0 to 2 and 120 to 122; inside a stripe the gradients stay
  // tiny, so ties are common.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) m[i * w + j] = static_cast<uint8_t>(rng() % 3 + ((j / 7) % 2) * 120);
  images.push_back(m);
  for (const auto& image : images)
    for (int id = 0; id < 4; ++id) {
      auto got = randomBytes(image.size() * 3, rng);
      auto want = got;
      VideoBase::bayerEdgeSense(image.data(), got.data(), w, h, static_cast<BayerPattern>(id));
      Ref::bayerEdgeSense(image.data(), want.data(), w, h, static_cast<BayerPattern>(id));
      ASSERT_EQ(got, want) << "pattern " << id;
    }
}

TEST_P(ColourKernelEquivalence, BayerGreyOverAllRedBluePairs) {
  // One 2x2 block per (red, blue) pair with greens derived from both: the
  // weighted sums cover the range of the division by 100.
  const int w = 512, h = 512;
  std::vector<uint8_t> src(static_cast<size_t>(w) * h);
  for (int r = 0; r < 256; ++r)
    for (int b = 0; b < 256; ++b) {
      // Block (r, b) starts at row 2r and column 2b, which is why 256 values per axis need 512
      // pixels.
      uint8_t* p0 = src.data() + static_cast<size_t>(2 * r) * w + 2 * b;  // RGGB
      p0[0] = static_cast<uint8_t>(r);
      // The two greens mostly differ, so their halving is exercised too. For r = 200 and b = 100
      // they are 172 and 44, green is 108, and the grey under pattern 2 is (1100 + 6000 + 6372) /
      // 100 = 134.
      p0[1] = static_cast<uint8_t>(r ^ b);
      p0[w] = static_cast<uint8_t>((r + b) & 0xFF);
      p0[w + 1] = static_cast<uint8_t>(b);
    }
  // The same bytes are read under each pattern. Pattern 2 is the layout written above, pattern 0
  // swaps red and blue and so covers all pairs as well, and 1 and 3 take red and blue from the two
  // derived samples.
  for (int id = 0; id < 4; ++id) {
    std::vector<uint8_t> got(src.size()), want(src.size());
    VideoBase::bayerToGrey(src.data(), got.data(), w, h, static_cast<BayerPattern>(id));
    Ref::bayerToGrey(src.data(), want.data(), w, h, static_cast<BayerPattern>(id));
    ASSERT_EQ(got, want) << "pattern " << id;
  }
}

// The paths the processor offers, widest last.
std::vector<ColourSimd::Path> availablePaths() {
  // Scalar needs no processor feature, so the list is never empty.
  std::vector<ColourSimd::Path> paths{ColourSimd::Path::Scalar};
  if (__builtin_cpu_supports("ssse3")) paths.push_back(ColourSimd::Path::Ssse3);
  if (__builtin_cpu_supports("avx2")) paths.push_back(ColourSimd::Path::Avx2);
  return paths;
}

const char* pathName(ColourSimd::Path path) {
  return path == ColourSimd::Path::Scalar ? "scalar" : path == ColourSimd::Path::Ssse3 ? "SSSE3" : "AVX2";
}

// Every available path against one oracle result: `convert(out)` fills a copy
// of `initial`, which must then equal `want`.
template <class Convert>
void expectEveryPath(const std::vector<uint8_t>& initial, const std::vector<uint8_t>& want, const std::string& what,
                     const Convert& convert) {
  for (const ColourSimd::Path path : availablePaths()) {
    ColourSimd::pathLimit() = static_cast<int>(path);
    // A new copy for each path, since a conversion may leave bytes alone or, as edge sense does,
    // read them; the output of the previous path must not get in.
    std::vector<uint8_t> got = initial;
    convert(got.data());
    // Restored before the assertion, because ASSERT_EQ returns on a mismatch and would leave the
    // narrower limit in place for whatever runs next.
    ColourSimd::pathLimit() = static_cast<int>(ColourSimd::Path::Avx2);
    // That return leaves only this helper: the remaining paths are dropped, but the caller goes on
    // with its next conversion.
    ASSERT_EQ(got, want) << what << " " << pathName(path);
  }
}

TEST(ColourKernelBands, LargeImagesConvertedInBands) {
  // Frames up to 640x480 converted by the calling thread and larger ones split
  // into row bands converted side by side, on every path; the odd sizes take
  // the scalar passes of edge sense, in bands for the larger one. The oracle
  // runs once per image.
  std::mt19937 rng(17);
  // The widths 1282 and 1540 are 641 and 770 pairs, so after whole steps of 16 pairs their rows
  // end in a rest of 1 and 2 pairs.
  const int sizes[][2] = {{640, 480}, {1282, 362}, {641, 481}, {1540, 722}, {1541, 723}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    const size_t pixels = static_cast<size_t>(w) * h;
    const auto mosaic = randomBytes(pixels, rng);
    const uint8_t* m = mosaic.data();
    for (int id = 0; id < 4; ++id) {
      const auto pattern = static_cast<BayerPattern>(id);
      const std::string at = where(w, h, "") + "pattern " + std::to_string(id);
      const auto initial = randomBytes(3 * pixels, rng);
      auto want = initial;
      Ref::bayerEdgeSense(m, want.data(), w, h, pattern);
      expectEveryPath(initial, want, "edge sense " + at,
                      [&](uint8_t* out) { VideoBase::bayerEdgeSense(m, out, w, h, pattern); });
      // want still holds the edge sense result. It goes back to the noise so that on odd sizes the
      // untouched last row and column match the copy each path starts from.
      want = initial;
      Ref::bayerNearestNeighbour(m, want.data(), w, h, pattern);
      expectEveryPath(initial, want, "nearest neighbour " + at,
                      [&](uint8_t* out) { VideoBase::bayerNearestNeighbour(m, out, w, h, pattern); });
      // Zeros are enough as a start because both sides begin alike; on odd sizes the last row and
      // column stay 0.
      std::vector<uint8_t> grey(pixels), greyWant(pixels);
      Ref::bayerToGrey(m, greyWant.data(), w, h, pattern);
      expectEveryPath(grey, greyWant, "grey " + at,
                      [&](uint8_t* out) { VideoBase::bayerToGrey(m, out, w, h, pattern); });
    }
    const std::vector<uint8_t> rgb(3 * pixels);
    std::vector<uint8_t> rgbWant(3 * pixels);
    Ref::bayerSimple(m, rgbWant.data(), w, h);
    expectEveryPath(rgb, rgbWant, "simple " + where(w, h, ""),
                    [&](uint8_t* out) { VideoBase::bayerSimple(m, out, w, h); });

    // The YUV references drop an odd last column, while the buffer sizes below count w pixels in
    // each row.
    if (w % 2 == 1) continue;
    const auto packed = randomBytes(2 * pixels, rng);
    const uint8_t* p = packed.data();
    // rgbWant can be reused without clearing: with an even width the reference writes all 3 *
    // pixels bytes, so nothing of the earlier result is left.
    Ref::convertYUV422ToRGB(w, h, p + 1, p, p + 2, rgbWant.data(), rgbWant.data() + 1, rgbWant.data() + 2);
    expectEveryPath(rgb, rgbWant, "4:2:2 " + where(w, h, ""),
                    [&](uint8_t* out) { VideoBase::convertYUV422ToRGB(w, h, p + 1, p, p + 2, out, out + 1, out + 2); });
    // The sizes that get here also have even heights, so each chroma plane is exactly pixels / 4:
    // for 640x480 that is 307200 luma bytes and twice 76800 chroma bytes.
    const auto planar = randomBytes(pixels * 3 / 2, rng);
    const uint8_t* y = planar.data();
    const uint8_t* u = y + pixels;
    const uint8_t* v = u + pixels / 4;
    Ref::convertYUV420ToRGB(w, h, y, u, v, rgbWant.data(), rgbWant.data() + 1, rgbWant.data() + 2);
    expectEveryPath(rgb, rgbWant, "4:2:0 " + where(w, h, ""),
                    [&](uint8_t* out) { VideoBase::convertYUV420ToRGB(w, h, y, u, v, out, out + 1, out + 2); });
    const std::vector<uint8_t> rgba(4 * pixels);
    std::vector<uint8_t> rgbaWant(4 * pixels);
    // The two chroma planes together are read as one interleaved VU plane of pixels / 2 bytes, so
    // no new source is needed.
    Ref::convertYVU420SPToRGBA(w, h, y, u, rgbaWant.data(), rgbaWant.data() + 1, rgbaWant.data() + 2,
                               rgbaWant.data() + 3);
    expectEveryPath(rgba, rgbaWant, "NV21 " + where(w, h, ""), [&](uint8_t* out) {
      VideoBase::convertYVU420SPToRGBA(w, h, y, u, out, out + 1, out + 2, out + 3);
    });
  }
}

TEST_P(ColourKernelEquivalence, RowsOfWholeSteps) {
  // Rows of whole 16-pair steps and a rest: packed 4:2:2 to grey and to
  // three- and four-byte pixels, planar 4:2:0 to RGB and 4:2:0 with
  // interleaved VU to RGBA.
  std::mt19937 rng(21);
  // In pairs these are 16, 17, 33, 49 and 320: exactly one step, then one, two and three steps
  // with a single pair left over, and finally 20 steps without a rest.
  for (const int w : {32, 34, 66, 98, 640}) {
    for (const int h : {4, 5}) {
      const size_t pixels = static_cast<size_t>(w) * h;
      const auto in = randomBytes(2 * pixels, rng);
      std::vector<uint8_t> grey(pixels), greyWant(grey.size());
      VideoBase::convertYUV422ToGrey(w, h, in.data() + 1, in.data(), in.data() + 2, grey.data());
      Ref::convertYUV422ToGrey(w, h, in.data() + 1, in.data(), in.data() + 2, greyWant.data());
      ASSERT_EQ(grey, greyWant) << "4:2:2 grey " << where(w, h, "");
      for (int extra = 0; extra <= 1; ++extra) {
        // With extra 1 the fourth byte of each pixel must keep its random value.
        auto packed = randomBytes((3 + static_cast<size_t>(extra)) * pixels, rng);
        auto packedWant = packed;
        VideoBase::convertYUV422ToRGB(w, h, in.data() + 1, in.data(), in.data() + 2, packed.data(), packed.data() + 1,
                                      packed.data() + 2, extra);
        Ref::convertYUV422ToRGB(w, h, in.data() + 1, in.data(), in.data() + 2, packedWant.data(), packedWant.data() + 1,
                                packedWant.data() + 2, extra);
        ASSERT_EQ(packed, packedWant) << "4:2:2 extra " << extra << " " << where(w, h, "");
      }

      // Bytes in one chroma plane: width 34 and height 5 give 17 * 3 = 51.
      const size_t chroma = static_cast<size_t>(w / 2) * ((h + 1) / 2);
      const auto planar = randomBytes(pixels + 2 * chroma, rng);
      const uint8_t* u = planar.data() + pixels;
      const uint8_t* v = u + chroma;
      std::vector<uint8_t> rgb(3 * pixels), rgbWant(rgb.size());
      VideoBase::convertYUV420ToRGB(w, h, planar.data(), u, v, rgb.data(), rgb.data() + 1, rgb.data() + 2);
      Ref::convertYUV420ToRGB(w, h, planar.data(), u, v, rgbWant.data(), rgbWant.data() + 1, rgbWant.data() + 2);
      ASSERT_EQ(rgb, rgbWant) << "4:2:0 " << where(w, h, "");
      std::vector<uint8_t> rgba(4 * pixels), rgbaWant(rgba.size());
      // u is passed as the VU plane. Both planes lie back to back, so the interleaved rows of w
      // bytes find the 2 * chroma bytes they need.
      VideoBase::convertYVU420SPToRGBA(w, h, planar.data(), u, rgba.data(), rgba.data() + 1, rgba.data() + 2,
                                       rgba.data() + 3);
      Ref::convertYVU420SPToRGBA(w, h, planar.data(), u, rgbaWant.data(), rgbaWant.data() + 1, rgbaWant.data() + 2,
                                 rgbaWant.data() + 3);
      ASSERT_EQ(rgba, rgbaWant) << "4:2:0 VU " << where(w, h, "");
    }
  }
}

}  // namespace
