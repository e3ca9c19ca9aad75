#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "Base/KRVException.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVGaussBytes3.h"
#include "ImageProcessing/KRVGaussRows.h"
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

// Values per band of rows below which a further band does not pay for its
// hand-over to a worker thread.
constexpr std::size_t kValuesPerBand = 16 * 1024;

// Rows of at least this many values are read in place by the horizontal pass.
constexpr std::size_t kValuesReadInPlace = 2048;

// The scalar type of a pixel class's channels.
template <typename P>
using ChannelOf = std::conditional_t<std::is_same_v<P, PixelFLOAT>, float, uint8_t>;

// Doubles per cache line: the rows of the ring start on one, so that the
// vertical pass's vector loads do not straddle two lines.
constexpr std::size_t kLineDoubles = 64 / sizeof(double);

// The rows one band of the filter works on: one source row with the clamped
// border columns in front and behind (the horizontal pass widens its values
// to doubles as it reads them), and a ring of `size` rows of the horizontal
// pass (all the vertical pass needs at a time), `ringStride` doubles apart.
// Every value is written before it is read, so the storage is not filled.
template <typename S>
struct BandBuffers {
  S* padded;
  double* ringRows;
  std::size_t ringStride;
  const S** rowTaps;
  const double** taps;
};

// The buffers of all bands in one allocation per kind, made before the bands
// start so that they themselves cannot fail.
template <typename S>
class BandStorage {
 public:
  BandStorage(std::size_t bands, std::size_t rowValues, std::size_t size, std::size_t channels)
      : paddedValues_(rowValues + 3 * (size - 1) * channels),
        ringStride_((rowValues + kLineDoubles - 1) / kLineDoubles * kLineDoubles),
        size_(size),
        padded_(std::make_unique_for_overwrite<S[]>(bands * paddedValues_)),
        ring_(std::make_unique_for_overwrite<double[]>(bands * size * ringStride_ + kLineDoubles)),
        rowTaps_(bands * size),
        taps_(bands * size) {
    const auto misplaced = reinterpret_cast<std::uintptr_t>(ring_.get()) % 64 / sizeof(double);
    ringRows_ = ring_.get() + (kLineDoubles - misplaced) % kLineDoubles;
  }

  BandBuffers<S> band(std::size_t b) {
    return {padded_.get() + b * paddedValues_, ringRows_ + b * size_ * ringStride_, ringStride_,
            rowTaps_.data() + b * size_, taps_.data() + b * size_};
  }

 private:
  std::size_t paddedValues_, ringStride_, size_;
  std::unique_ptr<S[]> padded_;
  std::unique_ptr<double[]> ring_;
  double* ringRows_;
  std::vector<const S*> rowTaps_;
  std::vector<const double*> taps_;
};

// Output rows [first, last) of the separable correlation with clamped borders.
template <typename I>
void filterRows(const I& source, I& destination, const std::vector<double>& kernel,
                const BandBuffers<ChannelOf<typename I::PixelType>>& buffers,
                std::ptrdiff_t first, std::ptrdiff_t last) {
  using P = typename I::PixelType;
  constexpr std::size_t C = kChannels<P>;
  const std::ptrdiff_t height = static_cast<std::ptrdiff_t>(source.getHeight());
  const std::size_t rowValues = static_cast<std::size_t>(source.getWidth()) * C;
  const auto* in = channelsOf(source.getPixels());
  auto* out = channelsOf(destination.getPixels());
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(kernel.size());
  const std::ptrdiff_t half = size / 2;
  const std::size_t leftPad = static_cast<std::size_t>(half) * C;
  const std::size_t rightPad = static_cast<std::size_t>(size - 1 - half) * C;
  const std::size_t reach = static_cast<std::size_t>(size - 1) * C;
  auto* padded = buffers.padded;
  const auto** rowTaps = buffers.rowTaps;
  const double** taps = buffers.taps;

  // Output values [begin, begin + n) of the horizontal pass, whose taps start
  // at `from` (the row itself, or a copy of its ends with the clamped border
  // columns).
  auto horizontalSpan = [&](const auto* from, std::size_t n, double* target) {
    if (n == 0) return;
    for (std::ptrdiff_t k = 0; k < size; ++k) rowTaps[k] = from + static_cast<std::size_t>(k) * C;
    GaussRows::sumStrided(kernel.data(), kernel.size(), rowTaps, C, n, target);
  };
  auto horizontalRow = [&](std::ptrdiff_t y) {
    const auto* row = in + static_cast<std::size_t>(y) * rowValues;
    const std::size_t lastPixel = rowValues - C;
    // The row with `leftPad` values in front and `rightPad` behind, at i.
    auto paddedAt = [&](std::size_t i) {
      if (i < leftPad) return row[i % C];
      if (i - leftPad >= rowValues) return row[lastPixel + (i - leftPad - rowValues) % C];
      return row[i - leftPad];
    };
    double* target = buffers.ringRows + static_cast<std::size_t>(y % size) * buffers.ringStride;
    // A short row is copied whole, so that one run of vector lanes covers
    // it; a long one is read in place but for its ends, which need the
    // border columns.
    if (rowValues < kValuesReadInPlace || rowValues < leftPad + rightPad) {
      std::copy(row, row + rowValues, padded + leftPad);
      for (std::size_t j = 0; j < leftPad; ++j) padded[j] = row[j % C];
      for (std::size_t j = 0; j < rightPad; ++j) padded[leftPad + rowValues + j] = row[lastPixel + j % C];
      return horizontalSpan(padded, rowValues, target);
    }
    for (std::size_t i = 0; i < leftPad + reach; ++i) padded[i] = paddedAt(i);
    const std::size_t tail = rowValues - rightPad;
    auto* tailValues = padded + leftPad + reach;
    for (std::size_t i = 0; i < rightPad + reach; ++i) tailValues[i] = paddedAt(tail + i);
    horizontalSpan(padded, leftPad, target);
    horizontalSpan(row, tail - leftPad, target + leftPad);
    horizontalSpan(tailValues, rightPad, target + tail);
  };

  std::ptrdiff_t nextRow = std::max<std::ptrdiff_t>(0, first - half);
  for (std::ptrdiff_t y = first; y < last; ++y) {
    const std::ptrdiff_t needed = std::min(height - 1, y - half + size - 1);
    for (; nextRow <= needed; ++nextRow) horizontalRow(nextRow);
    for (std::ptrdiff_t k = 0; k < size; ++k)
      taps[k] = buffers.ringRows + static_cast<std::size_t>(clampIndex(y - half + k, height) % size) * buffers.ringStride;
    GaussRows::sum(kernel.data(), kernel.size(), taps, rowValues, out + static_cast<std::size_t>(y) * rowValues);
  }
}

