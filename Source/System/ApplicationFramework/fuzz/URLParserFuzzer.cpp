// Camera URLs come from configurations and hosts: any text must parse or fail
// cleanly, and the text form of a parsed URL must parse to the same result.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ApplicationFramework/KRVURLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The parser reports failures on standard output; keep the fuzzer's output readable.
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  std::string text(reinterpret_cast<const char*>(data), size);
  KRV::URLParser parser;
  if (!parser.parse(text)) return 0;
  KRV::URLParser again;
  if (!again.parse(parser.toString()) || again.getType() != parser.getType() ||
      again.getParameters() != parser.getParameters())
    std::abort();
  return 0;
}
