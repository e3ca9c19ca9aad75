// Serialised models handed in by hosts: a JSON description, a zero byte, then
// the binary block. Reading and hashing either succeed or throw the SDK's
// exceptions; they never read outside the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <json/reader.h>

#include "ARE/KRVSerializedModel.h"
#include "Base/KRVException.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* separator = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (!separator) return 0;
  const std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(separator - data));
  Json::Value description;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &description, &errors)) return 0;
  // The block is copied so that reads past it land outside an allocation.
  const size_t blockSize = size - static_cast<size_t>(separator - data) - 1;
  std::unique_ptr<uint8_t[]> block(new uint8_t[blockSize]);
  if (blockSize > 0) std::memcpy(block.get(), separator + 1, blockSize);
  try {
    KRV::InjectedModel model = KRV::deserializeModel(block.get(), blockSize, description);
    if (model.name.rfind("model:injected:", 0) != 0) __builtin_trap();
  } catch (const KRV::Exception&) {
  }
  try {
    KRV::getModelHashFromSerializedModel(block.get(), blockSize, description);
  } catch (const KRV::Exception&) {
  }
  return 0;
}
