#pragma once

// Small plain box records shared by the camera helpers and the primitives.

#include <cstdint>

namespace KRV {

/// An image rectangle of 32-bit integers.
struct IntRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

/// A 3-D box of floats: minimum x, y, z, then maximum x, y, z.
struct FloatBox {
  float minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
};

}  // namespace KRV
