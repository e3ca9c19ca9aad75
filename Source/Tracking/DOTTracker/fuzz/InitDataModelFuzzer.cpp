// Reads arbitrary bytes as the binary record of an init-data model: entries
// created by type name, nested models included.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "DOTTracker/KRVInitDataModel.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  if (size > (1u << 20)) return 0;
  try {
    KRV::InitDataModel model;
    KRV::BinarySerializerInputStream in(data, static_cast<int32_t>(size), false);
    model.readBinary(in);
  } catch (const std::exception&) {
  }
  return 0;
}
