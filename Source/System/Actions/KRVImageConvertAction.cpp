/*
 * Holds the pixel loops behind the image conversion actions. Grey results from colour bytes, and
 * the grey to RGBA expansion, are delegated to GreyKernels; the other formats use plain loops that
 * share the two reciprocals and floatToByte. The convert functions take no locks and check no
 * sizes, so the caller must have allocated n pixels on both sides. The depthToPoints overloads
 * differ in that they size their target themselves, through one shared template.
 */
#include "Actions/KRVImageConvertAction.h"

#include <cmath>
#include <limits>

#include "DataBases/KRVGreyKernels.h"

namespace KRV::ImageConversion {

namespace {

// Single-precision reciprocals (the nearest floats to 1/255 and 1/765).
constexpr float kInv255 = 1.0f / 255.0f;
// Three bytes add up to at most 765, so one multiplication both averages the channels and scales
// the result to 0..1.
constexpr float kInv765 = 1.0f / 765.0f;

// The limits are tested before the cast because converting a double outside the byte range to
// uint8_t is undefined. Fractions are dropped, not rounded: 127.5 gives 127.
uint8_t truncateToByte(double v) {
  // NaN fails both comparisons and gives 0.
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

void allowAvx2(bool allowed) { GreyKernels::allowAvx2(allowed); }

// The value is widened before the multiplication, so the product is exact in double and truncation
// isn't affected by an earlier rounding. For example 0.5 becomes 127.5 and then 127, and 1.0 gives
// 255.
uint8_t floatToByte(float v) { return truncateToByte(static_cast<double>(v) * 255.0); }

// The kernel sees only raw bytes and isn't told the channel order, so BGR and RGB pixels with
// equal bytes give equal greys. The cast relies on the pixels being packed without padding.
void convert(const PixelBGR* src, PixelGREY* dst, std::size_t n) {
  GreyKernels::greyFrom3(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), n);
}
void convert(const PixelRGB* src, PixelGREY* dst, std::size_t n) {
  GreyKernels::greyFrom3(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), n);
}
void convert(const PixelRGBA* src, PixelGREY* dst, std::size_t n) {
  GreyKernels::greyFrom4(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), n);
}

// Keeps the high byte, so 65535 gives 255 and anything below 256 gives 0.
void convert(const PixelGREY16* src, PixelGREY* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].value = static_cast<uint8_t>(src[i].value >> 8);
}

void convert(const PixelGREY* src, PixelBGR* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].b = dst[i].g = dst[i].r = src[i].value;
}
void convert(const PixelGREY* src, PixelRGB* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].r = dst[i].g = dst[i].b = src[i].value;
}
void convert(const PixelGREY* src, PixelRGBA* dst, std::size_t n) {
  GreyKernels::greyToOpaque4(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), n);
}
// Alpha is dropped without blending: a transparent pixel keeps its stored colour.
void convert(const PixelRGBA* src, PixelRGB* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i].r = src[i].r;
    dst[i].g = src[i].g;
    dst[i].b = src[i].b;
  }
}
void convert(const PixelRGB* src, PixelBGR* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i].r = src[i].r;
    dst[i].g = src[i].g;
    dst[i].b = src[i].b;
  }
}
void convert(const PixelRGB* src, PixelRGBA* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i].r = src[i].r;
    dst[i].g = src[i].g;
    dst[i].b = src[i].b;
    dst[i].a = 255;
  }
}

// Zero gets a fixed colour of its own, so it can't be mistaken for a grey of the ramp. Other
// values get darker as they grow: 1 gives 254, and 2500 gives 255 - 127.5, truncated to 127. The
// product with 255 stays below 17 million, well inside int32_t.
void convert(const PixelUSHORT* src, PixelRGB* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const uint16_t v = src[i].value;
    if (v == 0) {
      dst[i].r = 255;
      dst[i].g = 100;
      dst[i].b = 0;
      continue;
    }
    // The ramp reaches 0 at 5000; larger values would go negative and are
    // clamped to 0.
    const double ramp = static_cast<double>(static_cast<int32_t>(v) * 255) * -0.0002 + 255.0;
    const uint8_t t = ramp > 0.0 ? static_cast<uint8_t>(ramp) : 0;
    dst[i].r = dst[i].g = dst[i].b = t;
  }
}

