// The hash of a serialised model a host hands in: any description and block
// give a "model:injected:" text or false, never a read outside the block.
#include <cstdint>
#include <cstring>

#include "CInterface/fuzz/SerializedModelInput.h"
#include "kwSDK.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::silenceLog();
  KRV::Testing::SerializedModelInput input;
  if (!input.split(data, size) || input.blockSize > UINT32_MAX) return 0;
  char hash[64];
  if (kwSDKUtil_getModelHashFromSerializedModel(input.json.c_str(), input.block.get(),
                                                static_cast<uint32_t>(input.blockSize), hash, sizeof hash)) {
    if (std::strncmp(hash, "model:injected:", 15) != 0 || std::strlen(hash) != 43) __builtin_trap();
  }
  return 0;
}
