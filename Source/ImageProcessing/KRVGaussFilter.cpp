#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <type_traits>

#include "Base/KRVException.h"
#include "ImageProcessing/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV::ImageHelper {

namespace {

// The scalar channels of one pixel, in memory order.
template <typename P>
constexpr std::size_t kChannels = sizeof(P) / (std::is_same_v<P, PixelFLOAT> ? sizeof(float) : 1);

template <typename P>
auto* channelsOf(P* pixels) {
  if constexpr (std::is_same_v<std::remove_const_t<P>, PixelFLOAT>) {
    return reinterpret_cast<std::conditional_t<std::is_const_v<P>, const float*, float*>>(pixels);
  } else {
    return reinterpret_cast<std::conditional_t<std::is_const_v<P>, const uint8_t*, uint8_t*>>(pixels);
  }
}

std::ptrdiff_t clampIndex(std::ptrdiff_t i, std::ptrdiff_t count) { return std::clamp<std::ptrdiff_t>(i, 0, count - 1); }

// Separable correlation with clamped borders. The vertical pass needs only
// `size` rows of the horizontal pass at a time, so those rows live in a ring
// instead of one double per pixel and channel.
template <typename I>
void filter(const I& source, I& destination, const std::vector<double>& kernel) {
  using P = typename I::PixelType;
  constexpr std::size_t C = kChannels<P>;
  const std::ptrdiff_t width = static_cast<std::ptrdiff_t>(source.getWidth());
  const std::ptrdiff_t height = static_cast<std::ptrdiff_t>(source.getHeight());
  if (width == 0 || height == 0) return;
  const auto* in = channelsOf(source.getPixels());
  auto* out = channelsOf(destination.getPixels());
  const std::size_t rowValues = static_cast<std::size_t>(width) * C;
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(kernel.size());
  if (size == 0) {
    std::fill(out, out + rowValues * static_cast<std::size_t>(height), 0);
    return;
  }
  const std::ptrdiff_t half = size / 2;

  // One source row widened to doubles with the clamped border columns in front and behind.
  std::vector<double> padded(static_cast<std::size_t>(width + size - 1) * C);
  std::vector<double> ring(static_cast<std::size_t>(size) * rowValues);
  std::vector<double> sum(rowValues);

  auto horizontalRow = [&](std::ptrdiff_t y) {
    const auto* row = in + static_cast<std::size_t>(y) * rowValues;
    for (std::ptrdiff_t p = 0; p < width + size - 1; ++p) {
      const std::size_t x = static_cast<std::size_t>(clampIndex(p - half, width));
      for (std::size_t c = 0; c < C; ++c) padded[static_cast<std::size_t>(p) * C + c] = static_cast<double>(row[x * C + c]);
    }
    double* target = ring.data() + static_cast<std::size_t>(y % size) * rowValues;
    std::fill(target, target + rowValues, 0.0);
    for (std::ptrdiff_t k = 0; k < size; ++k) {
      const double weight = kernel[static_cast<std::size_t>(k)];
      const double* tap = padded.data() + static_cast<std::size_t>(k) * C;
      for (std::size_t j = 0; j < rowValues; ++j) target[j] += weight * tap[j];
    }
  };

  std::ptrdiff_t nextRow = 0;
  for (std::ptrdiff_t y = 0; y < height; ++y) {
    const std::ptrdiff_t last = std::min(height - 1, y - half + size - 1);
    for (; nextRow <= last; ++nextRow) horizontalRow(nextRow);
    std::fill(sum.begin(), sum.end(), 0.0);
    for (std::ptrdiff_t k = 0; k < size; ++k) {
      const double weight = kernel[static_cast<std::size_t>(k)];
      const double* row = ring.data() + static_cast<std::size_t>(clampIndex(y - half + k, height) % size) * rowValues;
      for (std::size_t j = 0; j < rowValues; ++j) sum[j] += weight * row[j];
    }
    auto* target = out + static_cast<std::size_t>(y) * rowValues;
    for (std::size_t j = 0; j < rowValues; ++j) {
      if constexpr (std::is_same_v<P, PixelFLOAT>) {
        target[j] = static_cast<float>(sum[j]);
      } else {
        target[j] = static_cast<uint8_t>(std::clamp(sum[j] + 0.5, 0.0, 255.0));
      }
    }
  }
}

// Only the pixel classes own storage; the four filtered ones are sized here.
void allocateLike(Image& image, const Resolution& size) {
  if (auto* rgba = dynamic_cast<ImageRGBA*>(&image)) return rgba->allocate(size);
  if (auto* grey = dynamic_cast<ImageGREY*>(&image)) return grey->allocate(size);
  if (auto* rgb = dynamic_cast<ImageRGB*>(&image)) return rgb->allocate(size);
  if (auto* flt = dynamic_cast<ImageFLOAT*>(&image)) return flt->allocate(size);
}

template <typename I>
bool tryFilter(const Image& source, Image& destination, unsigned size, double sigma) {
  const auto* in = dynamic_cast<const I*>(&source);
  auto* out = dynamic_cast<I*>(&destination);
  if (!in || !out) return false;
  filter(*in, *out, makeGaussKernel(size, sigma));
  return true;
}

}  // namespace

std::vector<double> makeGaussKernel(unsigned size, double sigma) {
  std::vector<double> kernel(size);
  const int half = static_cast<int>(size / 2);
  double total = 0.0;
  for (unsigned i = 0; i < size; ++i) {
    const double t = static_cast<double>(static_cast<int>(i) - half);
    kernel[i] = std::exp(-t * t / (2.0 * sigma * sigma));
    total += kernel[i];
  }
  for (double& value : kernel) value /= total;
  return kernel;
}

void gaussFilter(const Image& source, Image& destination, unsigned size, double sigma) {
  if (!std::isfinite(sigma)) throw std::invalid_argument("ImageHelper::gaussFilter: sigma must be a finite number");
  if (sigma <= 0.0) {
    ImageFunctions::copyImage(source, destination);
    return;
  }
  if (destination.getResolution() != source.getResolution()) allocateLike(destination, source.getResolution());
  if (tryFilter<ImageRGBA>(source, destination, size, sigma)) return;
  if (tryFilter<ImageGREY>(source, destination, size, sigma)) return;
  if (tryFilter<ImageRGB>(source, destination, size, sigma)) return;
  if (tryFilter<ImageFLOAT>(source, destination, size, sigma)) return;
  throw InternalError("ImageHelper::gaussFilter: Incompatible image types: " + source.getType().getName() + ", " +
                      destination.getType().getName());
}

}  // namespace KRV::ImageHelper
