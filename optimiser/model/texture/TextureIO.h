#pragma once
// Reading of image files into pixel records (stb_image), and the small file
// helpers of texture reading and writing.
#include "texture/TextureImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tsnx::TextureIO {

// Decodes the file (8 bits per channel). 1, 3 and 4 channels give R8, RGB8
// and RGBA8; grey with alpha is expanded to RGBA8. With dropOpaqueAlpha an
// RGBA8 image whose every alpha is 255 becomes RGB8. Failures are logged,
// as warnings with failureIsWarning (a caller that goes on without the
// image); on false the record is unusable.
bool readImageFile(const std::string& path, TextureImage::Image& image, bool dropOpaqueAlpha,
                   bool failureIsWarning = false);
// Fills width, height and pixel format from the header only.
// False, record untouched, when the header cannot be read; a non-positive
// size or channel count sets the size to all bits, the format to RGBA8 and
// gives false.
bool readImageHeader(const std::string& path, TextureImage::Image& image);

// Decodes encoded bytes (8 bits per channel) into a new pixel record the
// caller frees with TextureImage::freePixels: 1, 3 and 4 channels give R8,
// RGB8 and RGBA8, grey with alpha becomes RGBA8. Quiet; false, record
// untouched, when the bytes cannot be decoded.
bool decodeImageBytes(const std::vector<std::uint8_t>& bytes, TextureImage::Image& image);

// The channels of the image's source (its file or encoded bytes) that the
// image's pixels hold exactly, found by decoding the source and comparing:
// the mask of the pixel format when the pixels are the source's (an RGB8
// image may be the colour of an RGBA source), the bit of the one channel an
// R8 image equals, 0 when the image has no pixels, no readable source or
// pixels the source does not hold.
std::int32_t sourceChannelsOf(const TextureImage& image);

// Appends the whole file to bytes and sets size to its length. False, both
// unchanged, when the file cannot be opened or read in full.
bool appendFileContents(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t& size);
// The extension of the last path element without its dot, case as written;
// empty when it has none.
std::string pathExtension(const std::string& path);

} // namespace tsnx::TextureIO
