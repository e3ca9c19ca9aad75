// Base64 decoding into a buffer of any capacity: never writes past it, a
// success reports a length within it, and the decoded bytes survive an
// encode/decode round trip. The first byte chooses the capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "VFS/VFSPathUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t capacity = data[0];
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;
  std::unique_ptr<char[]> output(new char[capacity == 0 ? 1 : capacity]);
  std::size_t written = capacity;
  const int32_t result = VFS::decodeBase64(text, length, capacity == 0 ? nullptr : output.get(), written);
  if (result == 0) {
    if (written > capacity) std::abort();
    const std::string decoded(output.get(), written);
    bool ok = false;
    if (VFS::decodeBase64String(VFS::encodeBase64(decoded), &ok) != decoded || !ok) std::abort();
  } else if (result != -1 && result != -2) {
    std::abort();
  }
  return 0;
}
