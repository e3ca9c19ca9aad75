/*
 * Converts an image of one pixel class into another by resolving both run-time classes and then
 * running a per-pixel conversion chosen at compile time. The generic copyImage finds the
 * destination's class by casting and calls the typed overload; copyInto then finds the source's
 * class, and copyPair settles time stamp and size before convertPixels fills the pixels. Colour
 * into 8-bit grey and 8-bit grey into four channels run through block kernels, in parallel bands
 * for large frames, while other differing pairs loop over convertPixel. No state is kept between
 * calls.
 */
#include "DataBases/KRVImageFunctions.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <typeinfo>

#include <opencv2/core/utility.hpp>

#include "Base/KRVLog.h"
#include "DataBases/KRVGreyKernels.h"

namespace KRV::ImageFunctions {

namespace {

constexpr const char* kLogSource = "Source/System/DataBases/KRVImage";

// Single-precision factors; integers into DOUBLE use the same factors widened.
constexpr float kC255 = 1.0f / 255.0f;
// 765 is 3 · 255, the largest r + g + b, so this factor maps a colour sum into 0..1.
constexpr float kC765 = 1.0f / 765.0f;
constexpr float kC65535 = 1.0f / 65535.0f;
constexpr float kC2pow32 = 1.0f / 4294967296.0f;

// typeid on the reference gives the run-time class, not Image; the spelling of the name depends on
// the compiler.
void logUnknown(const Image& image) {
  KRV_LOG(LOG_ERROR, kLogSource, "ImageFunctions::copyImage: unknown type '%s'\n", typeid(image).name());
}

// The traits compare exact pixel types. A pixel that is neither colour nor floating is treated as
// integer grey by the branches below, so a new pixel type has to be entered here first.
template <typename P>
constexpr bool isColour = std::is_same_v<P, PixelRGB> || std::is_same_v<P, PixelBGR> ||
                          std::is_same_v<P, PixelRGBA> || std::is_same_v<P, PixelBGRA>;
template <typename P>
constexpr bool hasAlpha = std::is_same_v<P, PixelRGBA> || std::is_same_v<P, PixelBGRA>;
template <typename P>
constexpr bool isFloating = std::is_same_v<P, PixelFLOAT> || std::is_same_v<P, PixelDOUBLE>;

// v·scale truncated toward zero, clamped into [0, max]; NaN gives 0.
template <typename T>
T unitToInteger(double v, double scale) {
  constexpr double max = static_cast<double>(std::numeric_limits<T>::max());
  const double scaled = v * scale;
  // Written as a negated comparison so that NaN, for which every comparison is false, also ends
  // here.
  if (!(scaled > 0.0)) return 0;
  // Must come before the cast, because converting a double beyond T's range is undefined. With 255
  // as scale, 0.5 gives 127.5 and is cut to 127, while 1.2 gives 306 and is held at 255.
  if (scaled >= max) return std::numeric_limits<T>::max();
  return static_cast<T>(scaled);
}

// The 8-bit grey value a grey pixel gives to the three colour channels.
template <typename S>
uint8_t greyByte(const S& s) {
  if constexpr (std::is_same_v<S, PixelGREY>) return s.value;
  else if constexpr (std::is_same_v<S, PixelGREY16>) return static_cast<uint8_t>(s.value >> 8);
  else if constexpr (std::is_same_v<S, PixelGREY32>) return static_cast<uint8_t>(s.value >> 24);
  else return unitToInteger<uint8_t>(s.value, 255.0);
}

// Grey into grey by the scale of each integer width; floating values are 0..1.
template <typename S, typename D>
void convertGrey(const S& s, D& d) {
  if constexpr (std::is_same_v<S, D>) {
    d = s;
  } else if constexpr (isFloating<S>) {
    if constexpr (std::is_same_v<D, PixelGREY>) d.value = unitToInteger<uint8_t>(s.value, 255.0);
    else if constexpr (std::is_same_v<D, PixelGREY16>) d.value = unitToInteger<uint16_t>(s.value, 65535.0);
    else if constexpr (std::is_same_v<D, PixelGREY32>) d.value = unitToInteger<uint32_t>(s.value, 4294967295.0);
    else d.value = static_cast<decltype(d.value)>(s.value);
  } else if constexpr (isFloating<D>) {
    // The divisor is 65535 for 16 bits but 2^32 for 32 bits, so in DOUBLE the largest GREY32 value
    // ends just below 1.
    float factor = kC255;
    if constexpr (std::is_same_v<S, PixelGREY16>) factor = kC65535;
    if constexpr (std::is_same_v<S, PixelGREY32>) factor = kC2pow32;
    if constexpr (std::is_same_v<D, PixelFLOAT>) d.value = static_cast<float>(s.value) * factor;
    else d.value = static_cast<double>(s.value) * static_cast<double>(factor);
  } else {
    // Integer widths 8, 16, 32: shift up or down by the difference.
    constexpr int from = static_cast<int>(sizeof(s.value)) * 8;
    constexpr int to = static_cast<int>(sizeof(d.value)) * 8;
    using T = decltype(d.value);
    // The value is widened to T before the shift, so 8 bits moved up by 24 stay in unsigned
    // arithmetic. Shifting leaves the low bits zero: 255 becomes 65280 in 16 bits, not 65535, and
    // shifting back down returns 255 exactly.
    if constexpr (from < to) d.value = static_cast<T>(static_cast<T>(s.value) << (to - from));
    else d.value = static_cast<T>(s.value >> (from - to));
  }
}

template <typename S, typename D>
void convertPixel(const S& s, D& d) {
  if constexpr (isColour<S> && isColour<D>) {
    d.r = s.r;
    d.g = s.g;
    d.b = s.b;
    if constexpr (hasAlpha<D>) {
      if constexpr (hasAlpha<S>) d.a = s.a;
      else d.a = 255;
    }
  } else if constexpr (isColour<D>) {
    const uint8_t g = greyByte(s);
    d.r = d.g = d.b = g;
    if constexpr (hasAlpha<D>) d.a = 255;
  } else if constexpr (isColour<S>) {
    // Green counts twice, so the weights add up to 4 and the largest result is 4 · 255 = 1020. For
    // r = 100, g = 200, b = 50 weighted is 550 and sum is 350.
    const uint32_t weighted = static_cast<uint32_t>(s.r) + 2u * s.g + s.b;
    const uint32_t sum = static_cast<uint32_t>(s.r) + s.g + s.b;
    if constexpr (std::is_same_v<D, PixelGREY>) {
      // Dividing by 4 gives 550 >> 2 = 137; the maximum 1020 gives 255, so the result fits in a
      // byte.
      d.value = static_cast<uint8_t>(weighted >> 2);
    } else if constexpr (std::is_same_v<D, PixelGREY16>) {
      // The formula depends on the source layout: four channels use the weighted sum, three the
      // plain average. The example pixel gives 550 · 64 = 35200 with alpha and 350 · 256 / 3 =
      // 29866 without. White gives 65280 either way, so neither overflows 16 bits.
      if constexpr (hasAlpha<S>) d.value = static_cast<uint16_t>(weighted * 64u);
      else d.value = static_cast<uint16_t>((sum * 256u) / 3u);
    } else if constexpr (std::is_same_v<D, PixelGREY32>) {
      // Alpha is ignored from four channels, as for GREY and GREY16.
      d.value = weighted << 22;
    } else if constexpr (std::is_same_v<D, PixelFLOAT>) {
      d.value = static_cast<float>(sum) * kC765;
    } else {
      d.value = static_cast<double>(sum) * static_cast<double>(kC765);
    }
  } else {
    convertGrey(s, d);
  }
}

// Frames from this many pixels on are split into bands of kPixelsPerBand on
// OpenCV's worker threads; smaller ones (640×480 and below) stay on the
// caller's thread, where waking the workers would cost more than it gains.
constexpr std::size_t kPixelsForBands = std::size_t(1) << 19;
// A quarter of the threshold above, so a frame that is split at all has at least four bands.
constexpr std::size_t kPixelsPerBand = std::size_t(1) << 17;

// kernel(in, out, count) over n pixels of `inSize` and `outSize` bytes, in
// bands side by side on OpenCV's worker threads when the frame is large.
template <typename Kernel>
void inBands(const void* src, void* dst, std::size_t n, std::size_t inSize, std::size_t outSize, Kernel kernel) {
  const auto* in = static_cast<const uint8_t*>(src);
  auto* out = static_cast<uint8_t*>(dst);
  if (n < kPixelsForBands) return kernel(in, out, n);
  // Rounded down, so bands hold at least kPixelsPerBand pixels: 1920×1080 is 2073600 pixels, which
  // makes 15 bands of 138240.
  const std::size_t bands = n / kPixelsPerBand;
  cv::parallel_for_(cv::Range(0, static_cast<int>(bands)), [&](const cv::Range& range) {
    for (int band = range.start; band < range.end; ++band) {
      // A band's end and the next band's start come from the same expression, so the bands meet
      // without gap or overlap even when n does not divide evenly. This is what lets the workers
      // write to the output without locking.
      const std::size_t first = n * static_cast<std::size_t>(band) / bands;
      const std::size_t last = n * static_cast<std::size_t>(band + 1) / bands;
      kernel(in + first * inSize, out + first * outSize, last - first);
    }
  });
}

template <typename S, typename D>
void convertPixels(const S* src, D* dst, std::size_t n) {
  // Colour into 8-bit grey and 8-bit grey into four channels, the per-frame
  // conversions of the trackers, run through the block kernels; their
  // results equal convertPixel's.
  constexpr bool colourToGrey = isColour<S> && std::is_same_v<D, PixelGREY>;
  constexpr bool greyToFour = std::is_same_v<S, PixelGREY> && hasAlpha<D>;
  if constexpr (colourToGrey || greyToFour) {
    // The kernels step through raw bytes with the fixed sizes passed below, so padding in a pixel
    // struct would shift every pixel after the first.
    static_assert(sizeof(S) == (colourToGrey ? (hasAlpha<S> ? 4 : 3) : 1) && sizeof(D) == (colourToGrey ? 1 : 4));
  }
  if constexpr (std::is_same_v<S, D>) {
    std::memcpy(static_cast<void*>(dst), src, n * sizeof(S));
  } else if constexpr (colourToGrey && hasAlpha<S>) {
    // Red and blue have equal weight in the grey formula, so one kernel serves both channel
    // orders.
    inBands(src, dst, n, 4, 1, GreyKernels::greyFrom4);
  } else if constexpr (colourToGrey) {
    inBands(src, dst, n, 3, 1, GreyKernels::greyFrom3);
  } else if constexpr (greyToFour) {
    inBands(src, dst, n, 1, 4, GreyKernels::greyToOpaque4);
  } else {
    for (std::size_t i = 0; i < n; ++i) convertPixel(src[i], dst[i]);
  }
}

template <typename Source, typename Destination>
void copyPair(const Source& source, Destination& destination) {
  destination.setTimeStamp(source.getTimeStamp());
  constexpr bool emptiesDestination = std::is_same_v<Source, ImageRGB> && std::is_same_v<Destination, ImageGREY>;
  const bool empty = source.getWidth() == 0 || source.getHeight() == 0;
  // The time stamp has already been taken over at this point; only size and pixels stay as they
  // were.
  if (empty && !emptiesDestination) return;
  // Every pixel is converted below.
  if (destination.getResolution() != source.getResolution()) destination.allocateForOverwrite(source.getResolution());
  // Reached with an empty source only for RGB into GREY, after the destination has taken the empty
  // size.
  if (empty) return;
  convertPixels(source.getPixels(), destination.getPixels(), source.getPixelCount());
}

template <typename Source, typename Destination>
bool copyIfSourceIs(const Image& source, Destination& destination) {
  const auto* typed = dynamic_cast<const Source*>(&source);
  if (!typed) return false;
  copyPair(*typed, destination);
  return true;
}

template <typename Destination>
void copyInto(const Image& source, Destination& destination) {
  // The chain stops at the first cast that succeeds. The time stamp is set inside copyPair, so an
  // unknown source leaves the destination wholly unchanged.
  if (copyIfSourceIs<ImageRGB>(source, destination) || copyIfSourceIs<ImageBGR>(source, destination) ||
      copyIfSourceIs<ImageRGBA>(source, destination) || copyIfSourceIs<ImageBGRA>(source, destination) ||
      copyIfSourceIs<ImageGREY>(source, destination) || copyIfSourceIs<ImageGREY16>(source, destination) ||
      copyIfSourceIs<ImageGREY32>(source, destination) || copyIfSourceIs<ImageFLOAT>(source, destination) ||
      copyIfSourceIs<ImageDOUBLE>(source, destination))
    return;
  logUnknown(source);
}

template <typename Destination>
bool copyIfDestinationIs(const Image& source, Image& destination) {
  auto* typed = dynamic_cast<Destination*>(&destination);
  if (!typed) return false;
  // typed has the concrete class, so overload resolution prefers the typed copyImage to the one
  // taking Image&. A class listed in the chain without an overload of its own would land in the
  // generic function again and recurse without end.
  copyImage(source, *typed);
  return true;
}

}  // namespace

void copyImage(const Image& source, Image& destination) {
  // The destination is resolved before the source, so when both classes are unknown only the
  // destination's is logged.
  if (copyIfDestinationIs<ImageRGB>(source, destination) || copyIfDestinationIs<ImageBGR>(source, destination) ||
      copyIfDestinationIs<ImageRGBA>(source, destination) || copyIfDestinationIs<ImageBGRA>(source, destination) ||
      copyIfDestinationIs<ImageGREY>(source, destination) || copyIfDestinationIs<ImageGREY16>(source, destination) ||
      copyIfDestinationIs<ImageGREY32>(source, destination) || copyIfDestinationIs<ImageFLOAT>(source, destination) ||
      copyIfDestinationIs<ImageDOUBLE>(source, destination))
    return;
  logUnknown(destination);
}

// Callers that know the destination's class enter here directly and skip the casts on the
// destination.
void copyImage(const Image& source, ImageRGB& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageBGR& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageRGBA& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageBGRA& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageGREY& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageGREY16& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageGREY32& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageFLOAT& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageDOUBLE& destination) { copyInto(source, destination); }

}  // namespace KRV::ImageFunctions
