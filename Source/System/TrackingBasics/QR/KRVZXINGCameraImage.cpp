/*
 * Reads the referenced image's buffer as plain bytes: the view points straight into it, while the
 * row and matrix getters copy out of it. Rows are taken to follow each other without padding, so
 * in a 640 pixel wide image row 2 starts at byte 1280.
 */
#include "QR/KRVZXINGCameraImage.h"

namespace KRV {

namespace {

const uint8_t* bytesOf(const ImageGREY& image) {
  static_assert(sizeof(PixelGREY) == 1, "grey pixels are one byte each");
  return reinterpret_cast<const uint8_t*>(image.getData());
}

}  // namespace

ZXINGCameraImage::ZXINGCameraImage(const ImageGREY& image) : image_(image) {}

int ZXINGCameraImage::getWidth() const { return static_cast<int>(image_.getWidth()); }
int ZXINGCameraImage::getHeight() const { return static_cast<int>(image_.getHeight()); }

std::vector<uint8_t> ZXINGCameraImage::getRow(int y) const {
  if (y < 0 || static_cast<uint64_t>(y) >= image_.getHeight()) return {};
  const std::size_t width = image_.getWidth();
  const uint8_t* row = bytesOf(image_) + width * static_cast<std::size_t>(y);
  return std::vector<uint8_t>(row, row + width);
}

std::vector<uint8_t> ZXINGCameraImage::getMatrix() const {
  const uint8_t* pixels = bytesOf(image_);
  // Without a buffer there is nothing to copy, and the range below needs a real pointer.
  if (!pixels) return {};
  return std::vector<uint8_t>(pixels, pixels + image_.getWidth() * image_.getHeight());
}

ZXing::ImageView ZXINGCameraImage::view() const {
  return ZXing::ImageView(bytesOf(image_), getWidth(), getHeight(), ZXing::ImageFormat::Lum, getWidth());
}

}  // namespace KRV
