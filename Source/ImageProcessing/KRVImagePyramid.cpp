#include "ImageProcessing/KRVImagePyramid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Base/KRVException.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The five-tap kernel 1 4 6 4 1 in 16-bit sums: a vertical sum is at most
// 16 · 255 and the full sum at most 256 · 255, so neither overflows. The
// vertical pass runs over whole rows, the horizontal one at the kept
// columns from the even and odd vertical sums; with SSE2 both take sixteen
// and eight values at a time. `sums` holds one row of vertical sums and 16
// spare entries that wide loads may touch. The results equal the generic
// path's bit for bit.
void smoothHalveFiveTaps(const ImageGREY& source, ImageGREY& target, std::vector<uint16_t>& sums) {
  const int sourceWidth = static_cast<int>(source.getWidth());
  const int sourceHeight = static_cast<int>(source.getHeight());
  const int width = static_cast<int>(target.getWidth());
  const int height = static_cast<int>(target.getHeight());
  const uint8_t* in = reinterpret_cast<const uint8_t*>(source.getPixels());
  uint8_t* out = reinterpret_cast<uint8_t*>(target.getPixels());
  if (sums.size() < static_cast<std::size_t>(sourceWidth) + 16) sums.assign(static_cast<std::size_t>(sourceWidth) + 16, 0);
  uint16_t* column = sums.data();
  const auto rowAt = [&](int y) {
    return in + static_cast<std::size_t>(std::clamp(y, 0, sourceHeight - 1)) * sourceWidth;
  };
  // Kept columns whose window 2x − 2 … 2x + 2 lies inside the row.
  const int firstInterior = 1;
  const int lastInterior = std::min(width - 1, (sourceWidth - 3) / 2);

  for (int y = 0; y < height; ++y) {
    const uint8_t* r0 = rowAt(2 * y - 2);
    const uint8_t* r1 = rowAt(2 * y - 1);
    const uint8_t* r2 = rowAt(2 * y);
    const uint8_t* r3 = rowAt(2 * y + 1);
    const uint8_t* r4 = rowAt(2 * y + 2);
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto load = [&](const uint8_t* row, int at, bool high) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
      return high ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
    };
    for (; x + 16 <= sourceWidth; x += 16)
      for (int half = 0; half < 2; ++half) {
        const bool high = half == 1;
        const __m128i outer = _mm_add_epi16(load(r0, x, high), load(r4, x, high));
        const __m128i inner = _mm_add_epi16(load(r1, x, high), load(r3, x, high));
        const __m128i centre = load(r2, x, high);
        const __m128i six = _mm_add_epi16(_mm_slli_epi16(centre, 2), _mm_slli_epi16(centre, 1));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(outer, _mm_slli_epi16(inner, 2)), six);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + x + 8 * half), sum);
      }
#endif
    for (; x < sourceWidth; ++x)
      column[x] = static_cast<uint16_t>(r0[x] + r4[x] + 4 * (r1[x] + r3[x]) + 6 * r2[x]);

    uint8_t* outRow = out + static_cast<std::size_t>(y) * width;
    int kept = firstInterior;
#if defined(__SSE2__)
    // Even and odd entries of 16 sums from `at` on, as eight 16-bit lanes each.
    const __m128i low16 = _mm_set1_epi32(0xffff);
    const auto split = [&](int at, __m128i& even, __m128i& odd) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + at + 8));
      // Sums below 2^15 survive the signed packing unchanged.
      even = _mm_packs_epi32(_mm_and_si128(a, low16), _mm_and_si128(b, low16));
      odd = _mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
    };
    for (; kept + 8 <= lastInterior + 1; kept += 8) {
      __m128i evenBefore, oddBefore, even, odd, evenAfter, unused;
      split(2 * kept - 2, evenBefore, oddBefore);
      split(2 * kept, even, odd);
      split(2 * kept + 2, evenAfter, unused);
      const __m128i six = _mm_add_epi16(_mm_slli_epi16(even, 2), _mm_slli_epi16(even, 1));
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(evenBefore, evenAfter),
                                        _mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(oddBefore, odd), 2), six));
      const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(outRow + kept), bytes);
    }
#endif
    for (; kept <= lastInterior; ++kept) {
      const uint16_t* p = column + 2 * kept - 2;
      outRow[kept] = static_cast<uint8_t>((uint32_t(p[0]) + p[4] + 4u * (uint32_t(p[1]) + p[3]) + 6u * p[2]) >> 8);
    }
    // Columns whose window reaches past an edge replicate it: the first one
    // and those after the interior.
    const auto edge = [&](int xb) {
      const auto at = [&](int i) { return uint32_t(column[std::clamp(i, 0, sourceWidth - 1)]); };
      const int c = 2 * xb;
      outRow[xb] = static_cast<uint8_t>((at(c - 2) + at(c + 2) + 4u * (at(c - 1) + at(c + 1)) + 6u * at(c)) >> 8);
    };
    edge(0);
    for (int xb = std::max(lastInterior + 1, firstInterior); xb < width; ++xb) edge(xb);
  }
}

