#pragma once

// Image format conversions as pipeline actions: the image under key 0
// ("ImageToConvert") is converted into the image under key 1
// ("ConvertedImage"), which is created on demand. The source's read lock is
// taken first, then the target's write lock; the target gets the source's
// time stamp. Byte-to-float conversions multiply in single precision by the
// rounded reciprocal of 255 (or 765 for the sum of three channels);
// float-to-byte conversions multiply by 255 in double precision and truncate,
// clamped to 0..255 (NaN gives 0).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Actions/KRVAction.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageZBuffer.h"

namespace KRV {

/// The per-pixel rules, over contiguous pixel arrays of n pixels. The grey
/// conversions process blocks of pixels at a time with results identical to
/// the per-pixel rule.
namespace ImageConversion {
KW_EXPORT void convert(const PixelBGR* src, PixelGREY* dst, std::size_t n);
KW_EXPORT void convert(const PixelRGB* src, PixelGREY* dst, std::size_t n);
KW_EXPORT void convert(const PixelRGBA* src, PixelGREY* dst, std::size_t n);
KW_EXPORT void convert(const PixelGREY16* src, PixelGREY* dst, std::size_t n);
KW_EXPORT void convert(const PixelGREY* src, PixelBGR* dst, std::size_t n);
KW_EXPORT void convert(const PixelGREY* src, PixelRGB* dst, std::size_t n);
KW_EXPORT void convert(const PixelGREY* src, PixelRGBA* dst, std::size_t n);
KW_EXPORT void convert(const PixelRGBA* src, PixelRGB* dst, std::size_t n);
KW_EXPORT void convert(const PixelRGB* src, PixelBGR* dst, std::size_t n);
KW_EXPORT void convert(const PixelRGB* src, PixelRGBA* dst, std::size_t n);
KW_EXPORT void convert(const PixelUSHORT* src, PixelRGB* dst, std::size_t n);
KW_EXPORT void convert(const PixelBGR* src, PixelFLOAT* dst, std::size_t n);
KW_EXPORT void convert(const PixelRGB* src, PixelFLOAT* dst, std::size_t n);
KW_EXPORT void convert(const PixelGREY* src, PixelFLOAT* dst, std::size_t n);
KW_EXPORT void convert(const PixelRGB* src, PixelCOMPLEX* dst, std::size_t n);
KW_EXPORT void convert(const PixelGREY* src, PixelCOMPLEX* dst, std::size_t n);
KW_EXPORT void convert(const PixelFLOAT* src, PixelGREY* dst, std::size_t n);
KW_EXPORT void convert(const PixelCOMPLEX* src, PixelGREY* dst, std::size_t n);
KW_EXPORT void convert(const PixelFLOAT* src, PixelBGR* dst, std::size_t n);
KW_EXPORT void convert(const PixelCOMPLEX* src, PixelRGB* dst, std::size_t n);
/// |stored value| truncated, clamped to 0..65535 (NaN gives 0).
KW_EXPORT void convertDepth(const PixelFLOAT* src, PixelUSHORT* dst, std::size_t n);

/// The intensity rule of float-to-byte conversions: v·255 in double
/// precision, truncated; clamped to 0..255, NaN gives 0.
KW_EXPORT uint8_t floatToByte(float v);
/// The kernels take their AVX2 paths only while this is true (the default)
/// and the processor has AVX2; the tests switch it off to check the others.
KW_EXPORT void allowAvx2(bool allowed);

/// Back-projects every depth into a point of the depth camera's frame; the
/// target is sized to the source (also when empty). Depths outside
/// [near, far] and NaN give quiet-NaN points.
KW_EXPORT void depthToPoints(const ImageZBuffer& source, Image3Df& target);
KW_EXPORT void depthToPoints(const ImageZBuffer& source, Image3Dd& target);
}  // namespace ImageConversion

template <typename From, typename To>
class ImageAction : public Action {};

template <typename From, typename To>
class ImageConvertActionT : public ImageAction<From, To> {
 public:
  ImageConvertActionT() {
    this->initKey(0, "ImageToConvert", "source image, in", Action::KeyIn, "");
    this->initKey(1, "ConvertedImage", "target image, out", Action::KeyOut, "");
  }

  bool init(const ActionScope& scope) override {
    scope.dataSet->template getOrCreate<To>(this->getKey(1));
    return true;
  }

  bool apply(const ActionScope& scope) override {
    DataSet& set = *scope.dataSet;
    std::shared_ptr<From> source = set.template getOrThrow<From>(this->getKey(0));
    std::shared_ptr<To> target = set.template getOrCreate<To>(this->getKey(1));
    DataBase::ScopedReadLock sourceLock(*source);
    DataBase::ScopedWriteLock targetLock(*target);
    target->setTimeStamp(source->getTimeStamp());
    if constexpr (std::is_same_v<From, ImageZBuffer> &&
                  (std::is_same_v<To, Image3Df> || std::is_same_v<To, Image3Dd>)) {
      ImageConversion::depthToPoints(*source, *target);
    } else {
      // An RGBA source always sizes a grey target, so an empty source empties it.
      constexpr bool alwaysResize = std::is_same_v<From, ImageRGBA> && std::is_same_v<To, ImageGREY>;
      if (!alwaysResize && (source->getWidth() == 0 || source->getHeight() == 0)) return true;
      target->allocate(source->getResolution());
      const std::size_t n = static_cast<std::size_t>(source->getWidth() * source->getHeight());
      if (n == 0) return true;
      if constexpr (std::is_same_v<From, ImageZBuffer>) {
        ImageConversion::convertDepth(source->getPixels(), target->getPixels(), n);
      } else {
        ImageConversion::convert(source->getPixels(), target->getPixels(), n);
      }
    }
    return true;
  }
};

}  // namespace KRV
