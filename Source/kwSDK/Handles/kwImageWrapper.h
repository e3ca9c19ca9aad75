#pragma once

// Image handles: an image's format, size and raw pixel copies between the
// host's buffers and the image. A host buffer has exactly the image's own
// layout: width x height pixels, row after row, no padding.
//
// Byte counts are checked before anything is copied or allocated: an image of
// 4 GiB or more of pixel data is refused, so width x height x bytes per pixel
// never wraps around in 32 bits.

#include <cstdint>
#include <cstring>
#include <memory>

#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"
#include "Handles/kwDataBaseWrapper.h"
#include "kwSDK.h"

namespace KRV {
namespace kwSDK {

namespace detail {
inline constexpr const char* kImageWrapperSource = "Source/kwSDK/kwImageWrapper";

/// width x height x bytesPerPixel when it fits in 32 bits.
inline bool imageByteCount(uint64_t width, uint64_t height, uint32_t bytesPerPixel, uint32_t& bytes) {
  uint64_t pixels = 0;
  uint64_t total = 0;
  if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, bytesPerPixel, &total) ||
      total > UINT32_MAX) {
    return false;
  }
  bytes = static_cast<uint32_t>(total);
  return true;
}
}  // namespace detail

template <typename Interface, typename T, typename Wrapping>
class ImageWrapperBase : public DataBaseWrapperBase<Interface, T, Wrapping> {
 public:
  using DataBaseWrapperBase<Interface, T, Wrapping>::DataBaseWrapperBase;

  uint32_t getWidth() const override {
    std::shared_ptr<T> image = this->lock();
    return image ? static_cast<uint32_t>(image->getWidth()) : 0;
  }
  uint32_t getHeight() const override {
    std::shared_ptr<T> image = this->lock();
    return image ? static_cast<uint32_t>(image->getHeight()) : 0;
  }

  bool copyToBuffer(void* buffer, uint32_t size) const override {
    if (buffer == nullptr) {
      KRV_LOG(LOG_ERROR, detail::kImageWrapperSource, "Buffer pointer not valid\n");
      return false;
    }
    std::shared_ptr<T> image = this->lock();
    if (!image) {
      KRV_LOG(LOG_ERROR, detail::kImageWrapperSource, "Image pointer not valid\n");
      return false;
    }
    const uint64_t width = image->getWidth();
    const uint64_t height = image->getHeight();
    if (width == 0 || height == 0) {
      KRV_LOG(LOG_ERROR, detail::kImageWrapperSource, "Image has size 0\n");
      return false;
    }
    uint32_t bytes = 0;
    if (!detail::imageByteCount(width, height, this->getBytesPerPixel(), bytes)) {
      KRV_LOG(LOG_ERROR, detail::kImageWrapperSource, "Image too large for a buffer of 4 GiB\n");
      return false;
    }
    if (bytes > size) {
      KRV_LOG(LOG_ERROR, detail::kImageWrapperSource,
              "Buffer too small for image (buffer size = %u, image size = %u)\n", size, bytes);
      return false;
    }
    std::memcpy(buffer, image->getData(), bytes);
    return true;
  }

  bool copyFromBuffer(const void* buffer, uint32_t width, uint32_t height) override {
    std::shared_ptr<T> image;
    uint32_t bytes = 0;
    if (!prepareCopyFrom(buffer, width, height, image, bytes)) return false;
    if (bytes != 0) std::memcpy(image->getData(), buffer, bytes);
    return true;
  }

  bool copyFromBufferWithFormat(const void* buffer, uint32_t width, uint32_t height, uint32_t format) override {
    std::shared_ptr<T> image;
    uint32_t bytes = 0;
    if (!prepareCopyFrom(buffer, width, height, image, bytes)) return false;
    const uint32_t own = this->getFormat();
    if (format == KW_IMAGE_FORMAT_RGB) {
      KRV_LOG(LOG_WARNING, detail::kImageWrapperSource,
              "copyFromBufferWithFormat: We do not support RGB images as input for now..");
      return false;
    }
    if (format != KW_IMAGE_FORMAT_GREY && format != KW_IMAGE_FORMAT_RGBA) {
      KRV_LOG(LOG_WARNING, detail::kImageWrapperSource,
              "copyFromBufferWithFormat: We do not support conversion of these type of images for now..");
      return false;
    }
    if (format == own) {
      if (bytes != 0) std::memcpy(image->getData(), buffer, bytes);
    } else if (own == KW_IMAGE_FORMAT_RGBA) {
      expandGreyToRGBA(static_cast<const uint8_t*>(buffer), static_cast<uint8_t*>(image->getData()), bytes / 4);
    } else {
      convertPixels(static_cast<const uint8_t*>(buffer), format, static_cast<uint8_t*>(image->getData()), own,
                    bytes / this->getBytesPerPixel());
    }
    return true;
  }

