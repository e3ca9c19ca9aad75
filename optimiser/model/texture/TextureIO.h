#pragma once
// Reading of image files into pixel records (stb_image).
#include "texture/TextureImage.h"

#include <string>

namespace tsnx::TextureIO {

// Decodes the file (8 bits per channel). 1, 3 and 4 channels give R8, RGB8
// and RGBA8; grey with alpha is expanded to RGBA8. With dropOpaqueAlpha an
// RGBA8 image whose every alpha is 255 becomes RGB8. Failures are logged; on
// false the record is unusable.
bool readImageFile(const std::string& path, TextureImage::Image& image, bool dropOpaqueAlpha);
// Fills width, height and pixel format from the header only.
bool readImageHeader(const std::string& path, TextureImage::Image& image);

} // namespace tsnx::TextureIO
