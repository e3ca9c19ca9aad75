// Feeds arbitrary bytes to the raw image-file readers (16-bit raw, ".dpt",
// ".tof"): headers with any sizes must be refused or read within the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "DataBases/KRVImage.h"
#include "Base/KRVLog.h"

namespace {

const char* const kExtensions[] = {".bin", ".dpt", ".tof"};

// The scratch files, one per extension; removed when the run ends.
struct ScratchFiles {
  std::string base = "/tmp/kw_fuzz_raw_" + std::to_string(::getpid());
  ~ScratchFiles() {
    for (const char* extension : kExtensions) std::remove((base + extension).c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFiles scratch;
  const std::string& base = scratch.base;
  static bool quiet = [] {
    KRV::Log::the().setListener([](const char*, int) {});
    std::cout.setstate(std::ios::failbit);
    return true;
  }();
  (void)quiet;
  for (const char* extension : kExtensions) {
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
