// The exported utility functions that read and write data by URI, register
// host schemes and name files in the cache folder.
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "Base/KRVLog.h"
#include "FileIO/KRVFileSystemUtils.h"
#include "Handles/kwSDKMacros.h"
#include "VFS/VFSContext.h"
#include "VFS/VFSRelativeURLScheme.h"
#include "VFS/VFSResource.h"
#include "VFS/VFSURI.h"
#include "VFSSetup/KRVVFSSetup.h"
#include "kwSDK.h"

namespace {

using KRV::kwSDK::guarded;
using KRV::kwSDK::kCInterfaceSource;

// Null is tested before the first character is read, so a null pointer and a zero-length text both
// count as empty.
bool isEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// Names of unnamed temporary files. The generator is the SDK's own, seeded
// once per process from the system's entropy: an unseeded C generator would
// give every process the same names in the shared cache folder and change
// the host's rand() sequence.
std::string randomFileName() {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  // Drawing a number advances the shared engine, so calls from several threads must take turns.
  // The lock covers the draw in the return statement, because it is released only after the result
  // is built.
  std::lock_guard<std::mutex> lock(mutex);
  return std::to_string(engine());
}

bool isHttp(const std::string& uri) {
  auto starts = [&](const char* prefix) {
    return uri.size() >= std::strlen(prefix) && strncasecmp(uri.c_str(), prefix, std::strlen(prefix)) == 0;
  };
  return starts("http:") || starts("https:");
}

}  // namespace

extern "C" {

// Returns a new buffer that the host owns and releases with kwReleaseBinaryBuffer. On failure the
// result is null and *size keeps its old value, so test the pointer first.
char* kwSDKUtil_get(const char* uri, uint64_t* size) {
  return guarded(static_cast<char*>(nullptr), [&]() -> char* {
    if (isEmpty(uri)) {
      KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource,
              "kwSDKUtil_get cannot be called with uri \"nullptr\" or empty string\n");
      return nullptr;
    }
    auto context = KRV::getVFSContext();
    auto resource = context->getResource(VFS::URI(uri));
    bool ok = false;
    // The data is held by reference, so `resource` has to stay alive until the copy below is done.
    const std::string& data = resource->getData(&ok);
    if (!ok) return nullptr;
    // The extra byte holds a terminator that *size leaves out: the content "abc" takes 4 bytes and
    // reports 3. Empty content gives a non-null buffer with size 0.
    auto buffer = std::make_unique<char[]>(data.size() + 1);
    std::memcpy(buffer.get(), data.data(), data.size());
    buffer[data.size()] = '\0';
    if (size != nullptr) *size = data.size();
    return buffer.release();
  });
}

bool kwSDKUtil_set(const char* uri, const char* data, uint64_t size) {
  return guarded(false, [&] {
    if (isEmpty(uri)) {
      KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource,
              "kwSDKUtil_set cannot be called with uri \"nullptr\" or empty string\n");
      return false;
    }
    if (data == nullptr) {
      KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource, "kwSDKUtil_set cannot be called with data \"nullptr\"\n");
      return false;
    }
    // Copies exactly `size` bytes, so zero bytes inside binary data are kept and no terminator is
    // expected.
    const std::string content(data, static_cast<std::size_t>(size));
    const std::string text(uri);
    if (!isHttp(text)) {
      // A failure here is only logged and the write is still tried; setData alone decides the
      // result. HTTP addresses skip this step because they have no local parent folder.
      try {
        KRV::FileSystemUtils::createParentDirectories(text);
      } catch (const std::exception& e) {
        KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource, "KWSDKUtils: Problem creating directory: %s\n", e.what());
      }
    }
    auto context = KRV::getVFSContext();
    return context->getResource(VFS::URI(text))->setData(content);
  });
}

bool kwSDKUtil_fileExists(const char* uri) {
  return guarded(false, [&] {
    if (isEmpty(uri)) {
      KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource,
              "kwSDKUtil_fileExists cannot be called with uri \"nullptr\" or empty string\n");
      return false;
    }
    bool folder = false;
    // A path that exists but is a folder yields false.
    const bool found = KRV::FileSystemUtils::exists(KRV::FileSystemUtils::getPhysicalPath(uri), &folder);
    return found && !folder;
  });
}

bool kwSDKUtil_registerScheme(const char* name, const char* uri) {
  return guarded(false, [&] {
    if (isEmpty(name)) {
      KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource,
              "kwSDKUtil_registerScheme cannot be called with name \"nullptr\" or empty string\n");
      return false;
    }
    if (isEmpty(uri)) {
      KRV_LOG(KRV::LOG_ERROR, kCInterfaceSource,
              "kwSDKUtil_registerScheme cannot be called with uri \"nullptr\" or empty string\n");
      return false;
    }
    auto context = KRV::getVFSContext();
    // The result is true whenever no exception is thrown; a value returned by registerScheme would
    // not be looked at.
    context->registerScheme(name, std::make_shared<VFS::RelativeURLScheme>(context, uri),
                            VFS::SchemeInfo{VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
    return true;
  });
}

// Only composes a path and copies it out. A null name draws a new random one on each call, so
// repeating the call with a larger buffer gives a different path; pass a name to get the same one
// again.
bool kwSDKUtil_getTempFilename(const char* name, char* buffer, uint32_t size) {
  return guarded(false, [&] {
    const std::string file = name != nullptr ? std::string(name) : randomFileName();
    const std::string path = KRV::FileSystemUtils::getPhysicalPath("cache-dir:/" + file);
    return KRV::kwSDK::copyStringToBuffer(path, buffer, size);
  });
}

// Uses its own handlers in place of guarded(), which puts the function's name in front of the
// exception text. A null uri is looked up as an empty one instead of being refused.
bool kwSDKUtil_retrievePhysicalPath(const char* uri, char* buffer, uint32_t size) {
  try {
    auto context = KRV::getVFSContext();
    auto resource = context->getResource(VFS::URI(uri != nullptr ? uri : ""));
    return KRV::kwSDK::copyStringToBuffer(resource->getResolvedURI().getPath(), buffer, size);
  } catch (const std::exception& e) {
    KRV::kwSDK::logNoThrow(KRV::LOG_ERROR, kCInterfaceSource,
                           ("kwSDKUtil_retrievePhysicalPath: " + std::string(e.what()) + "\n").c_str());
    return false;
  } catch (...) {
    return false;
  }
}

}  // extern "C"
