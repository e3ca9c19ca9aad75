// Reads arbitrary bytes as the binary record of a DOT template container
// (current and old layouts, which cover the template records).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "DOTTracker/KRVDOTTemplateContainer.h"
#include "FileIO/KRVBinarySerializer.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  if (size > (1u << 20)) return 0;
  try {
    KRV::DOTTemplateContainer container;
    KRV::BinarySerializerInputStream in(data, static_cast<int32_t>(size), false);
    container.readBinary(in);
  } catch (const std::exception&) {
  }
  return 0;
}
