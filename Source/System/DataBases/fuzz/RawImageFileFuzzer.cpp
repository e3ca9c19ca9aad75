// Feeds arbitrary bytes to the raw image-file readers (16-bit raw, ".dpt",
// ".tof"): headers with any sizes must be refused or read within the file.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "DataBases/KRVImage.h"
#include "Base/KRVLog.h"
#include "TestSupport/KRVFuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const KRV::Testing::FuzzScratch scratch("kw_fuzz_raw_");
  static const std::string base = scratch.file("raw");
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    std::cout.setstate(std::ios::failbit);
    return true;
  }();
  (void)quiet;
  for (const char* extension : {".bin", ".dpt", ".tof"}) {
    const std::string path = base + extension;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  KRV::ImageUSHORT raw;
  raw.loadFile(base + ".bin");
  KRV::ImageGREY16 dpt;
  dpt.loadFile(base + ".dpt");
  KRV::Image3Df tof;
  tof.loadFile(base + ".tof");
  return 0;
}
