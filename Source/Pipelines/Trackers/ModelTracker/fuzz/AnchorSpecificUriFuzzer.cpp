// A multi-model tracker derives every anchor's init-data URI from the
// configured one and the anchor's name, both outside input. The input is the
// URI, a newline and the anchor name (the whole input is the URI without a
// newline).
#include <cstdint>
#include <string>

#include "ModelTracker/KRVAnchorSpecificURI.h"
#include "UriSplitCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string uri = input.substr(0, newline);
  const std::string anchor = newline == std::string::npos ? std::string() : input.substr(newline + 1);
  KRV::Testing::checkInsertedBeforeExtension(uri, "_" + anchor, KRV::anchorSpecificURI(uri, anchor));
  return 0;
}
