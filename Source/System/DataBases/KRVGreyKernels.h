#pragma once

// The byte kernels of the grey conversions every tracker runs on each camera
// frame: colour to grey by (c0 + 2·c1 + c2) >> 2 over the first three
// channels of each pixel (symmetric, so RGB and BGR orders give the same
// bytes; a fourth channel is ignored), and grey to opaque four-channel pixels
// (g, g, g, 255). Blocks of pixels are converted with SSE2, SSSE3 or AVX2
// (chosen at run time); every result equals the per-pixel rule.

#include <cstddef>
#include <cstdint>

#include "Base/KRVExport.h"

namespace KRV::GreyKernels {

/// grey[i] = (p[0] + 2·p[1] + p[2]) >> 2 of pixel i of n three-byte pixels.
KW_EXPORT void greyFrom3(const uint8_t* pixels, uint8_t* grey, std::size_t n);
/// The same over n four-byte pixels; the fourth byte is ignored.
KW_EXPORT void greyFrom4(const uint8_t* pixels, uint8_t* grey, std::size_t n);
/// Each of n grey bytes g to the four-byte pixel (g, g, g, 255).
KW_EXPORT void greyToOpaque4(const uint8_t* grey, uint8_t* pixels, std::size_t n);

/// The kernels take their AVX2 paths only while this is true (the default)
/// and the processor has AVX2; the tests switch it off to check the others.
KW_EXPORT void allowAvx2(bool allowed);

}  // namespace KRV::GreyKernels
