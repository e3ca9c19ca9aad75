#pragma once

// Copying one image into another, converting the pixels when the two images
// are of different pixel types. The destination takes the source's time
// stamp; an empty source leaves the destination's pixels as they are (an
// RGB source into a grey destination empties it). Handled here: RGB, RGBA,
// GREY and FLOAT images as sources and destinations. Any other class is
// reported at ERROR and leaves the destination untouched.

#include "DataBases/KRVImage.h"

namespace KRV::ImageFunctions {

/// Picks the overload for the destination's class.
KW_EXPORT void copyImage(const Image& source, Image& destination);
KW_EXPORT void copyImage(const Image& source, ImageRGB& destination);
KW_EXPORT void copyImage(const Image& source, ImageRGBA& destination);
KW_EXPORT void copyImage(const Image& source, ImageGREY& destination);
KW_EXPORT void copyImage(const Image& source, ImageFLOAT& destination);

}  // namespace KRV::ImageFunctions
