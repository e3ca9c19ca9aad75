#pragma once

// Texture images: read through the engine IO system and decoded into RGBA8.

#include <cstdint>
#include <string>

#include "ARE/AREImage.h"
#include "ARE/AREIOSystem.h"
#include "Base/KRVExport.h"

namespace ARE {

/// Textures are refused above this many pixels per side, before decoding.
constexpr uint32_t maxTextureSide = 8192;

/// Loads a bmp, jpg, jpeg, png, tif or tiff image (case-sensitive extension,
/// no dot) as RGBA with alpha 255. Throws LoadImageException for an
/// unsupported extension, a name that does not open, data that do not decode
/// or an image above maxTextureSide pixels per side; Exception for a null IO
/// system. Exceptions of the IO system pass through.
KW_EXPORT Image loadImage(const std::string& path, const std::string& extension, IOSystem* io);

}  // namespace ARE
