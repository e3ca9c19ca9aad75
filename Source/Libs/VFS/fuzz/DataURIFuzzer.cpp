// "data:" URIs through the data scheme: no crash, and a successful read is
// the base64 decoding of the text after the first ";base64,".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "VFS/VFSFileScheme.h"
#include "VFS/VFSPathUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = "data:" + std::string(reinterpret_cast<const char*>(data), size);
  try {
    const VFS::URI uri(text);
    VFS::DataScheme scheme;
    bool ok = false;
    const std::string content = scheme.getData(uri, &ok);
    if (ok) {
      const std::string& path = uri.getPath();
      bool expectedOk = false;
      const std::string expected = VFS::decodeBase64String(path.substr(path.find(";base64,") + 8), &expectedOk);
      if (!expectedOk || expected != content) std::abort();
    } else if (!content.empty()) {
      std::abort();
    }
  } catch (const VFS::URI::InvalidURI&) {
  }
  return 0;
}
