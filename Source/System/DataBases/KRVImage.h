#pragma once

// Images of every pixel type. Image is the abstract base every picture is
// handed around as (camera frames, depth images, images in data sets);
// ImageT<P> holds the pixels of one type P in one contiguous row-major buffer
// (row 0 is the top row); one leaf class per pixel type derives from it.
// Code that needs pixels casts a shared Image to the leaf class it handles.

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "DataBases/KRVDataBase.h"
#include "DataBases/KRVPixelTypes.h"
#include "DataBases/Camera/KRVResolution.h"

namespace KRV {

class BoundingBox;

/// The allocator of pixel buffers: constructing a pixel without a value
/// leaves its bytes as they are, so that growing a buffer does not write it.
/// ImageT::allocate gives the new pixels their default value itself;
/// ImageT::allocateForOverwrite leaves them to a caller that writes them all.
/// Pixel types are plain aggregates, whose objects exist in allocated
/// storage without a constructor call.
template <typename T>
struct PixelBufferAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = PixelBufferAllocator<U>;
  };
  PixelBufferAllocator() = default;
  template <typename U>
  PixelBufferAllocator(const PixelBufferAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U*) noexcept {}
  template <typename U, typename... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

class KW_EXPORT Image : public DataBase {
 public:
  Image();
  Image(const Image& other);
  Image& operator=(const Image& other) = default;
  ~Image() override;

  uint64_t getWidth() const { return resolution.getWidth(); }
  uint64_t getHeight() const { return resolution.getHeight(); }
  const Resolution& getResolution() const { return resolution; }
  std::string getFileName() const { return fileName; }
  void setFileName(std::string name) { fileName = std::move(name); }

  /// Logs "Image::clone() not implemented" and returns null; leaves with a
  /// copy of their own override it.
  Image* clone() const override;

  /// True when the box lies inside the picture with a margin of `border` pixels.
  /// (Defined by the geometry layer, beside BoundingBox.)
  bool isInside(const BoundingBox& box, int border) const;

 protected:
  Resolution resolution{0, 0};
  std::string fileName;
};

/// The pixels of one pixel type. Raw-buffer import (set, setFlip), buffer
/// management, the generic image-file operations and the XML form.
template <typename P>
class KW_EXPORT ImageT : public Image {
 public:
  using PixelType = P;

  ImageT();
  /// A fresh data-object part, then the source's resolution, file name and pixels.
  ImageT(const ImageT& other);
  ImageT& operator=(const ImageT& other) = default;
  ~ImageT() override;

  /// Address of the first pixel; null for an empty buffer.
  void* getData() { return pixels.empty() ? nullptr : pixels.data(); }
  const void* getData() const { return pixels.empty() ? nullptr : pixels.data(); }
  P* getPixels() { return pixels.empty() ? nullptr : pixels.data(); }
  const P* getPixels() const { return pixels.empty() ? nullptr : pixels.data(); }
  std::size_t getPixelCount() const { return pixels.size(); }

  /// width × height × sizeof(P).
  int getMemUsage() const override;
  void write(XMLSupport& xml) const override;
  void read(XMLSupport& xml) override;
  bool loadFile(const std::string& path) override;
  bool saveFile(const std::string& path) const override;

  /// Resizes to width × height and fills the image from a raw buffer of the
  /// given layout, source row y into image row y. The buffer must hold
  /// width × height × (bytes per pixel of type) bytes and must not lie in this
  /// image's own pixel storage. False when this pixel type does not accept
  /// the layout (the image is resized anyway).
  virtual bool set(unsigned int width, unsigned int height, PixelTypeDescriptor type, const unsigned char* data);
  /// As set, with the rows in reverse order; only RGB and BGR images accept
  /// it, and only from PTD_RGB and PTD_BGR.
  virtual bool setFlip(unsigned int width, unsigned int height, PixelTypeDescriptor type,
                       const unsigned char* data);
  /// Resizes the buffer to width × height pixels, keeping the pixels that
  /// remain and giving new ones the default value, and sets the resolution.
  virtual void allocate(unsigned int width, unsigned int height);
  virtual void allocate(const Resolution& size);
  /// As allocate, but the values of all pixels are left unspecified: for
  /// callers that write every pixel next (conversions, resampling, decoding).
  void allocateForOverwrite(const Resolution& size);
  /// Zeroes every byte of the buffer (alpha included).
  virtual void clear();
  /// Takes over the other image's resolution and pixels (one copy).
  void copyPixelsFrom(const ImageT& other);

 protected:
  std::vector<P, PixelBufferAllocator<P>> pixels;

 private:
  /// The buffer holds exactly width × height pixels; the new ones are not written.
  void resizeBuffer(const Resolution& size);
};

extern template class ImageT<PixelRGB>;
extern template class ImageT<PixelBGR>;
extern template class ImageT<PixelRGBA>;
extern template class ImageT<PixelBGRA>;
extern template class ImageT<PixelGREY>;
extern template class ImageT<PixelGREY16>;
extern template class ImageT<PixelGREY32>;
extern template class ImageT<PixelUSHORT>;
extern template class ImageT<PixelFLOAT>;
extern template class ImageT<PixelDOUBLE>;
extern template class ImageT<PixelCOMPLEX>;
extern template class ImageT<Pixel3Df>;
extern template class ImageT<Pixel3Dd>;

class KW_EXPORT ImageRGB : public ImageT<PixelRGB> {
 public:
  ImageRGB* clone() const override;
};
class KW_EXPORT ImageBGR : public ImageT<PixelBGR> {};
class KW_EXPORT ImageRGBA : public ImageT<PixelRGBA> {
 public:
  ImageRGBA* clone() const override;
};
class KW_EXPORT ImageBGRA : public ImageT<PixelBGRA> {};
class KW_EXPORT ImageGREY : public ImageT<PixelGREY> {
 public:
  ImageGREY* clone() const override;
};
/// Reads ".dpt" files; writes through the generic image files.
class KW_EXPORT ImageGREY16 : public ImageT<PixelGREY16> {
 public:
  bool loadFile(const std::string& path) override;
};
class KW_EXPORT ImageGREY32 : public ImageT<PixelGREY32> {
 public:
  ImageGREY32* clone() const override;
};
/// Reads and writes its raw file: width, height (uint32 each), then the values.
class KW_EXPORT ImageUSHORT : public ImageT<PixelUSHORT> {
 public:
  bool loadFile(const std::string& path) override;
  bool saveFile(const std::string& path) const override;
};
class KW_EXPORT ImageFLOAT : public ImageT<PixelFLOAT> {
 public:
  ImageFLOAT* clone() const override;
};
class KW_EXPORT ImageDOUBLE : public ImageT<PixelDOUBLE> {
 public:
  ImageDOUBLE* clone() const override;
};
class KW_EXPORT ImageCOMPLEX : public ImageT<PixelCOMPLEX> {};
/// Reads and writes ".tof" point files.
class KW_EXPORT Image3Df : public ImageT<Pixel3Df> {
 public:
  bool loadFile(const std::string& path) override;
  bool saveFile(const std::string& path) const override;
};
class KW_EXPORT Image3Dd : public ImageT<Pixel3Dd> {
 public:
  Image3Dd* clone() const override;
};

/// Largest pixel buffer (in bytes) the file readers accept from a header.
constexpr uint64_t kMaxImageFileBytes = uint64_t(1) << 32;

}  // namespace KRV
