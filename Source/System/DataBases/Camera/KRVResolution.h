#pragma once

// The size of an image in pixels. Images allocate their pixels by it,
// intrinsics describe the image size they belong to with it.

#include <cstdint>
#include <iosfwd>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT Resolution {
 public:
  Resolution(uint64_t width, uint64_t height) : width(width), height(height) {}

  uint64_t getWidth() const { return width; }
  uint64_t getHeight() const { return height; }
  /// width · height, wrapping on overflow.
  uint64_t getArea() const { return width * height; }
  /// width / height as doubles; infinite (or NaN) for a zero height.
  double getAspectRatio() const { return static_cast<double>(width) / static_cast<double>(height); }
  bool isEmpty() const { return width == 0 || height == 0; }

  bool operator==(const Resolution& other) const { return width == other.width && height == other.height; }
  bool operator!=(const Resolution& other) const { return !(*this == other); }

 private:
  uint64_t width;
  uint64_t height;
};

/// "640 x 480".
KW_EXPORT std::ostream& operator<<(std::ostream& out, const Resolution& resolution);

}  // namespace KRV
