#include "DataBases/KRVImageIO.h"

#include <cstdint>

#include "Base/KRVException.h"
#include "DataBases/KRVImage.h"
#include "DataBases/KRVImageCodec.h"
#include "Base/KRVLog.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSPathUtils.h"
#include "VFS/VFSResource.h"
#include "VFS/VFSURI.h"

namespace KRV::ImageIO {
namespace {

constexpr const char* kSource = "Source/System/FileIO/KRVImageIO";

}  // namespace

bool load(const std::string& uri, Image& image) {
  // A URI that cannot be parsed or names an unregistered scheme is the
  // caller's fault and reaches it as the VFS exception; only a failed read is
  // reported as false.
  bool ok = false;
  const std::string content = getVFSContext()->getResource(VFS::URI(uri))->getData(&ok);
  if (!ok) {
    KRV_LOG(LOG_ERROR, kSource, "ImageIO::load: Could not load file from %s \n", uri.c_str());
    return false;
  }
  try {
    // The decoder takes a 32-bit size; larger content must not be cut to a
    // smaller prefix.
    if (content.size() > static_cast<std::size_t>(INT32_MAX)) throw InternalError("Could not deserialize image data");
    decodeImage(content.data(), static_cast<unsigned int>(content.size()), image);
  } catch (const InternalError&) {
    KRV_LOG(LOG_ERROR, kSource, "ImageIO::load: Could not deserialize file from %s\n", uri.c_str());
    return false;
  }
  return true;
}

bool save(const std::string& uri, const Image& image) {
  const std::vector<unsigned char> bytes = encodeImage(image, VFS::getExtension(uri), 0.8f);
  // Exceptions of the VFS (unregistered scheme, a folder as target) pass on.
  const bool written = getVFSContext()->getResource(VFS::URI(uri))->setData(std::string(bytes.begin(), bytes.end()));
  if (!written) KRV_LOG(LOG_ERROR, kSource, "ImageIO::save: Could not write image data to %s\n", uri.c_str());
  return written;
}

}  // namespace KRV::ImageIO
