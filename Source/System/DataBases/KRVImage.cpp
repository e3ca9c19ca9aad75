/*
 * Converts raw byte buffers of several layouts into typed pixels, and resizes, clears and copies
 * the buffers that hold them. set and setFlip allocate first, then pass whole pictures or single
 * rows to convertRow. That tries OpenCV for the 8-bit colour targets and otherwise runs a loop
 * over the target's Convert rule. resizeBuffer and copyPixelsFrom change buffer and resolution
 * together, the buffer first, so the two keep matching. The explicit instantiations near the end
 * supply these members to the rest of the program.
 */
#include "DataBases/KRVImage.h"

#include <algorithm>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "Base/KRVLog.h"

namespace KRV {
namespace {

constexpr const char* kSource = "Source/System/DataBases/KRVImage";

// Single-precision scale constants of the raw-import conversions.
constexpr float k255 = 1.0f / 255.0f;
// 765 is 3 · 255, so the sum of three full channels scales to 1.
constexpr float k765 = 1.0f / 765.0f;
constexpr float k65535 = 1.0f / 65535.0f;
// Divides by 2^32, not 2^32 - 1: float(0xFFFFFFFF) already rounds up to 2^32, so the largest input
// gives exactly 1.0.
constexpr float k32 = 1.0f / 4294967296.0f;

// Per target pixel type: how one source pixel of each layout family becomes a
// stored pixel. Each writes only the components the conversion defines.
template <typename P>
struct Convert;

template <>
struct Convert<PixelRGB> {
  static void colour(unsigned r, unsigned g, unsigned b, PixelRGB& p) { p = {uint8_t(r), uint8_t(g), uint8_t(b)}; }
  static void grey(unsigned v, PixelRGB& p) { p = {uint8_t(v), uint8_t(v), uint8_t(v)}; }
  // Keeps the high byte: 0x1234 becomes 0x12.
  static void grey16(unsigned v, PixelRGB& p) { grey(v >> 8, p); }
  static void grey32(uint32_t v, PixelRGB& p) { grey(v >> 24, p); }
};
template <>
struct Convert<PixelBGR> {
  // Arguments arrive as red, green, blue whatever the source order; the swap into storage order
  // happens here alone.
  static void colour(unsigned r, unsigned g, unsigned b, PixelBGR& p) { p = {uint8_t(b), uint8_t(g), uint8_t(r)}; }
  static void grey(unsigned v, PixelBGR& p) { p = {uint8_t(v), uint8_t(v), uint8_t(v)}; }
  static void grey16(unsigned v, PixelBGR& p) { grey(v >> 8, p); }
  static void grey32(uint32_t v, PixelBGR& p) { grey(v >> 24, p); }
};
template <>
struct Convert<PixelRGBA> {
  static void colour(unsigned r, unsigned g, unsigned b, PixelRGBA& p) {
    // Alpha is set to opaque even when the source has a fourth channel, because the loops never
    // pass that channel on.
    p = {uint8_t(r), uint8_t(g), uint8_t(b), 255};
  }
  static void grey(unsigned v, PixelRGBA& p) { p = {uint8_t(v), uint8_t(v), uint8_t(v), 255}; }
  static void grey16(unsigned v, PixelRGBA& p) { grey(v >> 8, p); }
  static void grey32(uint32_t v, PixelRGBA& p) { grey(v >> 24, p); }
};
template <>
struct Convert<PixelBGRA> {
  static void colour(unsigned r, unsigned g, unsigned b, PixelBGRA& p) {
    p = {uint8_t(b), uint8_t(g), uint8_t(r), 255};
  }
  static void grey(unsigned v, PixelBGRA& p) { p = {uint8_t(v), uint8_t(v), uint8_t(v), 255}; }
  static void grey16(unsigned v, PixelBGRA& p) { grey(v >> 8, p); }
  static void grey32(uint32_t v, PixelBGRA& p) { grey(v >> 24, p); }
};
template <>
struct Convert<PixelGREY> {
  // The weighted sum is at most 4 · 255 = 1020, so the shift brings it back into 0..255. For (10,
  // 20, 31) it is 81, and 81 >> 2 stores 20.
  static void colour(unsigned r, unsigned g, unsigned b, PixelGREY& p) { p.value = uint8_t((r + 2 * g + b) >> 2); }
  static void grey(unsigned v, PixelGREY& p) { p.value = uint8_t(v); }
  static void grey16(unsigned v, PixelGREY& p) { p.value = uint8_t(v >> 8); }
  static void grey32(uint32_t v, PixelGREY& p) { p.value = uint8_t(v >> 24); }
};
template <>
struct Convert<PixelGREY16> {
  // Scales the same weighted sum without dropping its two low bits. White gives 1020 · 64 = 65280,
  // the value grey(255) gives below.
  static void colour(unsigned r, unsigned g, unsigned b, PixelGREY16& p) { p.value = uint16_t((r + 2 * g + b) * 64); }
  // The grey value lands in the high byte, so 255 becomes 65280, not 65535, and taking the high
  // byte again returns the input.
  static void grey(unsigned v, PixelGREY16& p) { p.value = uint16_t(v * 256); }
  static void grey16(unsigned v, PixelGREY16& p) { p.value = uint16_t(v); }
  static void grey32(uint32_t v, PixelGREY16& p) { p.value = uint16_t(v >> 16); }
};
template <>
struct Convert<PixelGREY32> {
  static void colour(unsigned r, unsigned g, unsigned b, PixelGREY32& p) {
    // The sum needs ten bits, so a shift by 22 just fits 32 bits; white gives 1020 << 22, which
    // equals 255 << 24.
    p.value = uint32_t(r + 2 * g + b) << 22;
  }
  static void grey(unsigned v, PixelGREY32& p) { p.value = uint32_t(v) << 24; }
  static void grey16(unsigned v, PixelGREY32& p) { p.value = uint32_t(v) << 16; }
  static void grey32(uint32_t v, PixelGREY32& p) { p.value = v; }
};
template <>
struct Convert<PixelUSHORT> {
  static void colour(unsigned, unsigned, unsigned, PixelUSHORT& p) { p.value = 0; }
  static void grey(unsigned v, PixelUSHORT& p) { p.value = uint16_t(float(v) * k255); }
  static void grey16(unsigned v, PixelUSHORT& p) { p.value = uint16_t(v >> 8); }
  static void grey32(uint32_t v, PixelUSHORT& p) { p.value = uint16_t(v >> 24); }
};
template <>
struct Convert<PixelFLOAT> {
  static void colour(unsigned r, unsigned g, unsigned b, PixelFLOAT& p) { p.value = float(r + g + b) * k765; }
  static void grey(unsigned v, PixelFLOAT& p) { p.value = float(v) * k255; }
  static void grey16(unsigned v, PixelFLOAT& p) { p.value = float(v) * k65535; }
  static void grey32(uint32_t v, PixelFLOAT& p) { p.value = float(v) * k32; }
};
template <>
struct Convert<PixelDOUBLE> {
  static void colour(unsigned r, unsigned g, unsigned b, PixelDOUBLE& p) {
    // The scale is the single-precision constant widened to double, so the result carries that
    // constant's rounding and is not the exact quotient.
    p.value = double(r + g + b) * double(k765);
  }
  static void grey(unsigned v, PixelDOUBLE& p) { p.value = double(v) * double(k255); }
  static void grey16(unsigned v, PixelDOUBLE& p) { p.value = double(v) * double(k65535); }
  static void grey32(uint32_t v, PixelDOUBLE& p) { p.value = double(v) * double(k32); }
};
template <>
struct Convert<PixelCOMPLEX> {
  static void colour(unsigned r, unsigned g, unsigned b, PixelCOMPLEX& p) { p = {float(r + g + b) * k765, 0.0f}; }
  static void grey(unsigned v, PixelCOMPLEX& p) { p = {float(v) * k255, 0.0f}; }
  static void grey16(unsigned v, PixelCOMPLEX& p) { p = {float(v) * k255 * k255, 0.0f}; }
  static void grey32(uint32_t v, PixelCOMPLEX& p) { p = {float(v) * k32, 0.0f}; }
};
template <>
struct Convert<Pixel3Df> {
  // Colour channels are stored unscaled, 0 to 255, in the first three components, and the fourth
  // is set to zero.
  static void colour(unsigned r, unsigned g, unsigned b, Pixel3Df& p) { p = {float(r), float(g), float(b), 0.0f}; }
  // Grey input is a depth scaled to 0..1 and touches z only; the other components keep what the
  // buffer held before.
  static void grey(unsigned v, Pixel3Df& p) { p.z = float(v) * k255; }
  static void grey16(unsigned v, Pixel3Df& p) { p.z = float(v) * k65535; }
  static void grey32(uint32_t v, Pixel3Df& p) { p.z = float(v) * k32; }
};
template <>
struct Convert<Pixel3Dd> {
  static void colour(unsigned r, unsigned g, unsigned b, Pixel3Dd& p) { p = {double(r), double(g), double(b)}; }
  // No grey layout defines a component of this type, so the loops leave the pixels as allocate
  // left them.
  static void grey(unsigned, Pixel3Dd&) {}
  static void grey16(unsigned, Pixel3Dd&) {}
  static void grey32(uint32_t, Pixel3Dd&) {}
};

// One loop per (target, layout) pair; the channel offsets are compile-time
// constants so the loop body has no branch.
template <typename P, unsigned Bpp, unsigned R, unsigned G, unsigned B>
void convertColour(P* dst, const unsigned char* src, uint64_t count) {
  // The offsets pick each channel out of the source pixel. BGR uses 2, 1, 0, so bytes (b, g, r)
  // still arrive as r, g, b; ARGB uses 1, 2, 3 and so skips its leading alpha byte.
  for (uint64_t i = 0; i < count; ++i, src += Bpp) Convert<P>::colour(src[R], src[G], src[B], dst[i]);
}
template <typename P>
void convertGrey(P* dst, const unsigned char* src, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) Convert<P>::grey(src[i], dst[i]);
}
template <typename P>
void convertGrey16(P* dst, const unsigned char* src, uint64_t count) {
  // Assembled byte by byte as little-endian, so src needs no alignment and the host's byte order
  // does not matter: bytes 0x34, 0x12 give 0x1234.
  for (uint64_t i = 0; i < count; ++i, src += 2) Convert<P>::grey16(unsigned(src[0]) | (unsigned(src[1]) << 8), dst[i]);
}
template <typename P>
void convertGrey32(P* dst, const unsigned char* src, uint64_t count) {
  // Each byte is widened to uint32_t before shifting, since a byte of 128 or more moved up by 24
  // would not fit a signed int.
  for (uint64_t i = 0; i < count; ++i, src += 4)
    Convert<P>::grey32(uint32_t(src[0]) | (uint32_t(src[1]) << 8) | (uint32_t(src[2]) << 16) |
                           (uint32_t(src[3]) << 24),
                       dst[i]);
}

// Channel reorderings without arithmetic are left to OpenCV's vectorised
// colour conversion, writing straight into the image's buffer; the results are
// the same bytes as the per-pixel rules. Returns false when no such path exists.
template <typename P>
bool convertWithOpenCv(P* dst, const unsigned char* src, uint64_t count, uint64_t width, PixelTypeDescriptor type) {
  // Known at compile time, so the OpenCV branch below is not even instantiated for the other pixel
  // types.
  constexpr bool kRGB = std::is_same_v<P, PixelRGB>, kBGR = std::is_same_v<P, PixelBGR>;
  constexpr bool kRGBA = std::is_same_v<P, PixelRGBA>, kBGRA = std::is_same_v<P, PixelBGRA>;
  if constexpr (!(kRGB || kBGR || kRGBA || kBGRA)) {
    return false;
  } else {
    // Shaped as the picture's rows, so OpenCV can split the work by rows.
    if (width == 0 || count % width != 0 || width > uint64_t(INT32_MAX) || count / width > uint64_t(INT32_MAX))
      return false;
    // From set this is the whole picture, such as 307200 pixels at width 640 giving 480 rows; from
    // setFlip it is one row.
    const int columns = static_cast<int>(width), rows = static_cast<int>(count / width);
    const bool sourceRGB = type == PTD_RGB, sourceBGR = type == PTD_BGR;
    const bool sourceRGBA = type == PTD_RGBA, sourceBGRA = type == PTD_BGRA;
    // Identical layouts need no conversion, and with them gone a three-channel source that reaches
    // a three-channel target below must be in the opposite order.
    if ((kRGB && sourceRGB) || (kBGR && sourceBGR)) {
      std::memcpy(static_cast<void*>(dst), src, count * 3);
      return true;
    }
    // Stays -1 when no OpenCV conversion gives the bytes of the per-pixel rule.
    int code = -1;
    if constexpr (kRGB || kBGR) {
      const bool sameOrder = (kRGB && (sourceRGB || sourceRGBA)) || (kBGR && (sourceBGR || sourceBGRA));
      // This code only exchanges the first and third channels, so it serves both RGB to BGR and
      // BGR to RGB.
      if (sourceRGB || sourceBGR) code = cv::COLOR_RGB2BGR;
      // Both codes drop the fourth channel; the second also exchanges the first and third.
      if (sourceRGBA || sourceBGRA) code = sameOrder ? cv::COLOR_RGBA2RGB : cv::COLOR_RGBA2BGR;
    } else {
      // Four-channel targets take alpha 255 from three-channel sources only.
      const bool sameOrder = (kRGBA && sourceRGB) || (kBGRA && sourceBGR);
      if (sourceRGB || sourceBGR) code = sameOrder ? cv::COLOR_RGB2RGBA : cv::COLOR_RGB2BGRA;
    }
    // Grey layouts, ARGB and four-channel sources for four-channel targets end here. The last must
    // not be copied, because the per-pixel rule writes alpha 255 instead of the source's alpha.
    if (code < 0) return false;
    const int sourceChannels = (sourceRGB || sourceBGR) ? 3 : 4;
    // The cast only satisfies the constructor of cv::Mat; this matrix is read, not written.
    const cv::Mat in(rows, columns, CV_8UC(sourceChannels), const_cast<unsigned char*>(src));
    // The header already has the size and type cvtColor will ask for, so OpenCV keeps this memory
    // instead of allocating its own. For these targets sizeof(P) is the channel count.
    cv::Mat out(rows, columns, CV_8UC(int(sizeof(P))), static_cast<void*>(dst));
    cv::cvtColor(in, out, code);
    // Had OpenCV allocated another buffer, the result would not be in dst; false then makes
    // convertRow do the work with its own loop.
    return out.data == reinterpret_cast<unsigned char*>(dst);
  }
}

template <typename P>
void convertRow(P* dst, const unsigned char* src, uint64_t count, PixelTypeDescriptor type, uint64_t width) {
  if (convertWithOpenCv(dst, src, count, width, type)) return;
  // A type without a case writes nothing, so callers filter the layouts before they come here.
  switch (type) {
    case PTD_RGB: convertColour<P, 3, 0, 1, 2>(dst, src, count); break;
    case PTD_BGR: convertColour<P, 3, 2, 1, 0>(dst, src, count); break;
    case PTD_RGBA: convertColour<P, 4, 0, 1, 2>(dst, src, count); break;
    case PTD_BGRA: convertColour<P, 4, 2, 1, 0>(dst, src, count); break;
    case PTD_ARGB: convertColour<P, 4, 1, 2, 3>(dst, src, count); break;
    case PTD_GREY:
    case PTD_GREY8: convertGrey<P>(dst, src, count); break;
    case PTD_GREY16: convertGrey16<P>(dst, src, count); break;
    case PTD_GREY32: convertGrey32<P>(dst, src, count); break;
  }
}

// Compares the plain number, so values outside the enumeration are refused too. A new layout needs
// an entry here as well as a case in convertRow.
bool isAcceptedLayout(PixelTypeDescriptor type) {
  switch (static_cast<unsigned>(type)) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 11: return true;
    default: return false;
  }
}

