// Models that hosts send as geometry: the command's JSON, a zero byte, then
// the binary block. Adding them either succeeds or throws the SDK's
// exceptions; nothing is read outside the block, and the added models can be
// written back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <json/reader.h>

#include "Base/KRVException.h"
#include "TrackingFramework/Base/KRVModelMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* separator = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  if (!separator) return 0;
  Json::Value param;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const char* text = reinterpret_cast<const char*>(data);
  if (!reader->parse(text, reinterpret_cast<const char*>(separator), &param, &errors)) return 0;
  // The block is copied so that reads past it land outside an allocation.
  const size_t blockSize = size - static_cast<size_t>(separator - data) - 1;
  std::unique_ptr<uint8_t[]> block(new uint8_t[blockSize]);
  if (blockSize > 0) std::memcpy(block.get(), separator + 1, blockSize);
  KRV::ModelMap models;
  KRV::InitIssueList issues;
  try {
    models.addModelData(param, blockSize > 0 ? block.get() : nullptr, blockSize, issues);
  } catch (const KRV::Exception&) {
  }
  KRV::JsonAndBinaryData answer = models.getAllModelData();
  delete[] answer.data;
  return 0;
}
