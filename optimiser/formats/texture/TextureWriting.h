#pragma once
// Writing of texture files by extension (JPEG, PNG or palette PNG, BMP, TGA;
// PNG with a warning for anything else), and the export of a texture image
// that copies its unchanged source file or bytes instead of encoding again.
#include "texture/TextureImage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tsnx::TextureIO {

// What was written. Callers set storedSize 0 and a default source first.
struct WrittenImageInfo {
    std::uint64_t storedSize = 0;
    TextureImage::ImageSource source;
};

// Writes the image as the file's extension says (case-sensitive). False, with
// "Error occured when trying to write image file "<path>"", when encoding or
// writing fails; false without a message for an image without pixels.
bool writeImageFile(const std::string& path, const TextureImage::Image& image, int kind, WrittenImageInfo* info,
                    bool singleThread);
// writeImageFile on directory / fileName.
bool writeImageFileIn(const std::string& directory, const std::string& fileName, const TextureImage::Image& image,
                      int kind, WrittenImageInfo* info, bool singleThread);
// Writes the texture image to directory / fileName. With allowCopy, a source
// file or source bytes whose format word equals the target's extension and
// whose channels still cover the image's are copied unchanged; otherwise the
// pixels are encoded. A target that is the source file itself is left as it
// is. Errors of the file system while copying propagate as exceptions.
bool exportTextureImage(const std::string& directory, const std::string& fileName,
                        const std::shared_ptr<TextureImage>& image, int kind, WrittenImageInfo* info, bool singleThread,
                        bool allowCopy);

} // namespace tsnx::TextureIO
