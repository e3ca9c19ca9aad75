// Bytes as an IGES file through IGES_Reader, the transfer, a walk of the
// model and meshing at granularity 0. OpenCASCADE reads IGES from files only,
// so the bytes go to an in-memory file (memfd) read by its /proc path. The
// IGES module is loaded before the first input, so that libFuzzer counts
// its code from the start.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/Exchange_ModuleLoader.h"
#include "kit/Exchange/IGES_Reader.h"
#include "kit/ModelAlgo/ModelAlgo_BRepMesher.h"
#include "kit/ModelData/ModelData_Part.h"
#include "QuietKitLog.h"

namespace {

class Walker : public ferrox::ModelData_ElementVisitor {
public:
  void operator()(const ferrox::ModelData_Part& part) override {
    const ferrox::ModelData_BRepRepresentation brep = part.BRepRepresentation();
    if (!brep.IsNull()) {
      bodies += brep.Roots().size();
    }
  }
  std::size_t bodies = 0;
};

// Closes the in-memory file however the run ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ferrox::Exchange_ModuleLoader::Load("libFerroxIGES.so", "IGES_Reader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Larger inputs only make each run slower without reaching other code.
  if (size > 64 * 1024) {
    return 0;
  }
  ferrox_fuzz::QuietKitLog();
  const Descriptor file{::memfd_create("fuzz.igs", MFD_CLOEXEC)};
  if (file.fd < 0) {
    return 0;
  }
  for (std::size_t written = 0; written < size;) {
    const ssize_t n = ::write(file.fd, data + written, size - written);
    if (n <= 0) {
      return 0;
    }
    written += static_cast<std::size_t>(n);
  }
  ferrox::IGES_Reader reader;
  try {
    if (!reader.ReadFile(ferrox::Base_UTF16String("/proc/self/fd/" + std::to_string(file.fd)))) {
      return 0;
    }
    ferrox::ModelData_Model model;
    if (!reader.Transfer(model)) {
      return 0;
    }
    Walker walker;
    model.Accept(walker);
    ferrox::ModelAlgo_BRepMesher(ferrox::ModelAlgo_BRepMesherParameters(0, true)).Compute(model, true);
  } catch (const ferrox::Base_Exception&) {
    // A refused input.
  }
  return 0;
}
