/*
 * Hands out zero-filled, 16-byte aligned buffers and runs the scalar loops that read them:
 * extremes of a float region, byte-wise OR, and the orientation histogram with its maximum. Both
 * allocators go through allocateZeroed, and the smart pointers they return release the block
 * through AlignedFree. The routines keep no state, so callers supply the pointers, stride and size
 * that match their buffer.
 */
#include "DOTTracker/KRVDOTBuffers.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace KRV::DOTBuffers {

// The blocks come from std::aligned_alloc, which pairs with std::free; the default delete[] of
// unique_ptr would be undefined behaviour here.
void AlignedFree::operator()(void* block) const noexcept { std::free(block); }

std::size_t roundUp16(std::size_t count) {
  if (count == 0) return 16;
  return (count + 15) / 16 * 16;
}

namespace {
void* allocateZeroed(std::size_t bytes) {
  const std::size_t size = roundUp16(bytes);
  // Near SIZE_MAX the sum count + 15 wraps round and the rounded size comes out smaller than the
  // request, so that case is turned into bad_alloc.
  if (size < bytes) throw std::bad_alloc();
  void* block = std::aligned_alloc(16, size);
  if (!block) throw std::bad_alloc();
  std::memset(block, 0, size);
  return block;
}
}  // namespace

ByteBuffer allocateBytes(std::size_t count) { return ByteBuffer(static_cast<uint8_t*>(allocateZeroed(count))); }

FloatBuffer allocateFloats(std::size_t count) {
  if (count > SIZE_MAX / sizeof(float)) throw std::bad_alloc();
  return FloatBuffer(static_cast<float*>(allocateZeroed(count * sizeof(float))));
}

float maxWithPosition(const float* data, int stride, int width, int height, int& x, int& y) {
  // Because the comparison is strict and starts at FLT_MIN, a region of zeros, negatives or NaN
  // returns FLT_MIN at (0, 0), and the first of equal maxima keeps its position.
  float best = FLT_MIN;
  x = 0;
  y = 0;
  for (int r = 0; r < height; ++r) {
    const float* row = data + static_cast<std::ptrdiff_t>(r) * stride;
    for (int c = 0; c < width; ++c)
      if (row[c] > best) {
        best = row[c];
        x = c;
        y = r;
      }
  }
  return best;
}

float maxOfRegion(const float* data, int stride, int width, int height) {
  float best = FLT_MIN;
  for (int r = 0; r < height; ++r) {
    const float* row = data + static_cast<std::ptrdiff_t>(r) * stride;
    for (int c = 0; c < width; ++c)
      if (row[c] > best) best = row[c];
  }
  return best;
}

float minWithPosition(const float* data, int stride, int width, int height, int& x, int& y) {
  float best = FLT_MAX;
  x = 0;
  y = 0;
  for (int r = 0; r < height; ++r) {
    const float* row = data + static_cast<std::ptrdiff_t>(r) * stride;
    for (int c = 0; c < width; ++c)
      if (row[c] < best) {
        best = row[c];
        x = c;
        y = r;
      }
  }
  return best;
}

void orBytes(uint8_t* destination, const uint8_t* source, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) destination[i] |= source[i];
}

}  // namespace KRV::DOTBuffers

namespace KRV {

std::vector<int> computeOrientationHistogram(const float* magnitude, const float* orientation, int stride,
                                             const uint32_t size[2], uint32_t numBins, float threshold) {
  std::vector<int> histogram(numBins, 0);
  for (uint32_t r = 0; r < size[1]; ++r) {
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(r) * stride;
    for (uint32_t c = 0; c < size[0]; ++c) {
      const float m = magnitude[row + c];
      // An infinite magnitude would pass the threshold, hence the separate finite test.
      if (!std::isfinite(m) || !(m >= threshold)) continue;
      const int bin = quantizeOrientation(orientation[row + c], numBins);
      if (bin >= 0) ++histogram[static_cast<std::size_t>(bin)];
    }
  }
  return histogram;
}

bool findHistogramMaximum(const std::vector<int>& histogram, uint32_t& index, uint32_t& value, bool includeLast) {
  std::size_t n = histogram.size();
  // Leaves the last counter out of the search: {1, 2, 9} then gives index 1 and value 2, while an
  // empty histogram gives index 0, value 0 and false.
  if (!includeLast && n > 0) --n;
  index = 0;
  value = 0;
  int best = 0;
  bool found = false;
  for (std::size_t i = 0; i < n; ++i)
    if (!found || histogram[i] > best) {
      best = histogram[i];
      index = static_cast<uint32_t>(i);
      found = true;
    }
  value = best > 0 ? static_cast<uint32_t>(best) : 0u;
  return value != 0;
}

}  // namespace KRV
