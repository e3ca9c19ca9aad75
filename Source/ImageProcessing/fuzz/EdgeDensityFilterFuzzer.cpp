// Runs the edge density filter on a float image taken from the input:
// byte 0 and 1 give the width and height (up to 128 each), bytes 2-5 the
// window, bytes 6-9 the density threshold (a raw float, NaN and infinities
// included), and the rest the pixels as raw floats (missing ones are 0).
// Oracle: no crash and no sanitizer report; the size is kept, every pixel
// is either the input's or 0, and the result equals that of the OpenCV passes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVEdgeDensityFilter.h"

namespace {

template <typename T>
T take(const uint8_t*& data, size_t& size) {
  T value{};
  const size_t n = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const unsigned width = take<uint8_t>(data, size) % 129;
  const unsigned height = take<uint8_t>(data, size) % 129;
  const uint32_t window = take<uint32_t>(data, size);
  const float threshold = take<float>(data, size);

  KRV::ImageFLOAT image;
  image.allocate(width, height);
  const size_t bytes = static_cast<size_t>(width) * height * sizeof(float);
  if (bytes > 0) std::memcpy(image.getData(), data, size < bytes ? size : bytes);
  const KRV::ImageFLOAT input(image);

  static KRV::EdgeDensityFilter filter;  // reused, as the callers do
  filter.removeCrowdedEdges(image, window, threshold, 1.0);

  if (image.getWidth() != width || image.getHeight() != height) std::abort();
  const float* before = static_cast<const float*>(input.getData());
  const float* after = static_cast<const float*>(image.getData());
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
    if (!same(after[i], before[i]) && after[i] != 0.0f) std::abort();

  // The OpenCV passes remove the same pixels, whichever way the settings
  // take.
  KRV::ImageFLOAT passes(input);
  filter.removeCrowdedEdgesByPasses(passes, window, threshold, 1.0);
  const float* reference = static_cast<const float*>(passes.getData());
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
    if (!same(after[i], reference[i])) std::abort();
  return 0;
}
