// Splitting must give parts without separators that, joined, are the text
// with its separators removed. The first byte chooses the separator set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Base/KRVStringUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t separatorCount = data[0] % 4;
  if (size < 1 + separatorCount) return 0;
  const std::string separators(reinterpret_cast<const char*>(data + 1), separatorCount);
  const std::string text(reinterpret_cast<const char*>(data + 1 + separatorCount), size - 1 - separatorCount);

  std::string joined;
  for (const std::string& part : KRV::splitString(text, separators)) {
    if (part.empty() || part.find_first_of(separators) != std::string::npos) std::abort();
    joined += part;
  }
  std::string expected;
  for (char c : text)
    if (separators.find(c) == std::string::npos) expected += c;
  if (joined != expected) std::abort();
  return 0;
}
