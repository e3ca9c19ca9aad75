#pragma once

// The command and answer records of JSON-plus-binary commands that the host
// sends to pipeline nodes.

#include <cstdint>
#include <string>

#include <json/value.h>

#include "Base/KRVExport.h"

namespace KRV {

/// A command with a binary block. The block is the host's: it is neither
/// copied nor freed, and is valid only during the call.
class KW_EXPORT JsonAndBinaryDataCommandDescription {
 public:
  std::string name;
  Json::Value param;
  const void* data = nullptr;
  uint32_t dataSize = 0;
};

/// A command's answer: JSON and an optional binary block allocated with
/// new[]; whoever receives the answer releases the block with delete[].
class KW_EXPORT JsonAndBinaryData {
 public:
  Json::Value json;
  char* data = nullptr;
  uint32_t dataSize = 0;
};

}  // namespace KRV
