#pragma once

// Copying one image into another, converting the pixels when the two images
// are of different pixel types: colour layouts into each other, colour into
// grey, grey into colour, and between 8-, 16- and 32-bit integer grey and
// single- and double-precision floating grey (0..1).
//
// Every supported pair: the destination takes the source's time stamp; an
// empty source then leaves the destination's resolution and pixels as they
// are (an RGB source into a GREY destination empties it instead); otherwise
// the destination is sized to the source and every pixel converted.
// Handled classes, in the order they are tried: RGB, BGR, RGBA, BGRA, GREY,
// GREY16, GREY32, FLOAT, DOUBLE (derived classes count as their base). Any
// other class is reported at ERROR and leaves the destination untouched.
// Floating values outside 0..1 are clamped into an integer destination's
// range, NaN gives 0.

#include "DataBases/KRVImage.h"

namespace KRV::ImageFunctions {

/// Picks the overload for the destination's class.
KW_EXPORT void copyImage(const Image& source, Image& destination);
KW_EXPORT void copyImage(const Image& source, ImageRGB& destination);
KW_EXPORT void copyImage(const Image& source, ImageBGR& destination);
KW_EXPORT void copyImage(const Image& source, ImageRGBA& destination);
KW_EXPORT void copyImage(const Image& source, ImageBGRA& destination);
KW_EXPORT void copyImage(const Image& source, ImageGREY& destination);
KW_EXPORT void copyImage(const Image& source, ImageGREY16& destination);
KW_EXPORT void copyImage(const Image& source, ImageGREY32& destination);
KW_EXPORT void copyImage(const Image& source, ImageFLOAT& destination);
KW_EXPORT void copyImage(const Image& source, ImageDOUBLE& destination);

}  // namespace KRV::ImageFunctions