// The bytes are promoted to int before they are added, so the sum can't wrap at 255. Channels 30,
// 60 and 90 give 180 / 765, about 0.235.
void convert(const PixelBGR* src, PixelFLOAT* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    dst[i].value = static_cast<float>(src[i].b + src[i].g + src[i].r) * kInv765;
}
void convert(const PixelRGB* src, PixelFLOAT* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    dst[i].value = static_cast<float>(src[i].r + src[i].g + src[i].b) * kInv765;
}
void convert(const PixelGREY* src, PixelFLOAT* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].value = static_cast<float>(src[i].value) * kInv255;
}
// The intensity goes into the real part. The conversions back from complex read only that part, so
// an imaginary part is lost there.
void convert(const PixelRGB* src, PixelCOMPLEX* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i].real = static_cast<float>(src[i].r + src[i].g + src[i].b) * kInv765;
    dst[i].imaginary = 0.0f;
  }
}
void convert(const PixelGREY* src, PixelCOMPLEX* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i].real = static_cast<float>(src[i].value) * kInv255;
    dst[i].imaginary = 0.0f;
  }
}
void convert(const PixelFLOAT* src, PixelGREY* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].value = floatToByte(src[i].value);
}
void convert(const PixelCOMPLEX* src, PixelGREY* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].value = floatToByte(src[i].real);
}
void convert(const PixelFLOAT* src, PixelBGR* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].b = dst[i].g = dst[i].r = floatToByte(src[i].value);
}
void convert(const PixelCOMPLEX* src, PixelRGB* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].r = dst[i].g = dst[i].b = floatToByte(src[i].real);
}

// The sign is removed first, so -1200.7 gives 1200. Infinity is caught by the upper limit, which
// also keeps the cast within the range where it is defined.
void convertDepth(const PixelFLOAT* src, PixelUSHORT* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float v = std::fabs(src[i].value);
    uint16_t out = 0;
    if (v >= 65535.0f)
      out = 65535;
    else if (v > 0.0f)  // NaN fails the comparison
      out = static_cast<uint16_t>(v);
    dst[i].value = out;
  }
}

namespace {

// Applies the pinhole model to each pixel in row order: the offset from the principal point, times
// the inverse focal length, times the depth. With cx 320, ifx 0.002 and depth 1000, column 420
// gives X = 1000 * (100 * 0.002) = 200. The arithmetic is single precision for either target type;
// only the store callback depends on the pixel type.
template <typename Target, typename Store>
void backProject(const ImageZBuffer& source, Target& target, Store store) {
  const unsigned int w = static_cast<unsigned int>(source.getWidth());
  const unsigned int h = static_cast<unsigned int>(source.getHeight());
  target.allocate(w, h);
  // The return comes after allocate, so that an empty source still resizes the target.
  if (w == 0 || h == 0) return;
  const float nearPlane = source.getNear();
  const float farPlane = source.getFar();
  const float cx = source.getPrincipalX();
  const float cy = source.getPrincipalY();
  const float ifx = source.getInverseFx();
  const float ify = source.getInverseFy();
  auto* out = target.getPixels();
  for (unsigned int y = 0; y < h; ++y) {
    for (unsigned int x = 0; x < w; ++x) {
      const unsigned int i = y * w + x;
      const float d = static_cast<float>(source.getDepth(i));
      // Both limits are inclusive. The test is written so that a NaN depth fails it and takes the
      // other branch.
      if (nearPlane <= d && d <= farPlane) {
        const float X = d * ((static_cast<float>(x) - cx) * ifx);
        const float Y = d * ((static_cast<float>(y) - cy) * ify);
        store(out[i], X, Y, d);
      } else {
        // Invalid pixels are written too, which keeps point i matched to depth i and leaves no old
        // contents in a reused target.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        store(out[i], nan, nan, nan);
      }
    }
  }
}

}  // namespace

void depthToPoints(const ImageZBuffer& source, Image3Df& target) {
  backProject(source, target, [](Pixel3Df& p, float x, float y, float z) {
    p.x = x;
    p.y = y;
    p.z = z;
  });
}

void depthToPoints(const ImageZBuffer& source, Image3Dd& target) {
  backProject(source, target, [](Pixel3Dd& p, float x, float y, float z) {
    p.x = x;
    p.y = y;
    p.z = z;
  });
}

}  // namespace KRV::ImageConversion