template <typename Leaf>
Leaf* cloneLeaf(const Leaf& source) {
  // The caller owns the returned object. Only resolution and pixels are carried over; the file
  // name is not.
  auto* copy = new Leaf();
  if (!source.getResolution().isEmpty()) copy->copyPixelsFrom(source);
  return copy;
}

}  // namespace

// ---- Image --------------------------------------------------------------

Image::Image() {
  // The accessors capture this, so the attribute reads and writes this very object and must not be
  // used after it is gone.
  attributes.addFunctionAttribute<std::string>(
      "filename", [this] { return getFileName(); }, [this](std::string value) { setFileName(std::move(value)); },
      "file name of the image, if stored to disk");
}

Image::Image(const Image& other) : DataBase(other), resolution(other.resolution), fileName(other.fileName) {}

Image::~Image() = default;

// Leaves without an override, such as ImageBGR, end up here, so code that clones through Image
// must expect null.
Image* Image::clone() const {
  KRV_LOG(LOG_WARNING, kSource, "Image::clone() not implemented\n");
  return nullptr;
}

// ---- ImageT -------------------------------------------------------------

template <typename P>
ImageT<P>::ImageT() = default;

template <typename P>
ImageT<P>::ImageT(const ImageT& other) : Image(other), pixels(other.pixels) {}

