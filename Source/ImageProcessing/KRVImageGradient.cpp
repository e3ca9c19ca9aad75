/*
 * Computes central-difference gradients of byte images into two float images, magnitude and
 * direction. The entry function sizes and zeroes both, then chooses by the input's dynamic type a
 * template instance that reads the pixels as interleaved bytes. A first pass stores raw magnitudes
 * and directions looked up in a table shared by all calls; a second divides the magnitudes by the
 * largest one found. The one-pixel border keeps its zeros, as does the whole result when a side is
 * shorter than three pixels.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Base/KRVException.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV {

GradientImages::GradientImages(const Image& input, uint32_t threshold) {
  // Both members are already constructed here, so handing out *this is valid; an unsupported type
  // throws out of the constructor.
  ImageHelper::imageGradient(input, threshold, *this);
}

namespace ImageHelper {

namespace {

constexpr float kPi = 3.1415927f;

// The difference of largest absolute value over the channels; ties go to the later channel.
template <std::size_t Channels>
int strongestDifference(const uint8_t* plus, const uint8_t* minus) {
  int best = 0;
  for (std::size_t c = 0; c < Channels; ++c) {
    const int d = static_cast<int>(plus[c]) - static_cast<int>(minus[c]);
    // The winner keeps its sign, which the direction needs: differences 4, -9, 7 give -9.
    if (c == 0 || std::abs(d) >= std::abs(best)) best = d;
  }
  return best;
}

// The direction atan2(gy, gx) / π folded into [0, 1].
float direction(int gx, int gy) {
  float d = std::atan2(static_cast<float>(gy), static_cast<float>(gx)) / kPi;
  // Opposite gradients share one value: (0, -10) gives -0.5 + 1 = 0.5, just as (0, 10) does. The
  // ends 0 and 1 both stand for a horizontal gradient, pointing right and left.
  if (d < 0.0f) d += 1.0f;
  return d;
}

// The direction of every pair of byte differences (−255..255 each), computed
// once: the arctangent per pixel cost more than the rest of a gradient image,
// and the table holds exactly the values the formula gives.
class DirectionTable {
 public:
  DirectionTable() : values_(kSide * kSide) {
    for (int gy = -255; gy <= 255; ++gy)
      for (int gx = -255; gx <= 255; ++gx) values_[index(gx, gy)] = direction(gx, gy);
  }
  float operator()(int gx, int gy) const { return values_[index(gx, gy)]; }

 private:
  static constexpr std::size_t kSide = 511;
  // The shift by 255 makes both differences non-negative: (-255, -255) maps to 0 and (255, 255) to
  // 510 * 511 + 510 = 261120, the last entry.
  static std::size_t index(int gx, int gy) { return std::size_t(gy + 255) * kSide + std::size_t(gx + 255); }
  std::vector<float> values_;
};

const DirectionTable& directions() {
  // Built on the first call, with initialisation that the language makes thread-safe, and only
  // read afterwards.
  static const DirectionTable table;
  return table;
}

template <typename I, std::size_t Channels>
void gradientTyped(const I& input, uint32_t threshold, GradientImages& gradient) {
  const std::size_t width = static_cast<uint32_t>(input.getWidth());
  const std::size_t height = static_cast<uint32_t>(input.getHeight());
  if (width < 3 || height < 3) return;
  // Relies on pixels being packed as Channels consecutive bytes without row padding; for RGBA the
  // alpha byte competes as a fourth channel.
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.getPixels());
  const std::size_t stride = width * Channels;
  float* magnitude = &gradient.magnitude.getPixels()[0].value;
  float* direction = &gradient.direction.getPixels()[0].value;
  const float limit = static_cast<float>(static_cast<int32_t>(threshold));
  const DirectionTable& directionOf = directions();
  float largest = 0.0f;
  for (std::size_t y = 1; y + 1 < height; ++y) {
    for (std::size_t x = 1; x + 1 < width; ++x) {
      const uint8_t* here = bytes + y * stride + x * Channels;
      const int gx = strongestDifference<Channels>(here + Channels, here - Channels);
      const int gy = strongestDifference<Channels>(here + stride, here - stride);
      const float fx = static_cast<float>(gx);
      const float fy = static_cast<float>(gy);
      // One component above the limit is enough, and equality is not: at threshold 10, (10, -11)
      // passes and (10, 10) stays 0.
      if (!(std::fabs(fx) > limit) && !(std::fabs(fy) > limit)) continue;
      const float m = std::sqrt(fx * fx + fy * fy);
      const std::size_t i = y * width + x;
      magnitude[i] = m;
      direction[i] = directionOf(gx, gy);
      if (m > largest) largest = m;
    }
  }
  // Nothing passed the threshold, so there is no maximum to divide by. Otherwise (30, 40) has
  // magnitude 50 and, with a largest of 200, ends as 0.25.
  if (largest <= 0.0f) return;
  for (std::size_t y = 1; y + 1 < height; ++y)
    for (std::size_t x = 1; x + 1 < width; ++x) magnitude[y * width + x] /= largest;
}

void allocateZero(ImageFLOAT& image, const Resolution& size) {
  image.allocate(size);
  PixelFLOAT* pixels = image.getPixels();
  // The zeros matter: gradientTyped writes only the pixels that pass and later scales the whole
  // interior.
  std::fill(pixels, pixels + image.getPixelCount(), PixelFLOAT{0.0f});
}

}  // namespace

void imageGradient(const Image& input, uint32_t threshold, GradientImages& gradient) {
  const Resolution size(static_cast<uint32_t>(input.getWidth()), static_cast<uint32_t>(input.getHeight()));
  // Sizing comes before the type check, so when this function throws for an unsupported type the
  // outputs are already zeroed at the input's size.
  allocateZero(gradient.magnitude, size);
  allocateZero(gradient.direction, size);
  if (const auto* rgba = dynamic_cast<const ImageRGBA*>(&input)) return gradientTyped<ImageRGBA, 4>(*rgba, threshold, gradient);
  if (const auto* rgb = dynamic_cast<const ImageRGB*>(&input)) return gradientTyped<ImageRGB, 3>(*rgb, threshold, gradient);
  if (const auto* grey = dynamic_cast<const ImageGREY*>(&input)) return gradientTyped<ImageGREY, 1>(*grey, threshold, gradient);
  throw InternalError("ImageHelper::imageGradient: Unsupported image type: " + input.getType().getName());
}

}  // namespace ImageHelper
}  // namespace KRV
