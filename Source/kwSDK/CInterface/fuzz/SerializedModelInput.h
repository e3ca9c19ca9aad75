#pragma once

// The input of the serialised-model fuzz targets of the C interface: a JSON
// description, a zero byte, then the binary block. The block is copied into
// an allocation of its own, so that a read past it is caught.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Base/KRVLog.h"

namespace KRV::Testing {

struct SerializedModelInput {
  std::string json;
  std::unique_ptr<char[]> block;
  size_t blockSize = 0;

  /// False when the input has no zero byte.
  bool split(const uint8_t* data, size_t size) {
    const auto* separator = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    if (separator == nullptr) return false;
    json.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(separator - data));
    blockSize = size - static_cast<size_t>(separator - data) - 1;
    block.reset(new char[blockSize + 1]);
    if (blockSize > 0) std::memcpy(block.get(), separator + 1, blockSize);
    return true;
  }
};

/// Failures are logged by the functions under test: keep them quiet.
inline void silenceLog() {
  static const bool silenced = [] {
    Log::the().setListener([](const char*, int) {});
    return true;
  }();
  (void)silenced;
}

}  // namespace KRV::Testing
