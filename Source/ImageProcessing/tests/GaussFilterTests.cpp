#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>

#include "Base/KRVException.h"
#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVGaussBytes3.h"
#include "ImageProcessing/KRVGaussRows.h"
#include "ImageProcessing/KRVImageHelper.h"

using namespace KRV;

namespace {

template <typename I>
void fillRandom(I& image, unsigned width, unsigned height, std::mt19937& rng) {
  image.allocate(width, height);
  using P = typename I::PixelType;
  auto* pixels = image.getPixels();
  if constexpr (std::is_same_v<P, PixelFLOAT>) {
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (std::size_t i = 0; i < image.getPixelCount(); ++i) pixels[i].value = value(rng);
  } else {
    std::uniform_int_distribution<int> value(0, 255);
    auto* bytes = reinterpret_cast<uint8_t*>(pixels);
    for (std::size_t i = 0; i < image.getPixelCount() * sizeof(P); ++i) bytes[i] = static_cast<uint8_t>(value(rng));
  }
}

// What OpenCV gives for the same separable kernel in double precision, with
// repeated borders and the same rounding for bytes.
cv::Mat oracle(const Image& source, const std::vector<double>& kernel) {
  cv::Mat in = imageToCvMat(source);
  cv::Mat wide;
  in.convertTo(wide, CV_MAKETYPE(CV_64F, in.channels()));
  cv::Mat k(kernel, true);
  cv::Mat out;
  cv::sepFilter2D(wide, out, CV_64F, k, k, cv::Point(static_cast<int>(kernel.size() / 2), static_cast<int>(kernel.size() / 2)), 0,
                  cv::BORDER_REPLICATE);
  return out;
}

template <typename I>
void expectMatchesOracle(unsigned width, unsigned height, unsigned size, double sigma, std::mt19937& rng) {
  I source, destination;
  fillRandom(source, width, height, rng);
  ImageHelper::gaussFilter(source, destination, size, sigma);
  ASSERT_EQ(destination.getResolution(), source.getResolution());
  const cv::Mat expected = oracle(source, ImageHelper::makeGaussKernel(size, sigma));
  const cv::Mat actual = imageToCvMat(destination);
  const int channels = actual.channels();
  for (int y = 0; y < actual.rows; ++y) {
    const double* want = expected.ptr<double>(y);
    for (int j = 0; j < actual.cols * channels; ++j) {
      if constexpr (std::is_same_v<I, ImageFLOAT>) {
        ASSERT_NEAR(actual.ptr<float>(y)[j], want[j], 1e-5) << "row " << y << " value " << j;
      } else {
        // Sums in another order may land on the other side of an exact .5 tie.
        const int byte = actual.ptr<uint8_t>(y)[j];
        const double fraction = want[j] - std::floor(want[j]);
        const int tolerance = std::abs(fraction - 0.5) < 1e-9 ? 1 : 0;
        ASSERT_LE(std::abs(byte - static_cast<int>(want[j] + 0.5)), tolerance) << "row " << y << " value " << j;
      }
    }
  }
}

}  // namespace

TEST(GaussKernel, NormalisedTapsAroundTheCentre) {
  const auto k3 = ImageHelper::makeGaussKernel(3, 1.5);
  ASSERT_EQ(k3.size(), 3u);
  EXPECT_NEAR(k3[0], 0.307801, 1e-6);
  EXPECT_NEAR(k3[1], 0.384397, 1e-6);
  EXPECT_NEAR(k3[2], 0.307801, 1e-6);
  // Size 4 takes the offsets -2 … 1: the largest tap is the third.
  const auto k4 = ImageHelper::makeGaussKernel(4, 1.0);
  const double e = std::exp(-0.5), e2 = std::exp(-2.0), sum = e2 + e + 1.0 + e;
  EXPECT_DOUBLE_EQ(k4[0], e2 / sum);
  EXPECT_DOUBLE_EQ(k4[1], e / sum);
  EXPECT_DOUBLE_EQ(k4[2], 1.0 / sum);
  EXPECT_DOUBLE_EQ(k4[3], e / sum);
  EXPECT_TRUE(ImageHelper::makeGaussKernel(0, 1.0).empty());
}

