// The index-page link scanner on arbitrary pages: no crash, and every link is
// a piece of one line that does not start with '.' and contains a '.'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "VFS/VFSHTTPScheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  for (const std::string& link : VFS::findIndexPageLinks(page)) {
    if (link.size() < 2 || link[0] == '.' || link.find('.', 1) == std::string::npos) std::abort();
    if (link.find_first_of("\r\n") != std::string::npos) std::abort();
    if (page.find(link) == std::string::npos) std::abort();
  }
  return 0;
}
