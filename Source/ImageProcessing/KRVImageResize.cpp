/*
 * Scales RGBA, grey and RGB images and works out target sizes. Calls that take a factor or a
 * maximum side turn it into a Resolution and pass it to resize, which finds the pixel type shared
 * by input and output and runs one typed routine. That routine copies, keeps one pixel in two or
 * four, or lets OpenCV interpolate, depending on the interpolation code and the exact size ratio.
 * halfSample goes straight to the one-in-two path. The output takes over the input's time stamp
 * before its pixels are written.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include <opencv2/imgproc.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Base/KRVException.h"
#include "DataBases/KRVImageCvMat.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "ImageProcessing/KRVSameClassDispatch.h"

namespace KRV::ImageHelper {

namespace {

// out[x] = in[2x] for x < n; reads in[0 .. 2n).
void everySecondByte(const uint8_t* in, uint8_t* out, std::size_t n) {
  std::size_t x = 0;
#if defined(__SSE2__)
  // The low byte of each 16-bit lane, sixteen outputs at a time.
  const __m128i low = _mm_set1_epi16(0x00ff);
  for (; x + 16 <= n; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * x + 16));
    // The pack saturates signed 16-bit lanes, so the odd bytes must be masked off first: a lane
    // 0x8010 would count as negative and become 0 instead of 0x10. Masked lanes lie in 0..255 and
    // pass unchanged.
    const __m128i packed = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
  }
#endif
  for (; x < n; ++x) out[x] = in[2 * x];
}

// Output pixel (x, y) is input pixel (factor·x, factor·y), all channels.
template <typename I>
void decimate(const I& input, I& output, unsigned factor) {
  const std::size_t inWidth = input.getWidth();
  // The division drops an incomplete last group: 5 columns at factor 2 give 2 outputs, taken from
  // columns 0 and 2. Reads therefore stay inside the row.
  const std::size_t width = inWidth / factor;
  const std::size_t height = input.getHeight() / factor;
  output.allocateForOverwrite(Resolution(static_cast<unsigned>(width), static_cast<unsigned>(height)));
  if (width == 0 || height == 0) return;
  const auto* in = input.getPixels();
  auto* out = output.getPixels();
  if constexpr (std::is_same_v<I, ImageGREY>) {
    if (factor == 2) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(in);
      auto* target = reinterpret_cast<uint8_t*>(out);
      for (std::size_t y = 0; y < height; ++y) everySecondByte(bytes + 2 * y * inWidth, target + y * width, width);
      return;
    }
  }
  for (std::size_t y = 0; y < height; ++y) {
    const auto* row = in + y * factor * inWidth;
    auto* target = out + y * width;
    for (std::size_t x = 0; x < width; ++x) target[x] = row[x * factor];
  }
}

template <typename I>
void resample(const I& input, I& output, const Resolution& target, uint32_t interpolation) {
  output.allocateForOverwrite(target);
  const cv::Mat in = imageToCvMat(input);
  cv::Mat out = imageToCvMat(output);
  // cv::resize reallocates its destination if size or type do not match, and the result would then
  // miss the output image. Comparing the data pointer before and after catches that.
  const uchar* buffer = out.data;
  cv::resize(in, out, out.size(), 0.0, 0.0, static_cast<int>(interpolation));
  if (out.data != buffer) throw InternalError("ImageHelper::resize: the resampler did not write into the output image");
}

template <typename I>
void resizeTyped(const I& input, I& output, const Resolution& target, uint32_t interpolation) {
  const uint64_t width = static_cast<uint32_t>(input.getWidth());
  const uint64_t height = static_cast<uint32_t>(input.getHeight());
  if (width == 0 || height == 0) throw InternalError("ImageHelper::resize: Input image has size 0");
  if (target.getWidth() == 0 || target.getHeight() == 0)
    throw InternalError("ImageHelper::resize: Target size " + std::to_string(target.getWidth()) + "x" +
                        std::to_string(target.getHeight()) + " has a side of 0");
  // Set after the size checks, so a rejected call leaves the output's time stamp alone.
  output.setTimeStamp(input.getTimeStamp());
  if (interpolation == 0) {
    if (target.getWidth() == width && target.getHeight() == height) {
      output.copyPixelsFrom(input);
      return;
    }
    // Needs an exact ratio on both sides: 640x480 to 320x240 is decimated, while 641x480 to
    // 320x240 goes to the resampler.
    if (target.getWidth() * 2 == width && target.getHeight() * 2 == height) return decimate(input, output, 2);
    if (target.getWidth() * 4 == width && target.getHeight() * 4 == height) return decimate(input, output, 4);
  }
  resample(input, output, target, interpolation);
}

template <typename I>
void halfSampleTyped(const I& input, I& output) {
  // A side of 1 passes this check and halves to 0; decimate then allocates an empty output and
  // returns without copying.
  if (static_cast<uint32_t>(input.getWidth()) == 0 || static_cast<uint32_t>(input.getHeight()) == 0)
    throw InternalError("downsampleHalfResolution: Input image has size 0");
  output.setTimeStamp(input.getTimeStamp());
  decimate(input, output, 2);
}

// Rounds half away from zero, as the tracker's size computations expect.
uint64_t roundSide(double value) {
  // The constant is the largest double below 0.5. Adding 0.5 itself would lift 0.49999999999999994
  // to 1.0, whereas 2.5 still reaches 3. Negative values and NaN fail the test below and give 0,
  // which resize refuses.
  const double rounded = std::trunc(value + std::copysign(0.49999999999999994, value));
  return rounded > 0.0 ? static_cast<uint64_t>(rounded) : 0;
}

}  // namespace

void resizeByFactor(const Image& input, Image& output, double scaleX, double scaleY, uint32_t interpolation) {
  // A 101-pixel side at scale 0.5 gives 50.5 and so 51, where halfSample would give 50.
  const Resolution target(roundSide(static_cast<double>(static_cast<uint32_t>(input.getWidth())) * scaleX),
                          roundSide(static_cast<double>(static_cast<uint32_t>(input.getHeight())) * scaleY));
  resize(input, output, target, interpolation);
}

void halfSample(const Image& input, Image& output) {
  auto work = [&](const auto& in, auto& out) { halfSampleTyped(in, out); };
  if (ImageDispatch::ifBothAre<ImageRGBA>(input, output, work)) return;
  if (ImageDispatch::ifBothAre<ImageGREY>(input, output, work)) return;
  if (ImageDispatch::ifBothAre<ImageRGB>(input, output, work)) return;
  throw InternalError("ImageHelper::halfSample: Incompatible image types: " + input.getType().getName() + ", " +
                      output.getType().getName());
}

Resolution getDownscaledSize(const Resolution& size, uint64_t maxSize) {
  if (maxSize == 0) throw InternalError("ImageHelper::getDownscaledSize: the maximum size must be greater than 0");
  const uint64_t width = size.getWidth();
  const uint64_t height = size.getHeight();
  // Including maxSize keeps the ratio at or below 1, so small images are not enlarged. With
  // maxSize 640, 1920x1080 has largest 1920 and becomes 640x360; 320x240 has largest 640 and stays
  // as it is.
  const uint64_t largest = std::max({maxSize, width, height});
  // A side that the ratio rounds down to nothing keeps one pixel, so that a
  // long, thin image still has an image of its own.
  const auto side = [&](uint64_t length) { return length == 0 ? 0 : std::max<uint64_t>(length * maxSize / largest, 1); };
  return Resolution(side(width), side(height));
}

void resizeToMaxSize(const Image& input, Image& output, uint32_t maxSize) {
  // Interpolation 0 means an image that already fits is copied, and exact halves or quarters are
  // decimated.
  resize(input, output, getDownscaledSize(input.getResolution(), maxSize), 0);
}

void resize(const Image& input, Image& output, const Resolution& target, uint32_t interpolation) {
  // The lambda is instantiated per pixel type; a mixed pair, such as grey into RGB, matches none
  // of the tests and throws.
  auto work = [&](const auto& in, auto& out) { resizeTyped(in, out, target, interpolation); };
  if (ImageDispatch::ifBothAre<ImageRGBA>(input, output, work)) return;
  if (ImageDispatch::ifBothAre<ImageGREY>(input, output, work)) return;
  if (ImageDispatch::ifBothAre<ImageRGB>(input, output, work)) return;
  throw InternalError("ImageHelper::resize: Incompatible image types: " + input.getType().getName() + ", " +
                      output.getType().getName());
}

}  // namespace KRV::ImageHelper
