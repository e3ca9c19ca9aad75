// Reads arbitrary bytes as the init data a host hands to a model tracker:
// zlib-compressed template container records.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "ModelTracker/KRVDOTReinitializer.h"
#include "TestSupport/KRVFuzzQuiet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KRV::Testing::quietFuzzOutput();
  if (size > (1u << 20)) return 0;
  // One re-initialiser (and its matching pool) for the whole run.
  static KRV::DOTReinitializer reinit;
  try {
    reinit.readDOTsFromData(data, size);
  } catch (const std::exception&) {
  }
  reinit.clearLoadedTemplates();
  return 0;
}