// The three-tap kernel 1 2 1 in 16-bit sums (a vertical sum is at most
// 4 · 255, the full sum 16 · 255), laid out like the five-tap path: the
// vertical pass over whole rows, the horizontal one at the kept columns from
// the even and odd vertical sums, sixteen and eight values at a time with
// SSE2. Only the first kept column reaches past an edge: with the target's
// width ⌊W / 2⌋ the last one's window ends at 2x + 1 ≤ W − 1. The results
// equal the generic path's bit for bit.
void smoothHalveThreeTaps(const ImageGREY& source, ImageGREY& target, std::vector<uint16_t>& sums) {
  const int sourceWidth = static_cast<int>(source.getWidth());
  const int sourceHeight = static_cast<int>(source.getHeight());
  const int width = static_cast<int>(target.getWidth());
  const int height = static_cast<int>(target.getHeight());
  const uint8_t* in = reinterpret_cast<const uint8_t*>(source.getPixels());
  uint8_t* out = reinterpret_cast<uint8_t*>(target.getPixels());
  if (sums.size() < static_cast<std::size_t>(sourceWidth) + 16) sums.assign(static_cast<std::size_t>(sourceWidth) + 16, 0);
  uint16_t* column = sums.data();
  const auto rowAt = [&](int y) {
    return in + static_cast<std::size_t>(std::clamp(y, 0, sourceHeight - 1)) * sourceWidth;
  };

  for (int y = 0; y < height; ++y) {
    const uint8_t* r0 = rowAt(2 * y - 1);
    const uint8_t* r1 = rowAt(2 * y);
    const uint8_t* r2 = rowAt(2 * y + 1);
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto load = [&](const uint8_t* row, int at, bool high) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
      return high ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero);
    };
    for (; x + 16 <= sourceWidth; x += 16)
      for (int half = 0; half < 2; ++half) {
        const bool high = half == 1;
        const __m128i sum =
            _mm_add_epi16(_mm_add_epi16(load(r0, x, high), load(r2, x, high)), _mm_slli_epi16(load(r1, x, high), 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + x + 8 * half), sum);
      }
#endif
    for (; x < sourceWidth; ++x) column[x] = static_cast<uint16_t>(r0[x] + r2[x] + 2 * r1[x]);

    uint8_t* outRow = out + static_cast<std::size_t>(y) * width;
    int kept = 1;
#if defined(__SSE2__)
    // Even and odd entries of 16 sums from `at` on, as eight 16-bit lanes each.
    const __m128i low16 = _mm_set1_epi32(0xffff);
    const auto split = [&](int at, __m128i& even, __m128i& odd) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + at + 8));
      // Sums below 2^15 survive the signed packing unchanged.
      even = _mm_packs_epi32(_mm_and_si128(a, low16), _mm_and_si128(b, low16));
      odd = _mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
    };
    for (; kept + 8 <= width; kept += 8) {
      __m128i unused, oddBefore, even, odd;
      split(2 * kept - 2, unused, oddBefore);
      split(2 * kept, even, odd);
      const __m128i sum = _mm_add_epi16(_mm_add_epi16(oddBefore, odd), _mm_slli_epi16(even, 1));
      const __m128i bytes = _mm_packus_epi16(_mm_srli_epi16(sum, 4), zero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(outRow + kept), bytes);
    }
#endif
    for (; kept < width; ++kept) {
      const uint16_t* p = column + 2 * kept - 1;
      outRow[kept] = static_cast<uint8_t>((uint32_t(p[0]) + 2u * p[1] + p[2]) >> 4);
    }
    // Column 0 replicates the first sum on its left.
    if (width > 0)
      outRow[0] = static_cast<uint8_t>((3u * column[0] + (sourceWidth > 1 ? uint32_t(column[1]) : column[0])) >> 4);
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

  const auto rowAt = [&](int y) {
    return in + static_cast<std::size_t>(std::clamp(y, 0, sourceHeight - 1)) * sourceWidth;
  };
  for (int y = 0; y < height; ++y) {
    std::fill_n(column, sourceWidth, 0u);
    for (int j = 0; j < taps; ++j) {
      const uint32_t weight = kernel[static_cast<std::size_t>(j)];
      const uint8_t* row = rowAt(2 * y - radius + j);
      for (int x = 0; x < sourceWidth; ++x) column[x] += weight * row[x];
    }
    uint8_t* outRow = out + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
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
  // 1 4 6 4 1 and 1 2 1, the usual kernels, have paths of their own.
  const bool fiveTaps = kernel.size() == 5;
  const bool threeTaps = kernel.size() == 3;
  std::vector<uint32_t> sums;
  std::vector<uint16_t> sums16;
  if (count > 1 && smoothing && !fiveTaps && !threeTaps) sums.resize(static_cast<std::size_t>(levels_[0]->getWidth()));

  for (std::size_t i = 1; i < count; ++i) {
    const ImageGREY& previous = *levels_[i - 1];
    // A level image that only this pyramid holds is overwritten in place,
    // which spares a frame-by-frame rebuild the allocation; one that a caller
    // still holds (or that is level 0 as well) is left to that caller as it
    // was, and the level gets a new image.
    std::shared_ptr<ImageGREY>& level = levels_[i];
    if (!level || level.use_count() != 1) level = std::make_shared<ImageGREY>();
    // Every pixel is written below.
    level->allocateForOverwrite(Resolution(static_cast<unsigned>(previous.getWidth() / 2),
                                           static_cast<unsigned>(previous.getHeight() / 2)));
    if (smoothing && fiveTaps)
      smoothHalveFiveTaps(previous, *level, sums16);
    else if (smoothing && threeTaps)
      smoothHalveThreeTaps(previous, *level, sums16);
    else if (smoothing)
      smoothHalve(previous, *level, kernel, sums);
    else
      decimate(previous, *level);
  }
}

std::shared_ptr<ImageGREY> ImagePyramid::getLevel(int level) const {
  if (level < 0) throw std::out_of_range("ImagePyramid::getLevel: level out of range");
  return levels_.at(static_cast<std::size_t>(level));
}

double ImagePyramid::getScale(int level) { return std::ldexp(1.0, -level); }

double ImagePyramid::getTimeStamp() const { return levels_.empty() ? 0.0 : levels_[0]->getTimeStamp(); }

}  // namespace KRV
