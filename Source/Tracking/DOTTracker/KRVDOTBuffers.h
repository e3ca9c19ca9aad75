#pragma once

// Raw buffers of the DOT code and the small routines on them. Descriptor and
// image buffers are 16-byte aligned and sized in multiples of 16 bytes, so
// that matching code may read whole 16-byte blocks. An allocation that fails
// throws std::bad_alloc. A region is a pointer, a row stride in elements and
// a width and height; a width or height below 1 is an empty region.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV::DOTBuffers {

/// Frees what allocateBytes / allocateFloats gave.
struct KW_EXPORT AlignedFree {
  void operator()(void* block) const noexcept;
};
using ByteBuffer = std::unique_ptr<uint8_t[], AlignedFree>;
using FloatBuffer = std::unique_ptr<float[], AlignedFree>;

/// `count` rounded up to a multiple of 16 (16 for 0).
KW_EXPORT std::size_t roundUp16(std::size_t count);
/// A zero-filled buffer of at least `count` bytes (rounded up to 16).
KW_EXPORT ByteBuffer allocateBytes(std::size_t count);
/// A zero-filled buffer of at least `count` floats (bytes rounded up to 16).
KW_EXPORT FloatBuffer allocateFloats(std::size_t count);

/// Largest value of a float region and its first position in row-major
/// order; start value the smallest normal float, position (0, 0).
KW_EXPORT float maxWithPosition(const float* data, int stride, int width, int height, int& x, int& y);
/// Largest value of a float region (start value the smallest normal float).
KW_EXPORT float maxOfRegion(const float* data, int stride, int width, int height);
/// Smallest value of a float region and its first position (start value the largest float).
KW_EXPORT float minWithPosition(const float* data, int stride, int width, int height, int& x, int& y);
/// destination[i] |= source[i] for `count` bytes.
KW_EXPORT void orBytes(uint8_t* destination, const uint8_t* source, std::size_t count);

}  // namespace KRV::DOTBuffers

namespace KRV {

/// Number of orientation bins a descriptor byte carries besides the reliability bit.
inline constexpr uint32_t kDOTOrientationBins = 7;
/// The reliability bit: the cell (or part of it) had no gradient above the threshold.
inline constexpr uint8_t kDOTReliabilityBit = 128;

/// The bin of a gradient orientation given as a fraction of a half-turn:
/// d = trunc(o · 180 − 0.5) folded into [0, 180), bin = trunc(d / (180 / (numBins − 1))).
/// Orientations outside [0, 1] or not finite fall in no bin (-1). `degrees`
/// receives d.
inline int quantizeOrientation(float orientation, uint32_t numBins, int& degrees) {
  degrees = 0;
  // Written so that NaN fails the range test as well.
  if (numBins < 2 || !(orientation >= 0.0f && orientation <= 1.0f)) return -1;
  const int d = static_cast<int>(orientation * 180.0f - 0.5f);
  degrees = (d + 180) % 180;
  const float width = 180.0f / static_cast<float>(numBins - 1);
  const int bin = static_cast<int>(static_cast<float>(degrees) / width);
  return bin < static_cast<int>(numBins) ? bin : -1;
}
inline int quantizeOrientation(float orientation, uint32_t numBins) {
  int degrees = 0;
  return quantizeOrientation(orientation, numBins, degrees);
}

/// Histogram of `numBins` counters over a size[0] × size[1] region: each pixel
/// whose (finite) magnitude is at least `threshold` counts in the bin of its orientation.
KW_EXPORT std::vector<int> computeOrientationHistogram(const float* magnitude, const float* orientation, int stride,
                                                       const uint32_t size[2], uint32_t numBins, float threshold);
/// Index and value of the largest counter among the first n counters (n the
/// size, or the size minus one without the last); the first of equal maxima
/// wins. True when the value is not 0.
KW_EXPORT bool findHistogramMaximum(const std::vector<int>& histogram, uint32_t& index, uint32_t& value,
                                    bool includeLast);

}  // namespace KRV
