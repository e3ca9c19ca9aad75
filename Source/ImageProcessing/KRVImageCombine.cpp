/*
 * Lays one image over another of the same class and size, folds a list of images into one, and
 * turns a grey image into RGBA at the size given by camera intrinsics. Nothing is blended: an
 * overlay value above zero replaces the target's, and anything else leaves it alone. combineImages
 * tries the supported classes in turn, and combineImageList calls it for each image after the one
 * that serves as the base.
 */
#include <cstddef>
#include <cstdint>

#include "Actions/KRVImageConvertAction.h"
#include "Base/KRVLog.h"
#include "ImageProcessing/KRVImageDrawUtils.h"
#include "DataBases/KRVImageFunctions.h"
#include "ImageProcessing/KRVImageHelper.h"
#include "ImageProcessing/KRVSameClassDispatch.h"

namespace KRV::ImageDrawUtils {

namespace {

constexpr const char* kLogSource = "Source/ImageProcessing/KRVImageDrawUtils";

template <typename I>
bool sameSize(const I& a, const I& b) {
  return a.getResolution() == b.getResolution();
}

// Alpha is only a switch here: a pixel with alpha 1 replaces the target pixel completely, its
// alpha included. The loop runs over the overlay's pixel count, so both images must have the same
// size, which tryCombine checks first.
void overlayRGBA(const ImageRGBA& overlay, ImageRGBA& target) {
  const PixelRGBA* in = overlay.getPixels();
  PixelRGBA* out = target.getPixels();
  const std::size_t n = overlay.getPixelCount();
  for (std::size_t i = 0; i < n; ++i)
    if (in[i].a > 0) out[i] = in[i];
}

// Decides for each channel separately, as there is no alpha. An overlay pixel (0, 200, 0) over
// (50, 60, 70) gives (50, 200, 70), so black in the overlay acts as transparent.
void overlayRGB(const ImageRGB& overlay, ImageRGB& target) {
  const auto* in = reinterpret_cast<const uint8_t*>(overlay.getPixels());
  auto* out = reinterpret_cast<uint8_t*>(target.getPixels());
  const std::size_t n = overlay.getPixelCount() * 3;
  for (std::size_t i = 0; i < n; ++i)
    if (in[i] > 0) out[i] = in[i];
}

// Zero and negative values count as transparent, and so does a NaN in a float image, since its
// comparison with 0 is false.
template <typename I>
void overlayValues(const I& overlay, I& target) {
  const auto* in = overlay.getPixels();
  auto* out = target.getPixels();
  const std::size_t n = overlay.getPixelCount();
  for (std::size_t i = 0; i < n; ++i)
    if (in[i].value > 0) out[i].value = in[i].value;
}

// Images of different sizes are left alone.
template <typename I, typename Overlay>
bool tryCombine(const Image& overlay, Image& target, Overlay apply) {
  // The size test sits inside the callback, so its outcome does not reach the return value, which
  // comes from ifBothAre alone.
  return ImageDispatch::ifBothAre<I>(overlay, target, [&](const I& a, I& b) {
    if (sameSize(a, b)) apply(a, b);
  });
}

}  // namespace

void combineImages(const Image& overlay, Image& target) {
  if (overlay.getWidth() == 0 || overlay.getHeight() == 0 || target.getWidth() == 0 || target.getHeight() == 0)
    return;
  if (tryCombine<ImageRGBA>(overlay, target, overlayRGBA)) return;
  if (tryCombine<ImageRGB>(overlay, target, overlayRGB)) return;
  if (tryCombine<ImageGREY>(overlay, target, overlayValues<ImageGREY>)) return;
  if (tryCombine<ImageFLOAT>(overlay, target, overlayValues<ImageFLOAT>)) return;
  KRV_LOG(LOG_ERROR, kLogSource, "ImageDrawUtils::combineImages: Unsupported or incompatible image types: %s, %s\n",
          overlay.getType().getName().c_str(), target.getType().getName().c_str());
}

// Later images lie on top of earlier ones, so the order of the list matters. The result is null
// when no image has any pixels.
std::shared_ptr<Image> combineImageList(const std::vector<std::shared_ptr<Image>>& images) {
  auto isEmpty = [](const std::shared_ptr<Image>& image) {
    return !image || image->getWidth() == 0 || image->getHeight() == 0;
  };
  if (images.empty()) return nullptr;
  // A single image is returned as the same shared object and in its own class, not as an RGBA
  // copy, so changes made through the result also show in the input.
  if (images.size() == 1) return isEmpty(images.front()) ? nullptr : images.front();
  auto result = std::make_shared<ImageRGBA>();
  for (const auto& image : images) {
    if (!image) continue;
    // As long as the result has no pixels, the next image is copied in as the base. Overlaying it
    // would do nothing, because combineImages returns at once for an empty target.
    if (isEmpty(result)) {
      ImageFunctions::copyImage(*image, *result);
    } else {
      combineImages(*image, *result);
    }
  }
  if (isEmpty(result)) return nullptr;
  return result;
}

// If either size is zero, the result is an empty image and not null, so callers have to test its
// size.
std::shared_ptr<ImageRGBA> scaleGreyToRGBA(const ImageGREY& grey, const IntrinsicData& intrinsics) {
  auto result = std::make_shared<ImageRGBA>();
  const Resolution& target = intrinsics.getResolution();
  if (grey.getWidth() == 0 || grey.getHeight() == 0 || target.getWidth() == 0 || target.getHeight() == 0)
    return result;
  ImageGREY scaled;
  // Resizes while there is still one channel per pixel, then converts. The allocation has to
  // follow, since it takes its size from the scaled image, and has to precede the conversion,
  // which writes into it.
  ImageHelper::resize(grey, scaled, target, 1);
  result->allocateForOverwrite(scaled.getResolution());
  ImageConversion::convert(scaled.getPixels(), result->getPixels(), scaled.getPixelCount());
  return result;
}

}  // namespace KRV::ImageDrawUtils
