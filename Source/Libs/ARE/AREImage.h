#pragma once

// The engine's RGBA8 image: width x height 32-bit pixels, row after row, red in
// the least significant byte and alpha in the most significant one (in memory:
// red, green, blue, alpha).

#include <cstdint>
#include <ostream>
#include <vector>

#include "Base/KRVExport.h"

namespace ARE {

/// One pixel seen as its four 8-bit channels.
struct KW_EXPORT RGBA8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;

  static RGBA8 fromPixel(uint32_t pixel);
  bool operator==(const RGBA8&) const = default;
};

/// "{ r, g, b, a }" for diagnostics.
KW_EXPORT std::ostream& operator<<(std::ostream& out, const RGBA8& pixel);

class KW_EXPORT Image {
 public:
  /// Images hold fewer than 2^31 pixels; larger sizes throw LoadImageException.
  static constexpr uint64_t maxPixelCount = (uint64_t{1} << 31) - 1;

  Image() = default;
  Image(uint32_t width, uint32_t height, uint32_t fill);
  Image(uint32_t width, uint32_t height, const uint32_t* pixels);

  uint32_t getWidth() const { return width_; }
  uint32_t getHeight() const { return height_; }
  /// The pixel in column x of row y.
  uint32_t at(uint32_t x, uint32_t y) const { return pixels_[size_t{y} * width_ + x]; }
  uint32_t& at(uint32_t x, uint32_t y) { return pixels_[size_t{y} * width_ + x]; }
  /// The first pixel, or null without pixels.
  const uint32_t* data() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  uint32_t* data() { return pixels_.empty() ? nullptr : pixels_.data(); }

 private:
  static size_t checkedPixelCount(uint32_t width, uint32_t height);

  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<uint32_t> pixels_;
};

}  // namespace ARE
