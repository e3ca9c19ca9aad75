#pragma once

// The pixel types of the SDK's images and the layouts of raw pixel buffers
// that images can be filled from (ImageT::set / setFlip).

#include <cstdint>

#include "Base/KRVExport.h"

namespace KRV {

// Exported: an image class over a hidden pixel type would be hidden too, and
// plug-ins could not make images.
struct KW_EXPORT PixelRGB {
  uint8_t r = 0, g = 0, b = 0;
};
struct KW_EXPORT PixelBGR {
  uint8_t b = 0, g = 0, r = 0;
};
struct KW_EXPORT PixelRGBA {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};
struct KW_EXPORT PixelBGRA {
  uint8_t b = 0, g = 0, r = 0, a = 255;
};
struct KW_EXPORT PixelGREY {
  uint8_t value = 0;
};
struct KW_EXPORT PixelGREY16 {
  uint16_t value = 0;
};
struct KW_EXPORT PixelUSHORT {
  uint16_t value = 0;
};
struct KW_EXPORT PixelGREY32 {
  uint32_t value = 0;
};
struct KW_EXPORT PixelFLOAT {
  float value = 0.0f;
};
struct KW_EXPORT PixelDOUBLE {
  double value = 0.0;
};
struct KW_EXPORT PixelCOMPLEX {
  float real = 0.0f, imaginary = 0.0f;
};
struct KW_EXPORT Pixel3Df {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};
struct KW_EXPORT Pixel3Dd {
  double x = 0.0, y = 0.0, z = 0.0;
};

static_assert(sizeof(PixelRGB) == 3 && sizeof(PixelBGR) == 3 && sizeof(PixelRGBA) == 4 && sizeof(PixelBGRA) == 4);
static_assert(sizeof(PixelGREY16) == 2 && sizeof(PixelGREY32) == 4 && sizeof(PixelCOMPLEX) == 8);
static_assert(sizeof(Pixel3Df) == 16 && sizeof(Pixel3Dd) == 24);

/// Layout of a raw, tightly packed pixel buffer; byte 0 of a pixel first.
enum PixelTypeDescriptor {
  PTD_RGB = 0,     // red, green, blue
  PTD_BGR = 1,     // blue, green, red
  PTD_GREY = 2,    // one grey byte
  PTD_GREY16 = 3,  // unsigned 16-bit grey, little-endian
  PTD_GREY32 = 4,  // unsigned 32-bit grey, little-endian
  PTD_RGBA = 6,    // red, green, blue, alpha
  PTD_BGRA = 7,    // blue, green, red, alpha
  PTD_ARGB = 8,    // alpha, red, green, blue
  PTD_GREY8 = 11,  // one grey byte, read like PTD_GREY
};

}  // namespace KRV
