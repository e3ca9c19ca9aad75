/*
 * Checks ImageFunctions::copyImage across the picture classes, first on single pixels with
 * hand-computed results, then on large random frames against a plain per-pixel formula. Small
 * templates build a source, run the conversion and return the pixel, so most tests are just tables
 * of expected numbers. The remaining tests cover empty sources, classes the function does not
 * handle and reuse of the destination's buffer. The block test flips a process-wide AVX2 switch
 * and must set it back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "DataBases/KRVGreyKernels.h"
#include "DataBases/KRVImageFunctions.h"
#include "DataBases/KRVImageZBuffer.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

template <typename I>
I onePixel(const typename I::PixelType& pixel, double timeStamp = 0.0) {
  I image;
  image.allocate(1, 1);
  image.getPixels()[0] = pixel;
  image.setTimeStamp(timeStamp);
  return image;
}

// Passing the destination as the base class means its concrete type has to be recognised at run
// time. It starts empty, so the 1x1 size checked here comes from copyImage.
template <typename I>
typename I::PixelType convertOne(const Image& source) {
  I destination;
  ImageFunctions::copyImage(source, static_cast<Image&>(destination));
  EXPECT_EQ(destination.getWidth(), 1u);
  return destination.getPixels()[0];
}

}  // namespace

TEST(CopyImage, ColourIntoGrey) {
  // Three layouts of the same colour, so results must agree; the alpha of 0 must not darken
  // anything.
  const auto rgb = onePixel<ImageRGB>({10, 20, 30});
  const auto bgr = onePixel<ImageBGR>({30, 20, 10});
  const auto rgba = onePixel<ImageRGBA>({10, 20, 30, 0});
  for (const Image* source : std::vector<const Image*>{&rgb, &bgr, &rgba}) {
    // 8-bit and 32-bit grey count green twice: 10 + 40 + 30 = 80, then 80 / 4 = 20, or 80 shifted
    // up by 22 bits. Float grey weighs the channels equally: 60 out of 765.
    EXPECT_EQ(convertOne<ImageGREY>(*source).value, 20);
    EXPECT_EQ(convertOne<ImageGREY16>(*source).value, 5120);  // 60·256/3, and (10+40+30)·64
    EXPECT_EQ(convertOne<ImageGREY32>(*source).value, 80u << 22);
    EXPECT_FLOAT_EQ(convertOne<ImageFLOAT>(*source).value, 60.0f / 765.0f);
  }
  const auto white = onePixel<ImageRGB>({255, 255, 255});
  // White reaches 255 x 256 = 65280, not 65535, because 8-bit levels are scaled by 256. In 32 bits
  // it is 1020 shifted by 22, the same as 255 shifted by 24.
  EXPECT_EQ(convertOne<ImageGREY16>(white).value, 65280);
  EXPECT_EQ(convertOne<ImageGREY32>(white).value, 4278190080u);
  EXPECT_EQ(convertOne<ImageFLOAT>(white).value, 1.0f);
  EXPECT_EQ(convertOne<ImageGREY16>(onePixel<ImageRGB>({1, 1, 1})).value, 256);
  EXPECT_EQ(convertOne<ImageGREY16>(onePixel<ImageRGBA>({1, 1, 1, 255})).value, 256);
  EXPECT_EQ(convertOne<ImageGREY32>(onePixel<ImageBGRA>({255, 255, 255, 0})).value, 4278190080u);
}

namespace {

// Fills the raw bytes of all pixels, alpha included. The generator is passed by reference, so
// successive pictures differ while a fixed seed keeps the whole run repeatable.
template <typename I>
I randomImage(unsigned width, unsigned height, std::mt19937& random) {
  I image;
  image.allocate(width, height);
  auto* bytes = reinterpret_cast<uint8_t*>(image.getPixels());
  for (std::size_t i = 0; i < image.getPixelCount() * sizeof(typename I::PixelType); ++i)
    bytes[i] = static_cast<uint8_t>(random());
  return image;
}

// The sum peaks at 1020, and a quarter of that is 255, so the formula needs no clamping. The
// ASSERT macros end this helper at the first wrong pixel, which avoids a flood of messages, but
// they do not stop the calling test.
template <typename I>
void expectGreyByTheRule(unsigned width, unsigned height, std::mt19937& random) {
  const I colour = randomImage<I>(width, height, random);
  ImageGREY grey;
  ImageFunctions::copyImage(colour, grey);
  ASSERT_EQ(grey.getResolution(), colour.getResolution());
  for (std::size_t i = 0; i < colour.getPixelCount(); ++i) {
    const auto& p = colour.getPixels()[i];
    ASSERT_EQ(grey.getPixels()[i].value, (p.r + 2 * p.g + p.b) >> 2) << "pixel " << i;
  }
}

// Grey spreads to all three colour channels, and alpha has to be 255 whatever the destination
// held.
template <typename I>
void expectOpaqueGrey(unsigned width, unsigned height, std::mt19937& random) {
  const ImageGREY grey = randomImage<ImageGREY>(width, height, random);
  I colour;
  ImageFunctions::copyImage(grey, colour);
  ASSERT_EQ(colour.getResolution(), grey.getResolution());
  for (std::size_t i = 0; i < grey.getPixelCount(); ++i) {
    const auto& p = colour.getPixels()[i];
    const uint8_t g = grey.getPixels()[i].value;
    ASSERT_TRUE(p.r == g && p.g == g && p.b == g && p.a == 255) << "pixel " << i;
  }
}

}  // namespace

// The per-frame conversions run in blocks, and large frames in bands on
// worker threads: every pixel still follows the per-pixel rule, with and
// without the AVX2 blocks, on frames whose rows and bands leave tails.
TEST(CopyImage, BlockAndBandPathsFollowThePerPixelRule) {
  for (bool avx2 : {true, false}) {
    SCOPED_TRACE(avx2 ? "AVX2 allowed" : "AVX2 off");
    GreyKernels::allowAvx2(avx2);
    // Seeding inside the loop gives both passes the same pictures, so a failure in just one of
    // them points to that code path and not to the data.
    std::mt19937 random(5);
    // Odd sizes leave a remainder after any even block width: 33 is 32 + 1 and 641 is 640 + 1. The
    // largest frame is there to reach the threaded bands.
    for (const auto& [width, height] : {std::pair{33u, 7u}, std::pair{641u, 479u}, std::pair{1921u, 1081u}}) {
      SCOPED_TRACE(testing::Message() << width << "x" << height);
      expectGreyByTheRule<ImageRGB>(width, height, random);
      expectGreyByTheRule<ImageBGR>(width, height, random);
      expectGreyByTheRule<ImageRGBA>(width, height, random);
      expectGreyByTheRule<ImageBGRA>(width, height, random);
      expectOpaqueGrey<ImageRGBA>(width, height, random);
      expectOpaqueGrey<ImageBGRA>(width, height, random);
    }
  }
  // Reached even after a failed pixel check, since an ASSERT leaves only the helper it stands in.
  GreyKernels::allowAvx2(true);
}

TEST(CopyImage, ColourIntoColour) {
  const auto rgb = onePixel<ImageRGB>({1, 2, 3});
  // Initialisers follow the member order of each pixel type, so {3, 2, 1, 7} in BGRA is the same
  // colour as {1, 2, 3} in RGB. Alpha 7 survives into RGBA and is dropped for RGB.
  const auto bgra = onePixel<ImageBGRA>({3, 2, 1, 7});
  const PixelBGR bgr = convertOne<ImageBGR>(rgb);
  EXPECT_EQ((std::vector<int>{bgr.b, bgr.g, bgr.r}), (std::vector<int>{3, 2, 1}));
  const PixelRGBA fromRgb = convertOne<ImageRGBA>(rgb);
  EXPECT_EQ((std::vector<int>{fromRgb.r, fromRgb.g, fromRgb.b, fromRgb.a}), (std::vector<int>{1, 2, 3, 255}));
  const PixelRGBA fromBgra = convertOne<ImageRGBA>(bgra);
  EXPECT_EQ((std::vector<int>{fromBgra.r, fromBgra.g, fromBgra.b, fromBgra.a}), (std::vector<int>{1, 2, 3, 7}));
  const PixelRGB fromBgraRgb = convertOne<ImageRGB>(bgra);
  EXPECT_EQ((std::vector<int>{fromBgraRgb.r, fromBgraRgb.g, fromBgraRgb.b}), (std::vector<int>{1, 2, 3}));
}

TEST(CopyImage, GreyIntoGreyAndColour) {
  // 4660 is 0x1234: narrowing keeps the high byte, 0x12 or 18, and widening to 32 bits shifts by
  // 16.
  const auto deep = onePixel<ImageGREY16>({4660});
  EXPECT_EQ(convertOne<ImageGREY>(deep).value, 18);
  const PixelRGBA rgba = convertOne<ImageRGBA>(deep);
  EXPECT_EQ((std::vector<int>{rgba.r, rgba.g, rgba.b, rgba.a}), (std::vector<int>{18, 18, 18, 255}));
  EXPECT_EQ(convertOne<ImageGREY32>(deep).value, 4660u << 16);

  // Scaling uses the full range and cuts off the fraction: 0.5 x 255 = 127.5 becomes 127, and
  // 32767.5 becomes 32767.
  const auto half = onePixel<ImageFLOAT>({0.5f});
  EXPECT_EQ(convertOne<ImageGREY>(half).value, 127);
  EXPECT_EQ(convertOne<ImageGREY16>(half).value, 32767);
  EXPECT_EQ(convertOne<ImageGREY32>(half).value, 2147483647u);
  const auto one = onePixel<ImageFLOAT>({1.0f});
  EXPECT_EQ(convertOne<ImageGREY>(one).value, 255);
  EXPECT_EQ(convertOne<ImageGREY16>(one).value, 65535);
  EXPECT_EQ(convertOne<ImageGREY32>(one).value, 4294967295u);
  EXPECT_EQ(convertOne<ImageFLOAT>(onePixel<ImageGREY32>({4294967295u})).value, 1.0f);

  // The single-precision factor widened: exactly 1 in FLOAT, not in DOUBLE.
  const auto full = onePixel<ImageGREY>({255});
  EXPECT_EQ(convertOne<ImageFLOAT>(full).value, 1.0f);
  EXPECT_EQ(convertOne<ImageDOUBLE>(full).value, 255.0 * static_cast<double>(1.0f / 255.0f));
  EXPECT_NE(convertOne<ImageDOUBLE>(full).value, 1.0);
  // Integer grey widens by a shift, so full 8-bit white gives 65280 here, while the float 1.0
  // above gives 65535.
  EXPECT_EQ(convertOne<ImageGREY16>(full).value, 255 * 256);
  EXPECT_EQ(convertOne<ImageGREY32>(full).value, 255u << 24);
  EXPECT_EQ(convertOne<ImageFLOAT>(onePixel<ImageDOUBLE>({0.25})).value, 0.25f);
}

TEST(CopyImage, FloatingValuesOutsideTheUnitRangeAreClamped) {
  ImageDOUBLE source;
  source.allocate(4, 1);
  const double values[] = {-3.0, 7.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  for (int i = 0; i < 4; ++i) source.getPixels()[i].value = values[i];
  ImageGREY32 wide;
  ImageFunctions::copyImage(source, wide);
  ImageRGB colour;
  ImageFunctions::copyImage(source, colour);
  // Below the range and NaN give 0, above it and infinity give the maximum. The same table serves
  // the colour check, where any non-zero entry stands for 255.
  const uint32_t expected[] = {0, 4294967295u, 0, 4294967295u};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(wide.getPixels()[i].value, expected[i]) << i;
    EXPECT_EQ(colour.getPixels()[i].r, expected[i] ? 255 : 0) << i;
  }
}

TEST(CopyImage, EmptySourcesKeepTheDestinationButTakeTheTimeStamp) {
  ImageGREY grey;
  grey.allocate(640, 480);
  grey.getPixels()[0].value = 9;
  ImageBGR emptyBgr;
  emptyBgr.setTimeStamp(8.0);
  // An empty ImageBGR leaves size and pixels alone and hands over just its time stamp. The empty
  // ImageRGB further down resizes the destination to zero, so the outcome depends on the source
  // class.
  ImageFunctions::copyImage(emptyBgr, grey);
  EXPECT_EQ(grey.getWidth(), 640u);
  EXPECT_EQ(grey.getPixels()[0].value, 9);
  EXPECT_EQ(grey.getTimeStamp(), 8.0);
  ImageRGB emptyRgb;
  ImageFunctions::copyImage(emptyRgb, grey);
  EXPECT_EQ(grey.getWidth(), 0u);
}

TEST(CopyImage, UnknownClassesAreLoggedAndChangeNothing) {
  Testing::CapturedLog log;
  ImageZBuffer depth;
  depth.allocate(2, 2);
  depth.setTimeStamp(4.0);
  ImageGREY grey;
  grey.allocate(1, 1);
  // ImageZBuffer is refused as a source here and as a destination below; unlike with an empty
  // source, the time stamp is not taken over either.
  ImageFunctions::copyImage(depth, grey);
  EXPECT_EQ(grey.getWidth(), 1u);
  EXPECT_EQ(grey.getTimeStamp(), 0.0);
  EXPECT_NE(log.lines.find("ImageFunctions::copyImage: unknown type '"), std::string::npos) << log.lines;
  // Clearing the log keeps the second search from finding the first message.
  log.lines.clear();
  ImageFunctions::copyImage(grey, static_cast<Image&>(depth));
  EXPECT_EQ(depth.getWidth(), 2u);
  EXPECT_EQ(depth.getTimeStamp(), 4.0);
  EXPECT_NE(log.lines.find("ImageFunctions::copyImage: unknown type '"), std::string::npos) << log.lines;
}

TEST(CopyImage, SameClassCopiesBytesAndKeepsTheBufferOfEqualSize) {
  ImageRGBA source;
  source.allocate(3, 2);
  for (std::size_t i = 0; i < source.getPixelCount(); ++i)
    source.getPixels()[i] = PixelRGBA{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), uint8_t(4 * i)};
  ImageRGBA destination;
  destination.allocate(3, 2);
  // The address is remembered because a copy of equal size must not reallocate: pointers to the
  // destination's pixels stay valid.
  const auto* buffer = destination.getPixels();
  ImageFunctions::copyImage(source, destination);
  EXPECT_EQ(destination.getPixels(), buffer);
  EXPECT_EQ(std::memcmp(destination.getPixels(), source.getPixels(), 6 * sizeof(PixelRGBA)), 0);
}