TEST(GaussFilter, MatchesOpenCvOnRandomImagesOfEveryType) {
  std::mt19937 rng(7);
  struct Case {
    unsigned width, height, size;
    double sigma;
  };
  for (const Case& c : {Case{37, 23, 3, 1.5}, Case{64, 48, 5, 1.0}, Case{5, 9, 7, 2.5}, Case{1, 1, 3, 1.5},
                        Case{13, 2, 9, 3.0}, Case{640, 480, 3, 1.5}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " size " << c.size);
    expectMatchesOracle<ImageGREY>(c.width, c.height, c.size, c.sigma, rng);
    expectMatchesOracle<ImageRGB>(c.width, c.height, c.size, c.sigma, rng);
    expectMatchesOracle<ImageRGBA>(c.width, c.height, c.size, c.sigma, rng);
    expectMatchesOracle<ImageFLOAT>(c.width, c.height, c.size, c.sigma, rng);
  }
}

TEST(GaussFilter, EvenSizeUsesTheAsymmetricTaps) {
  // A single bright column: with taps -2 … 1 the output at x is the kernel's
  // weight for the offset (column - x).
  ImageFLOAT source, destination;
  source.allocate(9, 1);
  source.getPixels()[4].value = 1.0f;
  ImageHelper::gaussFilter(source, destination, 4, 1.0);
  const auto k = ImageHelper::makeGaussKernel(4, 1.0);
  EXPECT_NEAR(destination.getPixels()[6].value, k[0], 1e-7);  // offset -2
  EXPECT_NEAR(destination.getPixels()[5].value, k[1], 1e-7);
  EXPECT_NEAR(destination.getPixels()[4].value, k[2], 1e-7);
  EXPECT_NEAR(destination.getPixels()[3].value, k[3], 1e-7);  // offset +1
  EXPECT_EQ(destination.getPixels()[2].value, 0.0f);
  EXPECT_EQ(destination.getPixels()[7].value, 0.0f);
}

TEST(GaussFilter, UniformImagesStayUniformAndAlphaIsSmoothedLikeColour) {
  ImageRGBA source, destination;
  source.allocate(20, 10);
  for (std::size_t i = 0; i < source.getPixelCount(); ++i) source.getPixels()[i] = PixelRGBA{200, 17, 0, 90};
  source.getPixels()[55].a = 0;
  ImageHelper::gaussFilter(source, destination, 3, 1.5);
  EXPECT_EQ(destination.getPixels()[0].r, 200);
  EXPECT_EQ(destination.getPixels()[0].g, 17);
  EXPECT_EQ(destination.getPixels()[0].b, 0);
  EXPECT_EQ(destination.getPixels()[0].a, 90);
  EXPECT_LT(destination.getPixels()[55].a, 90);
  EXPECT_LT(destination.getPixels()[56].a, 90);

  ImageFLOAT flat, smoothed;
  flat.allocate(7, 7);
  for (std::size_t i = 0; i < flat.getPixelCount(); ++i) flat.getPixels()[i].value = 0.25f;
  ImageHelper::gaussFilter(flat, smoothed, 5, 2.0);
  for (std::size_t i = 0; i < smoothed.getPixelCount(); ++i) ASSERT_NEAR(smoothed.getPixels()[i].value, 0.25f, 1e-6);
}

