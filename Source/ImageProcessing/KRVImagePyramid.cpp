#include "ImageProcessing/KRVImagePyramid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Base/KRVException.h"

namespace KRV {

namespace {

// ⌊log2 m⌋ for the smaller side m ≥ 2, 0 below, counted in 8 bits.
uint8_t possibleLevels(uint64_t width, uint64_t height) {
  uint64_t m = std::min(width, height);
  if (m < 2) return 0;
  uint8_t count = 0;
  uint64_t before;
  do {
    before = m;
    m /= 2;
    ++count;
  } while (before > 3);
  return count;
}

// Binomial row of n taps built through the triangle in 8-bit cells.
std::vector<uint8_t> binomialKernel(uint8_t taps) {
  std::vector<uint8_t> row(taps, 0);
  if (taps == 0) return row;
  row[0] = 1;
  for (int k = 1; k < taps; ++k)
    for (int j = k; j > 0; --j) row[j] = static_cast<uint8_t>(row[j] + row[j - 1]);
  return row;
}

void decimate(const ImageGREY& source, ImageGREY& target) {
  const uint64_t sourceWidth = source.getWidth();
  const uint64_t width = target.getWidth();
  const uint64_t height = target.getHeight();
  const PixelGREY* in = source.getPixels();
  PixelGREY* out = target.getPixels();
  for (uint64_t y = 0; y < height; ++y) {
    const PixelGREY* row = in + 2 * y * sourceWidth;
    for (uint64_t x = 0; x < width; ++x) out[y * width + x] = row[2 * x];
  }
}

// Separable binomial filter at the even positions with edge replication.
// The sums are exact integers, so the two passes may run in either order:
// the vertical pass runs first over whole rows (contiguous, vectorisable)
// for the kept rows only, then the horizontal pass at the kept columns.
// `sums` holds one row of vertical sums.
void smoothHalve(const ImageGREY& source, ImageGREY& target, const std::vector<uint8_t>& kernel,
                 std::vector<uint32_t>& sums) {
  const int sourceWidth = static_cast<int>(source.getWidth());
  const int sourceHeight = static_cast<int>(source.getHeight());
  const int width = static_cast<int>(target.getWidth());
  const int height = static_cast<int>(target.getHeight());
  const int taps = static_cast<int>(kernel.size());
  const int radius = (taps - 1) / 2;
  const unsigned shift = 2u * static_cast<unsigned>(std::max(taps - 1, 0));
  const uint8_t* in = reinterpret_cast<const uint8_t*>(source.getPixels());
  uint8_t* out = reinterpret_cast<uint8_t*>(target.getPixels());
  uint32_t* column = sums.data();

  // Columns whose whole horizontal window lies inside the row skip the clamping.
  const int firstInterior = (radius + 1) / 2;
  int lastInterior = width - 1;
  while (lastInterior >= firstInterior && 2 * lastInterior - radius + taps - 1 > sourceWidth - 1) --lastInterior;

  // The usual five-tap kernel 1 4 6 4 1 gets its own loops with the weights
  // written out: one pass per row instead of one per tap, and interior sums
  // without the loop over taps. The sums are the same integers.
  const bool fiveTaps = taps == 5 && kernel[0] == 1 && kernel[1] == 4 && kernel[2] == 6 && kernel[3] == 4 && kernel[4] == 1;

  const auto rowAt = [&](int y) {
    return in + static_cast<std::size_t>(std::clamp(y, 0, sourceHeight - 1)) * sourceWidth;
  };
  for (int y = 0; y < height; ++y) {
    if (fiveTaps) {
      const uint8_t* r0 = rowAt(2 * y - 2);
      const uint8_t* r1 = rowAt(2 * y - 1);
      const uint8_t* r2 = rowAt(2 * y);
      const uint8_t* r3 = rowAt(2 * y + 1);
      const uint8_t* r4 = rowAt(2 * y + 2);
      for (int x = 0; x < sourceWidth; ++x)
        column[x] = uint32_t(r0[x]) + uint32_t(r4[x]) + 4u * (uint32_t(r1[x]) + uint32_t(r3[x])) + 6u * r2[x];
    } else {
      std::fill_n(column, sourceWidth, 0u);
      for (int j = 0; j < taps; ++j) {
        const uint32_t weight = kernel[static_cast<std::size_t>(j)];
        const uint8_t* row = rowAt(2 * y - radius + j);
        for (int x = 0; x < sourceWidth; ++x) column[x] += weight * row[x];
      }
    }
    uint8_t* outRow = out + static_cast<std::size_t>(y) * width;
    if (fiveTaps) {
      for (int x = firstInterior; x <= lastInterior; ++x) {
        const uint32_t* p = column + 2 * x - 2;
        outRow[x] = static_cast<uint8_t>((p[0] + p[4] + 4u * (p[1] + p[3]) + 6u * p[2]) >> shift);
      }
    }
    for (int x = 0; x < width; ++x) {
      if (fiveTaps && x >= firstInterior && x <= lastInterior) continue;
      const int start = 2 * x - radius;
      uint32_t sum = 0;
      if (x >= firstInterior && x <= lastInterior) {
        const uint32_t* p = column + start;
        for (int k = 0; k < taps; ++k) sum += uint32_t(kernel[static_cast<std::size_t>(k)]) * p[k];
      } else {
        for (int k = 0; k < taps; ++k)
          sum += uint32_t(kernel[static_cast<std::size_t>(k)]) * column[std::clamp(start + k, 0, sourceWidth - 1)];
      }
      // Kernels beyond 16 taps shift every bit out.
      outRow[x] = shift < 32 ? static_cast<uint8_t>(sum >> shift) : 0;
    }
  }
}

}  // namespace

ImagePyramid::ImagePyramid(std::shared_ptr<ImageGREY> image, uint32_t levels, uint32_t kernelSize, uint32_t smooth) {
  calculatePyramid(std::move(image), levels, kernelSize, smooth);
}

ImagePyramid::ImagePyramid(const ImagePyramid& other) {
  levels_.reserve(other.levels_.size());
  for (const auto& level : other.levels_) levels_.push_back(std::make_shared<ImageGREY>(*level));
}

ImagePyramid& ImagePyramid::operator=(const ImagePyramid& other) {
  if (this == &other) return *this;
  std::vector<std::shared_ptr<ImageGREY>> copies;
  copies.reserve(other.levels_.size());
  for (const auto& level : other.levels_) copies.push_back(std::make_shared<ImageGREY>(*level));
  levels_ = std::move(copies);
  return *this;
}

ImagePyramid::~ImagePyramid() = default;

void ImagePyramid::calculatePyramid(std::shared_ptr<ImageGREY> image, uint32_t levels, uint32_t kernelSize,
                                    uint32_t smooth) {
  if (!image) throw InternalError("Calling 'ImagePyramid::calculatePyramid' with a 'nullptr' as image.");
  const uint8_t count =
      std::min<uint8_t>(possibleLevels(image->getWidth(), image->getHeight()), static_cast<uint8_t>(levels));
  if (count == 0) throw InternalError("Cannot create pyramid without pyramid levels.");

  levels_.resize(count);
  levels_[0] = std::move(image);
  const std::vector<uint8_t> kernel = binomialKernel(static_cast<uint8_t>(kernelSize));
  const bool smoothing = static_cast<uint8_t>(smooth) != 0 && !kernel.empty();
  std::vector<uint32_t> sums;
  if (count > 1 && smoothing) sums.resize(static_cast<std::size_t>(levels_[0]->getWidth()));

  for (std::size_t i = 1; i < count; ++i) {
    const ImageGREY& previous = *levels_[i - 1];
    auto level = std::make_shared<ImageGREY>();
    level->allocate(static_cast<unsigned>(previous.getWidth() / 2), static_cast<unsigned>(previous.getHeight() / 2));
    if (smoothing)
      smoothHalve(previous, *level, kernel, sums);
    else
      decimate(previous, *level);
    levels_[i] = std::move(level);
  }
}

std::shared_ptr<ImageGREY> ImagePyramid::getLevel(int level) const {
  if (level < 0) throw std::out_of_range("ImagePyramid::getLevel: level out of range");
  return levels_.at(static_cast<std::size_t>(level));
}

double ImagePyramid::getScale(int level) { return std::ldexp(1.0, -level); }

double ImagePyramid::getTimeStamp() const { return levels_.empty() ? 0.0 : levels_[0]->getTimeStamp(); }

}  // namespace KRV
