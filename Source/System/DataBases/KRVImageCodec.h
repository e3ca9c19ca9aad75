#pragma once

// Turning the bytes of image files (PNG, JPEG and every format OpenCV's
// codecs know) into image pixels and back. Decoding recognises the format by
// content; encoding picks it by the extension. All decoding goes through 8-bit
// grey (ImageGREY targets) or 8-bit blue-green-red pictures, all encoding
// through an 8-bit blue-green-red picture.

#include <string>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class Image;
class ImageBGR;

/// Decodes `size` bytes into `target`, resizing it; throws InternalError.
KW_EXPORT void decodeImage(const char* data, unsigned int size, Image& target);
/// Encodes into the format of `format` ("png" or ".png"); throws InternalError.
KW_EXPORT std::vector<unsigned char> encodeImage(const Image& source, const std::string& format, float quality);
KW_EXPORT std::vector<unsigned char> encodeImage(const ImageBGR& source, const std::string& format, float quality);

/// Whether the XML form of images follows "href" values and writes file names
/// that name remote resources (http, https, ftp). Off by default: a document
/// read from outside must not make the SDK fetch from or upload to servers.
KW_EXPORT void setRemoteImageReferencesAllowed(bool allowed);
KW_EXPORT bool areRemoteImageReferencesAllowed();
/// True when the name begins with a remote scheme (http:, https:, ftp:; any case).
KW_EXPORT bool isRemoteImageReference(const std::string& name);

}  // namespace KRV