TEST(GaussFilter, SizesTheDestinationAndZeroSizeGivesZeros) {
  ImageGREY source, destination;
  source.allocate(6, 4);
  for (std::size_t i = 0; i < source.getPixelCount(); ++i) source.getPixels()[i].value = 9;
  destination.allocate(100, 100);
  ImageHelper::gaussFilter(source, destination, 0, 1.0);
  ASSERT_EQ(destination.getResolution(), source.getResolution());
  for (std::size_t i = 0; i < destination.getPixelCount(); ++i) EXPECT_EQ(destination.getPixels()[i].value, 0);

  ImageGREY empty, target;
  target.allocate(3, 3);
  ImageHelper::gaussFilter(empty, target, 3, 1.5);
  EXPECT_EQ(target.getWidth(), 0u);
}

TEST(GaussFilter, SigmaZeroConvertsAndOtherPairsThrow) {
  ImageRGBA colour;
  colour.allocate(2, 1);
  colour.getPixels()[0] = PixelRGBA{10, 20, 30, 0};
  colour.setTimeStamp(4.5);
  ImageGREY grey;
  ImageHelper::gaussFilter(colour, grey, 3, 0.0);
  ASSERT_EQ(grey.getWidth(), 2u);
  EXPECT_EQ(grey.getPixels()[0].value, 20);  // (10 + 40 + 30) >> 2
  EXPECT_EQ(grey.getTimeStamp(), 4.5);

  try {
    ImageHelper::gaussFilter(colour, grey, 3, 1.0);
    FAIL() << "no exception";
  } catch (const InternalError& error) {
    EXPECT_STREQ(error.what(), "ImageHelper::gaussFilter: Incompatible image types: ImageRGBA, ImageGREY");
  }
  ImageGREY16 deep, deepOut;
  EXPECT_THROW(ImageHelper::gaussFilter(deep, deepOut, 3, 1.0), InternalError);
}

TEST(GaussFilter, NonFiniteSigmaIsRefused) {
  ImageGREY source, destination;
  source.allocate(4, 4);
  for (double sigma : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
    try {
      ImageHelper::gaussFilter(source, destination, 3, sigma);
      FAIL() << "no exception for " << sigma;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "ImageHelper::gaussFilter: sigma must be a finite number");
    }
    EXPECT_EQ(destination.getWidth(), 0u);
  }
}

TEST(GaussFilter, TinyAndHugeSigmasGiveFiniteKernels) {
  // sigma² underflows to 0: only the centre tap is left and the image is unchanged.
  EXPECT_EQ(ImageHelper::makeGaussKernel(3, 1e-300), (std::vector<double>{0.0, 1.0, 0.0}));
  // sigma² overflows: all taps alike.
  for (double tap : ImageHelper::makeGaussKernel(4, 1e300)) EXPECT_DOUBLE_EQ(tap, 0.25);
  ImageGREY source, destination;
  source.allocate(3, 1);
  source.getPixels()[1].value = 200;
  ImageHelper::gaussFilter(source, destination, 3, 1e-300);
  EXPECT_EQ(destination.getPixels()[0].value, 0);
  EXPECT_EQ(destination.getPixels()[1].value, 200);
}

