#pragma once

// Loading images from any URI of the virtual file system (the format is
// recognised by content) and saving them to a URI (the format is chosen by
// the URI's extension). The image classes' loadFile and saveFile go through it.

#include <string>

#include "Base/KRVExport.h"

namespace KRV {

class Image;

namespace ImageIO {

/// Reads the resource and decodes it into `image`; false (with an ERROR log)
/// when the resource cannot be read or holds no decodable image. The image
/// is unchanged on failure.
KW_EXPORT bool load(const std::string& uri, Image& image);

/// Encodes `image` by the URI's extension (JPEG quality 80) and writes it;
/// false (with an ERROR log) when the write fails. Encoding errors throw
/// InternalError. Creates no folders.
KW_EXPORT bool save(const std::string& uri, const Image& image);

}  // namespace ImageIO
}  // namespace KRV
