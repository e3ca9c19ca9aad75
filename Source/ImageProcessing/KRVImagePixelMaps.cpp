// The centred area of an image and the two pixel-wise maps into grey.

#include <algorithm>
#include <cmath>

#include "Base/KRVLog.h"
#include "ImageProcessing/KRVImageHelper.h"

namespace KRV::ImageHelper {

namespace {
constexpr const char* kLogSource = "Source/ImageProcessing/KRVImageHelper";
}

BoundingBox getImageCenterArea(const Image& image, double width, double height) {
  const double imageWidth = static_cast<double>(static_cast<uint32_t>(image.getWidth()));
  const double imageHeight = static_cast<double>(static_cast<uint32_t>(image.getHeight()));
  // Either side alone triggers the warning, and the box is still returned. The request is clamped
  // for the message because converting a negative or too large double to unsigned is undefined.
  if (width > imageWidth || height > imageHeight)
    KRV_LOG(LOG_WARNING, kLogSource,
            "getImageCenterArea: The image dimensions (%u, %u) are smaller than the required area (%u, %u)\n",
            static_cast<unsigned>(imageWidth), static_cast<unsigned>(imageHeight),
            static_cast<unsigned>(std::clamp(width, 0.0, 4294967295.0)),
            static_cast<unsigned>(std::clamp(height, 0.0, 4294967295.0)));
  const double cx = imageWidth / 2.0;
  const double cy = imageHeight / 2.0;
  // Each side is limited separately: in a 640 x 480 image a request of 200 x 100 gives x 220 to
  // 420 and y 190 to 290, while 700 x 100 gives x 0 to 640 with the same y.
  const double a = std::min(imageWidth, width) / 2.0;
  const double b = std::min(imageHeight, height) / 2.0;
  return BoundingBox(cx - a, cx + a, cy - b, cy + b);
}

// The comparison is signed, so a threshold of 0 or below turns every pixel to 255 and one above
// 255 turns every pixel to 0.
void binarize(const ImageGREY& input, int32_t threshold, ImageGREY& output) {
  output.allocate(input.getResolution());
  const PixelGREY* in = input.getPixels();
  PixelGREY* out = output.getPixels();
  for (std::size_t i = 0; i < input.getPixelCount(); ++i)
    out[i].value = static_cast<int32_t>(in[i].value) < threshold ? 0 : 255;
}

// Negative zero counts as zero here, since it fails both comparisons.
void signToGrey(const ImageFLOAT& input, ImageGREY& output) {
  output.allocate(input.getResolution());
  const PixelFLOAT* in = input.getPixels();
  PixelGREY* out = output.getPixels();
  for (std::size_t i = 0; i < input.getPixelCount(); ++i)
    out[i].value = in[i].value > 0.0f ? 255 : (in[i].value < 0.0f ? 155 : 0);
}

}  // namespace KRV::ImageHelper