template <typename P>
ImageT<P>::~ImageT() = default;

template <typename P>
int ImageT<P>::getMemUsage() const {
  return static_cast<int>(resolution.getArea() * sizeof(P));
}

template <typename P>
void ImageT<P>::resizeBuffer(const Resolution& size) {
  // 64-bit pixel count: a 32-bit product would wrap and leave a buffer
  // smaller than the resolution claims.
  const uint64_t w = size.getWidth();
  const uint64_t h = size.getHeight();
  // Tested by division because the product itself would already have wrapped; the check for zero
  // width guards that division. Throwing here leaves buffer and resolution untouched.
  if (w != 0 && h > UINT64_MAX / w) throw std::length_error("ImageT::allocate: pixel count overflows");
  // Comes before the resolution is set: if memory runs out, the old resolution still describes the
  // old buffer.
  pixels.resize(static_cast<std::size_t>(w * h));
  resolution = size;
}

template <typename P>
void ImageT<P>::allocate(unsigned int width, unsigned int height) {
  allocate(Resolution(width, height));
}

template <typename P>
void ImageT<P>::allocate(const Resolution& size) {
  // Pixels survive by buffer position, not by row and column. Growing 2 × 2 to 3 × 2 keeps four
  // pixels, but the first pixel of row 1, at index 2, becomes the last of row 0.
  const std::size_t kept = pixels.size();
  resizeBuffer(size);
  // The buffer's allocator leaves added pixels unwritten, so they get their default here. When the
  // buffer shrinks or keeps its size, nothing is filled.
  if (pixels.size() > kept) std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(kept), pixels.end(), P{});
}

