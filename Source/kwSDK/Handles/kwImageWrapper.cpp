/*
 * Turns a runtime image format or an image's dynamic class into the matching handle type. One path
 * creates a fresh image that its handle owns; the other wraps an existing image, with the wrapping
 * policy deciding whether the handle keeps it alive.
 */
#include "Handles/kwImageWrapper.h"

#include "DataBases/KRVImageZBuffer.h"

namespace KRV {
namespace kwSDK {

ImageWrapperInterface* makeImageWrapperForFormat(uint32_t format) {
  switch (format) {
    case KW_IMAGE_FORMAT_GREY:
      return new ImageGreyWrapper<SharedPtrWrapping>(std::make_shared<ImageGREY>());
    case KW_IMAGE_FORMAT_RGB:
      return new ImageRGBWrapper<SharedPtrWrapping>(std::make_shared<ImageRGB>());
    case KW_IMAGE_FORMAT_RGBA:
      return new ImageRGBAWrapper<SharedPtrWrapping>(std::make_shared<ImageRGBA>());
    case KW_IMAGE_FORMAT_DEPTH:
      // Depth is the one image class here whose constructor takes a format of its own.
      return new ImageDepthWrapper<SharedPtrWrapping>(std::make_shared<ImageZBuffer>(ZBufferFormat(0)));
    default:
      KRV_LOG(LOG_ERROR, detail::kImageWrapperSource, "Unknown image format: '%d'\n", static_cast<int>(format));
      return nullptr;
  }
}

namespace {
// Each cast shares the image's ownership count, and the cast pointer ends with this function. A
// weak handle therefore lives only as long as some other owner keeps the image.
template <typename Wrapping>
ImageWrapperInterface* wrapImage(const std::shared_ptr<Image>& image) {
  if (!image) return nullptr;
  if (auto rgb = std::dynamic_pointer_cast<ImageRGB>(image)) return new ImageRGBWrapper<Wrapping>(rgb);
  if (auto rgba = std::dynamic_pointer_cast<ImageRGBA>(image)) return new ImageRGBAWrapper<Wrapping>(rgba);
  if (auto grey = std::dynamic_pointer_cast<ImageGREY>(image)) return new ImageGreyWrapper<Wrapping>(grey);
  if (auto depth = std::dynamic_pointer_cast<ImageZBuffer>(image)) return new ImageDepthWrapper<Wrapping>(depth);
  return nullptr;
}
}  // namespace

ImageWrapperInterface* makeImageWrapper(const std::shared_ptr<Image>& image) {
  return wrapImage<SharedPtrWrapping>(image);
}

// Once the last owner lets go, the handle reports size 0 and its copies fail; clone() before that
// gives an owning handle.
ImageWrapperInterface* makeBorrowingImageWrapper(const std::shared_ptr<Image>& image) {
  return wrapImage<WeakPtrWrapping>(image);
}

}  // namespace kwSDK
}  // namespace KRV
