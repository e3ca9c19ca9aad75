// Random images of random sizes and pixel types through the overlays, the
// copies and the smoothing: nothing may read or write outside an image.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Base/KRVException.h"
#include "ImageProcessing/KRVImageDrawUtils.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

template <typename I>
std::shared_ptr<Image> make(unsigned width, unsigned height, std::mt19937& rng) {
  auto image = std::make_shared<I>();
  image->allocate(width, height);
  auto* bytes = reinterpret_cast<uint8_t*>(image->getPixels());
  // Counts bytes, not pixels, so every channel and every byte of the wider pixel types is filled.
  const std::size_t count = image->getPixelCount() * sizeof(typename I::PixelType);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(rng());
  if constexpr (std::is_same_v<I, ImageFLOAT>) {
    // Random bytes make every float, NaN and infinities included.
    if (image->getPixelCount() > 0) image->getPixels()[0].value = std::numeric_limits<float>::quiet_NaN();
  }
  return image;
}

// Sides run from 0 to 9, so empty images occur regularly, also with just one side at zero.
std::shared_ptr<Image> randomImage(std::mt19937& rng) {
  std::uniform_int_distribution<unsigned> side(0, 9);
  const unsigned width = side(rng), height = side(rng);
  switch (rng() % 5) {
    case 0: return make<ImageGREY>(width, height, rng);
    case 1: return make<ImageRGB>(width, height, rng);
    case 2: return make<ImageRGBA>(width, height, rng);
    case 3: return make<ImageFLOAT>(width, height, rng);
    default: return make<ImageGREY16>(width, height, rng);
  }
}

}  // namespace

TEST(RandomImages, OverlaysCopiesAndSmoothingStayInsideTheImages) {
  Testing::CapturedLog log;  // unsupported pairs are reported, not shown
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 rng(2024);
  // Covers zero, negative, tiny, huge and non-finite values. 1e-300 and 1e300 are finite, but
  // their squares underflow to 0 and overflow to infinity.
  const double sigmas[] = {0.0, 1.5, -1.0, 1e-300, 1e300, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity()};
  for (int round = 0; round < 400; ++round) {
    auto a = randomImage(rng);
    auto b = randomImage(rng);
    ImageDrawUtils::combineImages(*a, *b);
    ImageFunctions::copyImage(*a, *b);
    auto combined = ImageDrawUtils::combineImageList({a, b, randomImage(rng)});
    // A null result is accepted, for instance when there is nothing to combine; a returned image
    // must have pixels.
    if (combined) {
      EXPECT_GT(combined->getWidth() * combined->getHeight(), 0u);
    }
    const double sigma = sigmas[rng() % std::size(sigmas)];
    try {
      // Filter sizes run from 0 to 11, even ones included, and may exceed the image's sides. An
      // InternalError is an accepted answer at any sigma, std::invalid_argument just for a NaN or
      // infinite one, and another exception type fails the test.
      ImageHelper::gaussFilter(*a, *b, static_cast<unsigned>(rng() % 12), sigma);
    } catch (const InternalError&) {
    } catch (const std::invalid_argument&) {
      EXPECT_FALSE(std::isfinite(sigma));
    }
  }
}