template <typename P>
void ImageT<P>::allocateForOverwrite(const Resolution& size) {
  resizeBuffer(size);
}

template <typename P>
void ImageT<P>::copyPixelsFrom(const ImageT& other) {
  // Resize, then one block copy: the pixel structs carry default values, so a
  // vector copy would copy them one by one.
  pixels.resize(other.pixels.size());
  // An empty vector may hand out a null pointer, which memcpy does not accept even for zero bytes.
  if (!pixels.empty()) std::memcpy(static_cast<void*>(pixels.data()), other.pixels.data(), pixels.size() * sizeof(P));
  resolution = other.resolution;
}

template <typename P>
void ImageT<P>::clear() {
  // Zero bytes are also 0.0 in floating-point components, so this suits those pixel types too.
  if (!pixels.empty()) std::memset(static_cast<void*>(pixels.data()), 0, pixels.size() * sizeof(P));
}

template <typename P>
bool ImageT<P>::set(unsigned int width, unsigned int height, PixelTypeDescriptor type, const unsigned char* data) {
  // Uses allocate, not allocateForOverwrite, because some conversions write only part of a pixel;
  // with the latter, the rest of a new pixel would be indeterminate.
  allocate(width, height);
  if (!isAcceptedLayout(type)) {
    KRV_LOG(LOG_WARNING, kSource, "ImageT::set unimplemented conversion!!!\n");
    return false;
  }
  const uint64_t count = uint64_t(width) * uint64_t(height);
  // An empty picture counts as success, and data is not read, so it may be null.
  if (count == 0) return true;
  convertRow<P>(pixels.data(), data, count, type, width);
  return true;
}

