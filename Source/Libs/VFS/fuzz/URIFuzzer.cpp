// URI parsing and resolution: no crash, URI::InvalidURI the only exception,
// and a composed text that parses again composes to the same text. Two
// compositions are known not to re-parse to themselves: IPv6 hosts (written
// without brackets) and paths that start with "//" while there is no host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "VFS/VFSURI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\x01');
  const std::string text = input.substr(0, split);
  try {
    VFS::URI uri(text);
    const std::string composed = uri.toString();
    const bool reparsable = uri.getAuthority().getHost().find(':') == std::string::npos &&
                            !(uri.getAuthority().isEmpty() && uri.getPath().rfind("//", 0) == 0);
    if (reparsable) {
      VFS::URI again(composed);
      if (again.toString() != composed) std::abort();
    }
    uri.getQueryMap();
    if (split != std::string::npos) {
      VFS::URI resolved(input.substr(split + 1), uri);
      (void)resolved.toString();
    }
  } catch (const VFS::URI::InvalidURI&) {
  }
  return 0;
}
