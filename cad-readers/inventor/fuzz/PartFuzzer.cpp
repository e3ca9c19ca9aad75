// Bytes as an Inventor part document: written to a file and read by the
// Inventor reader (ReadFile, Transfer, then the B-rep's Feed). A damaged
// document must end in false, a logged line or a kit exception, never in a
// crash, a hang, an allocation the bytes cannot back or an exception of
// another kind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "impl/INVImpl_Reader.h"
#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Logger.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrox;
  using namespace ferrox::internal;
  static const bool quiet = [] {
    Base_Logger::GlobalInstance().SetThreshold(Base_Logger::Fatal + 1);
    return true;
  }();
  (void)quiet;
  static const std::string path = "/tmp/invPartFuzzer-" + std::to_string(::getpid()) + ".ipt";
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    return 0;
  }
  // The reader the kit's INV_Reader loads, in this process: reading,
  // transfer and the B-rep's Feed answer false, log, or throw a kit
  // exception; anything else leaving them is a finding.
  try {
    INVImpl_Reader reader;
    if (!reader.ReadFile(Base_UTF16String(path))) return 0;
    ModelData_Model model;
    if (!reader.Transfer(model)) return 0;
    for (ModelData_Model::ElementIterator it(model); it.HasNext();) {
      const ModelData_Part part(it.Next());
      if (!part.IsNull() && !part.BRepRepresentation().IsNull()) part.BRepRepresentation().Roots();
    }
  } catch (const Base_Exception&) {
  }
  return 0;
}
