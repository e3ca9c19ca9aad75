#include "ImageProcessing/KRVImageFunctions.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "Actions/KRVImageConvertAction.h"
#include "Base/KRVLog.h"

namespace KRV::ImageFunctions {

namespace {

constexpr const char* kLogSource = "Source/ImageProcessing/KRVImageFunctions";
constexpr float kInv765 = 1.0f / 765.0f;

void logUnknown(const Image& image) {
  KRV_LOG(LOG_ERROR, kLogSource, "ImageFunctions::copyImage: unknown type '%s'\n", typeid(image).name());
}

// The pairs the shared conversion table has no rule for.
void convertPixels(const PixelRGBA* src, PixelFLOAT* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].value = static_cast<float>(src[i].r + src[i].g + src[i].b) * kInv765;
}
void convertPixels(const PixelFLOAT* src, PixelRGB* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i].r = dst[i].g = dst[i].b = ImageConversion::floatToByte(src[i].value);
}
void convertPixels(const PixelFLOAT* src, PixelRGBA* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst[i].r = dst[i].g = dst[i].b = ImageConversion::floatToByte(src[i].value);
    dst[i].a = 255;
  }
}
template <typename S, typename D>
void convertPixels(const S* src, D* dst, std::size_t n) {
  if constexpr (std::is_same_v<S, D>) {
    std::memcpy(dst, src, n * sizeof(S));
  } else {
    ImageConversion::convert(src, dst, n);
  }
}

template <typename Source, typename Destination>
void copyPair(const Source& source, Destination& destination) {
  destination.setTimeStamp(source.getTimeStamp());
  constexpr bool emptiesDestination = std::is_same_v<Source, ImageRGB> && std::is_same_v<Destination, ImageGREY>;
  const bool empty = source.getWidth() == 0 || source.getHeight() == 0;
  if (empty && !emptiesDestination) return;
  if (destination.getResolution() != source.getResolution()) destination.allocate(source.getResolution());
  if (empty) return;
  convertPixels(source.getPixels(), destination.getPixels(), source.getPixelCount());
}

template <typename Destination>
void copyInto(const Image& source, Destination& destination) {
  if (auto* rgb = dynamic_cast<const ImageRGB*>(&source)) return copyPair(*rgb, destination);
  if (auto* rgba = dynamic_cast<const ImageRGBA*>(&source)) return copyPair(*rgba, destination);
  if (auto* grey = dynamic_cast<const ImageGREY*>(&source)) return copyPair(*grey, destination);
  if (auto* flt = dynamic_cast<const ImageFLOAT*>(&source)) return copyPair(*flt, destination);
  logUnknown(source);
}

}  // namespace

void copyImage(const Image& source, Image& destination) {
  if (auto* rgb = dynamic_cast<ImageRGB*>(&destination)) return copyImage(source, *rgb);
  if (auto* rgba = dynamic_cast<ImageRGBA*>(&destination)) return copyImage(source, *rgba);
  if (auto* grey = dynamic_cast<ImageGREY*>(&destination)) return copyImage(source, *grey);
  if (auto* flt = dynamic_cast<ImageFLOAT*>(&destination)) return copyImage(source, *flt);
  logUnknown(destination);
}

void copyImage(const Image& source, ImageRGB& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageRGBA& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageGREY& destination) { copyInto(source, destination); }
void copyImage(const Image& source, ImageFLOAT& destination) { copyInto(source, destination); }

}  // namespace KRV::ImageFunctions