  /// Grey or RGBA source pixels into a grey, RGB or depth image: RGB takes
  /// the colour (alpha dropped, grey repeated), grey the luma
  /// (77 R + 150 G + 29 B) / 256 rounded, depth that luma as its stored value. Reads
  /// `pixels` source pixels and writes `pixels` destination pixels.
  static void convertPixels(const uint8_t* source, uint32_t sourceFormat, uint8_t* destination,
                            uint32_t destinationFormat, uint32_t pixels) {
    const bool grey = sourceFormat == KW_IMAGE_FORMAT_GREY;
    for (std::size_t i = 0; i < pixels; ++i) {
      const uint8_t* s = grey ? source + i : source + 4 * i;
      const uint8_t r = s[0], g = grey ? s[0] : s[1], b = grey ? s[0] : s[2];
      const uint8_t luma = static_cast<uint8_t>((77u * r + 150u * g + 29u * b + 128u) >> 8);
      if (destinationFormat == KW_IMAGE_FORMAT_RGB) {
        destination[3 * i] = r;
        destination[3 * i + 1] = g;
        destination[3 * i + 2] = b;
      } else if (destinationFormat == KW_IMAGE_FORMAT_GREY) {
        destination[i] = luma;
      } else {
        const float depth = static_cast<float>(luma);
        std::memcpy(destination + 4 * i, &depth, sizeof depth);
      }
    }
  }

  /// Every grey value g becomes the pixel (g, g, g, 0): one 32-bit store per
  /// pixel (g * 0x010101 in little-endian byte order), which the compiler
  /// turns into byte shuffles.
  static void expandGreyToRGBA(const uint8_t* grey, uint8_t* rgba, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels; ++i) {
      const uint32_t pixel = static_cast<uint32_t>(grey[i]) * 0x00010101u;
      std::memcpy(rgba + 4 * static_cast<std::size_t>(i), &pixel, 4);
    }
  }

 private:
  // The checks shared by both copies; resizes the image to width x height.
  bool prepareCopyFrom(const void* buffer, uint32_t width, uint32_t height, std::shared_ptr<T>& image,
                       uint32_t& bytes) {
    if (buffer == nullptr) {
      KRV_LOG(LOG_ERROR, detail::kImageWrapperSource, "Buffer pointer not valid\n");
      return false;
    }
    image = this->lock();
    if (!image) {
      KRV_LOG(LOG_ERROR, detail::kImageWrapperSource, "Image pointer not valid\n");
      return false;
    }
    if (!detail::imageByteCount(width, height, this->getBytesPerPixel(), bytes)) {
      KRV_LOG(LOG_ERROR, detail::kImageWrapperSource, "Image too large for a buffer of 4 GiB (%u x %u)\n", width,
              height);
      return false;
    }
    image->allocate(width, height);
    if (width == 0 || height == 0) bytes = 0;
    return true;
  }
};

#define KW_IMAGE_WRAPPER_LEAF(Leaf, ImageClass, Format, BytesPerPixel)                                      \
  template <typename Wrapping>                                                                              \
  class Leaf : public ImageWrapperBase<ImageWrapperInterface, ImageClass, Wrapping> {                       \
   public:                                                                                                  \
    explicit Leaf(const std::shared_ptr<ImageClass>& image)                                                 \
        : ImageWrapperBase<ImageWrapperInterface, ImageClass, Wrapping>(image) {}                           \
    ImageWrapperInterface* clone() const override {                                                         \
      std::shared_ptr<ImageClass> copy = detail::cloneObject(this->lock(), detail::kImageWrapperSource);    \
      return copy ? new Leaf<SharedPtrWrapping>(copy) : nullptr;                                            \
    }                                                                                                       \
    uint32_t getFormat() const override { return Format; }                                                  \
    uint32_t getBytesPerPixel() const override { return BytesPerPixel; }                                    \
  };

KW_IMAGE_WRAPPER_LEAF(ImageGreyWrapper, ImageGREY, KW_IMAGE_FORMAT_GREY, 1)
KW_IMAGE_WRAPPER_LEAF(ImageRGBWrapper, ImageRGB, KW_IMAGE_FORMAT_RGB, 3)
KW_IMAGE_WRAPPER_LEAF(ImageRGBAWrapper, ImageRGBA, KW_IMAGE_FORMAT_RGBA, 4)
KW_IMAGE_WRAPPER_LEAF(ImageDepthWrapper, ImageZBuffer, KW_IMAGE_FORMAT_DEPTH, 4)

#undef KW_IMAGE_WRAPPER_LEAF

/// A new owning handle over a new empty image of the format (1 to 4); null with
/// an ERROR line for any other format.
ImageWrapperInterface* makeImageWrapperForFormat(uint32_t format);

/// A new owning handle that shares `image` (no copy), of the image's class;
/// null without a message for an empty pointer or another image class.
ImageWrapperInterface* makeImageWrapper(const std::shared_ptr<Image>& image);

/// The same with a borrowing handle (WeakPtrWrapping), for copying node outputs.
ImageWrapperInterface* makeBorrowingImageWrapper(const std::shared_ptr<Image>& image);

}  // namespace kwSDK
}  // namespace KRV