namespace {

// One double-precision sum of the taps t(0 … size-1) in the filter's order,
// each step after the first a fused multiply-add: a mirrored kernel adds the
// mirrored taps first, k0·(t0 + t[n-1]), k1·(t1 + t[n-2]), … (k[h]·t[h] last
// for an odd size), any other kernel sums in kernel order; a byte result
// starts with fma(k0, first, 0.5).
template <typename Tap>
double orderedSum(const std::vector<double>& kernel, bool startAtHalf, Tap t) {
  const int n = static_cast<int>(kernel.size());
  const bool mirrored = std::equal(kernel.begin(), kernel.end(), kernel.rbegin());
  auto k = [&](int i) { return kernel[static_cast<std::size_t>(i)]; };
  const int pairs = mirrored ? n / 2 : 0;
  const double first = pairs > 0 ? t(0) + t(n - 1) : t(0);
  double acc = startAtHalf ? std::fma(k(0), first, 0.5) : k(0) * first;
  if (pairs > 0) {
    for (int i = 1; i < pairs; ++i) acc = std::fma(k(i), t(i) + t(n - 1 - i), acc);
    if (n % 2 == 1) acc = std::fma(k(pairs), t(pairs), acc);
  } else {
    for (int i = 1; i < n; ++i) acc = std::fma(k(i), t(i), acc);
  }
  return acc;
}

// The filter pixel by pixel: the horizontal sums at the clamped columns, then
// the vertical sum of those at the clamped rows.
template <typename I>
I perPixelGauss(const I& source, const std::vector<double>& kernel) {
  using P = typename I::PixelType;
  constexpr bool isFloat = std::is_same_v<P, PixelFLOAT>;
  constexpr int C = isFloat ? 1 : static_cast<int>(sizeof(P));
  const int width = static_cast<int>(source.getWidth()), height = static_cast<int>(source.getHeight());
  const int size = static_cast<int>(kernel.size()), half = size / 2;
  auto at = [&](int x, int y, int c) -> double {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    if constexpr (isFloat) {
      return source.getPixels()[i].value;
    } else {
      return reinterpret_cast<const uint8_t*>(source.getPixels())[i * C + static_cast<std::size_t>(c)];
    }
  };
  // The horizontal sums of every pixel and channel first.
  std::vector<double> horizontal(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * C);
  auto h = [&](int x, int y, int c) -> double& {
    return horizontal[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * C +
                      static_cast<std::size_t>(c)];
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < C; ++c) h(x, y, c) = orderedSum(kernel, false, [&](int k) { return at(x - half + k, y, c); });
  I result;
  result.allocate(source.getResolution());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < C; ++c) {
        const double acc =
            orderedSum(kernel, !isFloat, [&](int k) { return h(x, std::clamp(y - half + k, 0, height - 1), c); });
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
        if constexpr (isFloat) {
          result.getPixels()[i].value = static_cast<float>(acc);
        } else {
          reinterpret_cast<uint8_t*>(result.getPixels())[i * C + static_cast<std::size_t>(c)] =
              static_cast<uint8_t>(std::min(acc, 255.0));
        }
      }
  return result;
}

template <typename I>
void expectSameBitsAsPerPixelRule(unsigned width, unsigned height, unsigned size, double sigma, std::mt19937& rng) {
  using P = typename I::PixelType;
  I source, destination;
  fillRandom(source, width, height, rng);
  ImageHelper::gaussFilter(source, destination, size, sigma);
  const I expected = perPixelGauss(source, ImageHelper::makeGaussKernel(size, sigma));
  ASSERT_EQ(destination.getResolution(), expected.getResolution());
  const auto* actualBytes = reinterpret_cast<const uint8_t*>(destination.getPixels());
  const auto* expectedBytes = reinterpret_cast<const uint8_t*>(expected.getPixels());
  for (std::size_t i = 0; i < expected.getPixelCount() * sizeof(P); ++i)
    ASSERT_EQ(actualBytes[i], expectedBytes[i]) << "byte " << i;
}

}  // namespace

// Frames large enough to be split into row bands, widths that leave vector
// tails, rows long enough to be read in place between their border columns,
// kernels of the fixed and of other tap counts, mirrored (odd sizes, and an
// even size of equal taps) or not, with eight (byte stores with and without
// VBMI), four and one double lanes: every byte as the per-pixel rule gives it.
TEST(GaussFilter, BandsAndVectorLanesGiveThePerPixelBits) {
  struct Case {
    unsigned width, height, size;
    double sigma;
  };
  struct Lanes {
    unsigned doubles;
    bool vbmi;
  };
  for (const Lanes lanes : {Lanes{8, true}, Lanes{8, false}, Lanes{4, false}, Lanes{1, false}}) {
    GaussRows::limitLanes(lanes.doubles);
    GaussRows::allowVbmi(lanes.vbmi);
    std::mt19937 rng(11);
    for (const Case& c : {Case{320, 240, 3, 1.5}, Case{203, 181, 5, 1.0}, Case{131, 257, 4, 1.2}, Case{67, 611, 7, 2.0},
                         Case{2053, 9, 4, 1.2}, Case{709, 13, 7, 2.0}, Case{1031, 11, 3, 1.5},
                         Case{97, 31, 4, 1e300}}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " size " << c.size << " lanes " << lanes.doubles
                                      << (lanes.vbmi ? " with VBMI" : ""));
      expectSameBitsAsPerPixelRule<ImageGREY>(c.width, c.height, c.size, c.sigma, rng);
      expectSameBitsAsPerPixelRule<ImageRGB>(c.width, c.height, c.size, c.sigma, rng);
      expectSameBitsAsPerPixelRule<ImageRGBA>(c.width, c.height, c.size, c.sigma, rng);
      expectSameBitsAsPerPixelRule<ImageFLOAT>(c.width, c.height, c.size, c.sigma, rng);
    }
  }
  GaussRows::limitLanes(8);
  GaussRows::allowVbmi(true);
}

