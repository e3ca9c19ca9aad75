/*
 * Moves images between URIs and memory through the virtual file system: load() fetches the whole
 * resource before decoding it, and save() encodes the whole image before storing it in one call.
 * File system failures end as a log line and a false result.
 */
#include "KRVImageIO.h"

#include "KRVException.h"
#include "KRVImage.h"
#include "KRVImageCodec.h"
#include "KRVLog.h"
#include "KRVVFSSetup.h"
#include "VFSContext.h"
#include "VFSResource.h"
#include "VFSURI.h"

namespace KRV::ImageIO {
namespace {

constexpr const char* kSource = "Source/System/FileIO/KRVImageIO";

// The text after the last '.', empty when there is none.
std::string extensionOf(const std::string& uri) {
  const std::size_t dot = uri.rfind('.');
  return dot == std::string::npos ? std::string() : uri.substr(dot + 1);
}

}  // namespace

bool load(const std::string& uri, Image& image) {
  // Starts as false so that a resource that never reports success counts as a failure.
  bool ok = false;
  std::string content;
  try {
    auto resource = getVFSContext()->getResource(VFS::URI(uri));
    content = resource->getData(&ok);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    KRV_LOG(LOG_ERROR, kSource, "ImageIO::load: Could not load file from %s \n", uri.c_str());
    return false;
  }
  // Only InternalError becomes false here; an exception of another type passes on to the caller.
  try {
    decodeImage(content.data(), static_cast<unsigned int>(content.size()), image);
  } catch (const InternalError&) {
    KRV_LOG(LOG_ERROR, kSource, "ImageIO::load: Could not deserialize file from %s\n", uri.c_str());
    return false;
  }
  return true;
}

bool save(const std::string& uri, const Image& image) {
  // Encoding comes before the try block, so an exception from it reaches the caller, with the
  // target resource still untouched.
  const std::vector<unsigned char> bytes = encodeImage(image, extensionOf(uri), 0.8f);
  bool written = false;
  try {
    auto resource = getVFSContext()->getResource(VFS::URI(uri));
    written = resource->setData(std::string(bytes.begin(), bytes.end()));
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) KRV_LOG(LOG_ERROR, kSource, "ImageIO::save: Could not write image data to %s\n", uri.c_str());
  return written;
}

}  // namespace KRV::ImageIO