// Bands of rows filtered side by side on OpenCV's worker threads. Every band
// computes the horizontal rows it reads itself, so the result does not depend
// on the split.
template <typename I>
void filter(const I& source, I& destination, const std::vector<double>& kernel) {
  // An image filtered into itself would have rows read after their output
  // was written: the filter reads a copy instead.
  if (&source == &destination) {
    const I copy(source);
    return filter(copy, destination, kernel);
  }
  using P = typename I::PixelType;
  constexpr std::size_t C = kChannels<P>;
  const std::ptrdiff_t width = static_cast<std::ptrdiff_t>(source.getWidth());
  const std::ptrdiff_t height = static_cast<std::ptrdiff_t>(source.getHeight());
  if (width == 0 || height == 0) return;
  const std::size_t rowValues = static_cast<std::size_t>(width) * C;
  const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(kernel.size());
  if (size == 0) {
    auto* out = channelsOf(destination.getPixels());
    std::fill(out, out + rowValues * static_cast<std::size_t>(height), 0);
    return;
  }

  const std::size_t byWork = rowValues * static_cast<std::size_t>(height) / kValuesPerBand;
  const std::size_t byRows = static_cast<std::size_t>(height / std::max<std::ptrdiff_t>(size, 8));
  const std::size_t byThreads = 2 * static_cast<std::size_t>(std::max(1, cv::getNumThreads()));
  const std::size_t bands = std::max<std::size_t>(1, std::min({byWork, byRows, byThreads}));

  auto edge = [&](std::size_t band) { return static_cast<std::ptrdiff_t>(static_cast<std::size_t>(height) * band / bands); };

  // Bytes under three mirrored taps: the same bits from integer lanes.
  if constexpr (std::is_same_v<ChannelOf<P>, uint8_t>) {
    GaussBytes3::Weights weights;
    if (GaussBytes3::prepare(kernel.data(), kernel.size(), weights)) {
      const uint8_t* in = channelsOf(source.getPixels());
      uint8_t* out = channelsOf(destination.getPixels());
      const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
      if (bands == 1) return GaussBytes3::filterRows(weights, in, out, w, h, C, 0, height);
      cv::parallel_for_(cv::Range(0, static_cast<int>(bands)), [&](const cv::Range& range) {
        for (int band = range.start; band < range.end; ++band) {
          const auto b = static_cast<std::size_t>(band);
          GaussBytes3::filterRows(weights, in, out, w, h, C, edge(b), edge(b + 1));
        }
      });
      return;
    }
  }

  // Allocated here, so that the bands themselves cannot fail.
  BandStorage<ChannelOf<P>> buffers(bands, rowValues, static_cast<std::size_t>(size), C);
  if (bands == 1) return filterRows(source, destination, kernel, buffers.band(0), 0, height);
  cv::parallel_for_(cv::Range(0, static_cast<int>(bands)), [&](const cv::Range& range) {
    for (int band = range.start; band < range.end; ++band) {
      const auto b = static_cast<std::size_t>(band);
      filterRows(source, destination, kernel, buffers.band(b), edge(b), edge(b + 1));
    }
  });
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
