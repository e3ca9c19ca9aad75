#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <type_traits>

#include "Base/KRVException.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "ImageProcessing/KRVSameClassDispatch.h"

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

// For every j: store(j, sum over k of kernel[k]·taps[k][j]), summed in kernel
// order. N > 0 fixes the tap count at compile time, so that the loop over j
// runs in vector lanes; N = 0 takes it from `count`.
template <std::size_t N, typename Store>
void weightedSum(const double* kernel, std::size_t count, const double* const* taps, std::size_t n, Store store) {
  const std::size_t taps_ = N > 0 ? N : count;
  for (std::size_t j = 0; j < n; ++j) {
    double acc = kernel[0] * taps[0][j];
    for (std::size_t k = 1; k < taps_; ++k) acc += kernel[k] * taps[k][j];
    store(j, acc);
  }
}

template <typename Store>
void weightedSum(const std::vector<double>& kernel, const double* const* taps, std::size_t n, Store store) {
  switch (kernel.size()) {
    case 3: return weightedSum<3>(kernel.data(), 3, taps, n, store);
    case 5: return weightedSum<5>(kernel.data(), 5, taps, n, store);
    default: return weightedSum<0>(kernel.data(), kernel.size(), taps, n, store);
  }
}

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

  const std::size_t leftPad = static_cast<std::size_t>(half) * C;
  const std::size_t rightPad = static_cast<std::size_t>(size - 1 - half) * C;
  std::vector<const double*> rows(static_cast<std::size_t>(size));
  std::vector<const double*> columnTaps(static_cast<std::size_t>(size));

  auto horizontalRow = [&](std::ptrdiff_t y) {
    const auto* __restrict row = in + static_cast<std::size_t>(y) * rowValues;
    double* __restrict wide = padded.data();
    for (std::size_t j = 0; j < rowValues; ++j) wide[leftPad + j] = static_cast<double>(row[j]);
    for (std::size_t j = 0; j < leftPad; ++j) wide[j] = static_cast<double>(row[j % C]);
    const std::size_t lastPixel = rowValues - C;
    for (std::size_t j = 0; j < rightPad; ++j) wide[leftPad + rowValues + j] = static_cast<double>(row[lastPixel + j % C]);
    double* __restrict target = ring.data() + static_cast<std::size_t>(y % size) * rowValues;
    for (std::ptrdiff_t k = 0; k < size; ++k) columnTaps[static_cast<std::size_t>(k)] = wide + static_cast<std::size_t>(k) * C;
    weightedSum(kernel, columnTaps.data(), rowValues, [target](std::size_t j, double v) { target[j] = v; });
  };

  std::ptrdiff_t nextRow = 0;
  for (std::ptrdiff_t y = 0; y < height; ++y) {
    const std::ptrdiff_t last = std::min(height - 1, y - half + size - 1);
    for (; nextRow <= last; ++nextRow) horizontalRow(nextRow);
    for (std::ptrdiff_t k = 0; k < size; ++k)
      rows[static_cast<std::size_t>(k)] =
          ring.data() + static_cast<std::size_t>(clampIndex(y - half + k, height) % size) * rowValues;
    auto* __restrict target = out + static_cast<std::size_t>(y) * rowValues;
    weightedSum(kernel, rows.data(), rowValues, [target](std::size_t j, double v) {
      if constexpr (std::is_same_v<P, PixelFLOAT>) {
        target[j] = static_cast<float>(v);
      } else {
        target[j] = static_cast<uint8_t>(std::min(v + 0.5, 255.0));
      }
    });
  }
}

// Only the pixel classes own storage; the four filtered ones are sized here.
void allocateLike(Image& image, const Resolution& size) {
  if (auto* rgba = dynamic_cast<ImageRGBA*>(&image)) return rgba->allocate(size);
  if (auto* grey = dynamic_cast<ImageGREY*>(&image)) return grey->allocate(size);
  if (auto* rgb = dynamic_cast<ImageRGB*>(&image)) return rgb->allocate(size);
  if (auto* flt = dynamic_cast<ImageFLOAT*>(&image)) return flt->allocate(size);
}

}  // namespace

std::vector<double> makeGaussKernel(unsigned size, double sigma) {
  std::vector<double> kernel(size);
  const int half = static_cast<int>(size / 2);
  double total = 0.0;
  for (unsigned i = 0; i < size; ++i) {
    const double t = static_cast<double>(static_cast<int>(i) - half);
    // The centre tap is 1 also when sigma² underflows to 0 (0/0 would make it NaN).
    kernel[i] = t == 0.0 ? 1.0 : std::exp(-t * t / (2.0 * sigma * sigma));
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
  auto work = [&](const auto& in, auto& out) { filter(in, out, makeGaussKernel(size, sigma)); };
  if (ImageDispatch::ifBothAre<ImageRGBA>(source, destination, work)) return;
  if (ImageDispatch::ifBothAre<ImageGREY>(source, destination, work)) return;
  if (ImageDispatch::ifBothAre<ImageRGB>(source, destination, work)) return;
  if (ImageDispatch::ifBothAre<ImageFLOAT>(source, destination, work)) return;
  throw InternalError("ImageHelper::gaussFilter: Incompatible image types: " + source.getType().getName() + ", " +
                      destination.getType().getName());
}

}  // namespace KRV::ImageHelper