namespace {

enum class Fill { Random, Zeros, Full, Checker, Ramp, Spot };

template <typename I>
I filledGauss(unsigned width, unsigned height, Fill fill, std::mt19937& rng) {
  I image;
  if (fill == Fill::Random) {
    fillRandom(image, width, height, rng);
    return image;
  }
  image.allocate(width, height);
  constexpr std::size_t C = sizeof(typename I::PixelType);
  auto* bytes = reinterpret_cast<uint8_t*>(image.getPixels());
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      for (std::size_t c = 0; c < C; ++c) {
        uint8_t v = 0;
        if (fill == Fill::Full) v = 255;
        if (fill == Fill::Checker) v = (x + y + c) % 2 ? 255 : 0;
        if (fill == Fill::Ramp) v = static_cast<uint8_t>((7 * x + 3 * y + 50 * c) % 256);
        if (fill == Fill::Spot) v = x == width / 2 && y == height / 2 ? 255 : 0;
        bytes[(static_cast<std::size_t>(y) * width + x) * C + c] = v;
      }
  return image;
}

struct IntegerLanes {
  unsigned lanes, bits;
  bool vbmi;
};

// The filter with the integer lanes given against the double sums alone,
// byte for byte.
template <typename I>
void expectIntegerLanesGiveTheDoubleBits(const I& source, double sigma, IntegerLanes lanes) {
  I expected, actual;
  GaussBytes3::limitLanes(0);
  ImageHelper::gaussFilter(source, expected, 3, sigma);
  GaussBytes3::limitLanes(lanes.lanes);
  GaussBytes3::setFractionBits(lanes.bits);
  GaussBytes3::allowVbmi(lanes.vbmi);
  ImageHelper::gaussFilter(source, actual, 3, sigma);
  const auto* a = reinterpret_cast<const uint8_t*>(actual.getPixels());
  const auto* e = reinterpret_cast<const uint8_t*>(expected.getPixels());
  for (std::size_t i = 0; i < source.getPixelCount() * sizeof(typename I::PixelType); ++i)
    ASSERT_EQ(int{a[i]}, int{e[i]}) << "byte " << i;
}

}  // namespace

