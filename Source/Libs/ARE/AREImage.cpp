/*
 * Builds RGBA8 images and splits packed pixels into channels. Both sizing constructors run the
 * pixel count check before the vector allocates, so an oversized image throws first.
 */
#include "ARE/AREImage.h"

#include <algorithm>
#include <string>

#include "ARE/AREException.h"

namespace ARE {

RGBA8 RGBA8::fromPixel(uint32_t pixel) {
  // Red is the lowest byte: 0xFF000080 gives r = 128, g = 0, b = 0, a = 255.
  return RGBA8{static_cast<uint8_t>(pixel & 0xFF), static_cast<uint8_t>((pixel >> 8) & 0xFF),
               static_cast<uint8_t>((pixel >> 16) & 0xFF), static_cast<uint8_t>(pixel >> 24)};
}

std::ostream& operator<<(std::ostream& out, const RGBA8& pixel) {
  return out << "{ " << unsigned{pixel.r} << ", " << unsigned{pixel.g} << ", " << unsigned{pixel.b} << ", "
             << unsigned{pixel.a} << " }";
}

size_t Image::checkedPixelCount(uint32_t width, uint32_t height) {
  // Widened before multiplying: in 32 bits 65536 x 65536 would wrap to 0 and pass the check.
  const uint64_t count = uint64_t{width} * height;
  if (count > maxPixelCount) {
    throw LoadImageException("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels is too large");
  }
  return static_cast<size_t>(count);
}

Image::Image(uint32_t width, uint32_t height, uint32_t fill)
    : width_(width), height_(height), pixels_(checkedPixelCount(width, height), fill) {}

Image::Image(uint32_t width, uint32_t height, const uint32_t* pixels)
    : width_(width), height_(height), pixels_(checkedPixelCount(width, height)) {
  // A null source is accepted as long as the image has no pixels.
  if (!pixels_.empty()) std::copy(pixels, pixels + pixels_.size(), pixels_.begin());
}

}  // namespace ARE
