// An init-data file that a tracker reads is outside input. The first byte
// picks the name: even stores the rest as "fuzz.binz" (read as zlib), odd as
// the plain "fuzz.bin", whose bytes reach the current and then the legacy
// layout's reader. The file lies in the in-memory scheme.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CommandFuzzPipeline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  KRV::ModelTrackerPipelineAsync& pipeline = KRV::Testing::fuzzPipeline();
  const std::string name = data[0] % 2 == 0 ? "fuzz.binz" : "fuzz.bin";
  KRV::Testing::fuzzMemory().addString(name, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  KRV::Testing::refused([&] { pipeline.readInitData("mem:" + name, KRV::Testing::fuzzBaseConfig()); });
  pipeline.resetInitData();
  return 0;
}