template <typename P>
bool ImageT<P>::setFlip(unsigned int width, unsigned int height, PixelTypeDescriptor type,
                        const unsigned char* data) {
  allocate(width, height);
  constexpr bool kFlippable = std::is_same_v<P, PixelRGB> || std::is_same_v<P, PixelBGR>;
  // The row step below assumes three bytes per source pixel, so other layouts must be refused
  // before it.
  if (!kFlippable || (type != PTD_RGB && type != PTD_BGR)) {
    KRV_LOG(LOG_ERROR, kSource, "ImageT::setFlip: unimplemented set !! Same PixelType or RGB RGB GREY)\n");
    return false;
  }
  if (width == 0 || height == 0) return true;
  const uint64_t rowBytes = uint64_t(width) * 3;
  // With height 3, image rows 0, 1, 2 take source rows 2, 1, 0. The 64-bit y keeps the offsets
  // from wrapping at 32 bits. Source rows must follow each other without padding.
  for (uint64_t y = 0; y < height; ++y)
    convertRow<P>(pixels.data() + y * width, data + (height - 1 - y) * rowBytes, width, type, width);
  return true;
}

// The header declares these instantiations extern, so other code links against the ones here. A
// new pixel type needs a line here and in the header, a Convert specialisation, and an entry in
// the list of KRVImageFiles.cpp, which instantiates the file and XML members.
template class ImageT<PixelRGB>;
template class ImageT<PixelBGR>;
template class ImageT<PixelRGBA>;
template class ImageT<PixelBGRA>;
template class ImageT<PixelGREY>;
template class ImageT<PixelGREY16>;
template class ImageT<PixelGREY32>;
template class ImageT<PixelUSHORT>;
template class ImageT<PixelFLOAT>;
template class ImageT<PixelDOUBLE>;
template class ImageT<PixelCOMPLEX>;
template class ImageT<Pixel3Df>;
template class ImageT<Pixel3Dd>;

// ---- leaves with a copy of their own ------------------------------------

ImageRGB* ImageRGB::clone() const { return cloneLeaf(*this); }
// Each override creates its own leaf class, so a later cast from Image to that leaf succeeds on
// the copy.
ImageRGBA* ImageRGBA::clone() const { return cloneLeaf(*this); }
ImageGREY* ImageGREY::clone() const { return cloneLeaf(*this); }
ImageGREY32* ImageGREY32::clone() const { return cloneLeaf(*this); }
ImageFLOAT* ImageFLOAT::clone() const { return cloneLeaf(*this); }
ImageDOUBLE* ImageDOUBLE::clone() const { return cloneLeaf(*this); }
Image3Dd* Image3Dd::clone() const { return cloneLeaf(*this); }

}  // namespace KRV