// The 3-tap path over bytes in 32-bit integer lanes: on small images of
// every shape around the vector widths (and single rows and columns), on
// extreme and structured contents, for sigmas from the centre tap alone to
// equal taps, with 16 lanes (bytes gathered with and without VBMI) and 8,
// and with the default fraction bits and with so few that about a seventh
// of the values fall into the guard band and take the double sums: every
// byte as the double sums give it.
TEST(GaussFilter, IntegerLanesGiveTheBitsOfTheDoubleSums) {
  struct Size {
    unsigned width, height;
  };
  const double sigmas[] = {1e-300, 0.2, 0.5, 0.8, 1.0, 1.5, 2.0, 3.5, 10.0, 1e300};
  for (const double sigma : sigmas) {
    const std::vector<double> kernel = ImageHelper::makeGaussKernel(3, sigma);
    GaussBytes3::Weights weights;
    for (const unsigned bits : {24u, 14u}) {
      GaussBytes3::setFractionBits(bits);
      EXPECT_TRUE(GaussBytes3::prepare(kernel.data(), kernel.size(), weights)) << sigma << " " << bits;
    }
  }
  std::mt19937 rng(23);
  for (const IntegerLanes lanes : {IntegerLanes{16, 24, true}, IntegerLanes{16, 24, false}, IntegerLanes{8, 24, false},
                                   IntegerLanes{16, 14, false}, IntegerLanes{8, 14, false}}) {
    for (const Fill fill : {Fill::Random, Fill::Zeros, Fill::Full, Fill::Checker, Fill::Ramp, Fill::Spot}) {
      for (const Size size : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{2, 2}, Size{2, 40}, Size{17, 3}, Size{31, 4},
                              Size{32, 5}, Size{33, 6}, Size{34, 7}, Size{47, 3}, Size{65, 3}, Size{130, 4}}) {
        const ImageGREY grey = filledGauss<ImageGREY>(size.width, size.height, fill, rng);
        const ImageRGB rgb = filledGauss<ImageRGB>(size.width, size.height, fill, rng);
        const ImageRGBA rgba = filledGauss<ImageRGBA>(size.width, size.height, fill, rng);
        for (const double sigma : sigmas) {
          SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " fill " << static_cast<int>(fill)
                                          << " sigma " << sigma << " lanes " << lanes.lanes << " bits "
                                          << lanes.bits << (lanes.vbmi ? " with VBMI" : ""));
          expectIntegerLanesGiveTheDoubleBits(grey, sigma, lanes);
          expectIntegerLanesGiveTheDoubleBits(rgb, sigma, lanes);
          expectIntegerLanesGiveTheDoubleBits(rgba, sigma, lanes);
        }
      }
    }
    // Frames split into row bands.
    for (const double sigma : {0.8, 1.5}) {
      SCOPED_TRACE(testing::Message() << "banded, sigma " << sigma << " lanes " << lanes.lanes << " bits "
                                      << lanes.bits << (lanes.vbmi ? " with VBMI" : ""));
      expectIntegerLanesGiveTheDoubleBits(filledGauss<ImageGREY>(640, 120, Fill::Random, rng), sigma, lanes);
      expectIntegerLanesGiveTheDoubleBits(filledGauss<ImageRGBA>(320, 90, Fill::Random, rng), sigma, lanes);
    }
  }
  GaussBytes3::limitLanes(16);
  GaussBytes3::setFractionBits(24);
  GaussBytes3::allowVbmi(true);

  // Other kernels keep the double sums.
  GaussBytes3::Weights weights;
  const std::vector<double> five = ImageHelper::makeGaussKernel(5, 1.0);
  EXPECT_FALSE(GaussBytes3::prepare(five.data(), five.size(), weights));
  const double lopsided[3] = {0.2, 0.5, 0.3};
  EXPECT_FALSE(GaussBytes3::prepare(lopsided, 3, weights));
}

// An image smoothed into itself gets the bytes (and floats) of smoothing
// into another image, also when it is split into row bands.
TEST(GaussFilter, InPlaceGivesTheSameAsIntoAnotherImage) {
  std::mt19937 rng(31);
  auto check = [&](auto image, unsigned size) {
    using I = decltype(image);
    fillRandom(image, 640, 120, rng);
    I separate;
    ImageHelper::gaussFilter(image, separate, size, 1.5);
    ImageHelper::gaussFilter(image, image, size, 1.5);
    const std::size_t bytes = image.getPixelCount() * sizeof(typename I::PixelType);
    EXPECT_EQ(std::memcmp(image.getPixels(), separate.getPixels(), bytes), 0) << "size " << size;
  };
  for (const unsigned size : {3u, 5u}) {
    check(ImageGREY(), size);
    check(ImageRGBA(), size);
    check(ImageFLOAT(), size);
  }
}
