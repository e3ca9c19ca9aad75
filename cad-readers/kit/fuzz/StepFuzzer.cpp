// Bytes as a STEP file through STEP_Reader's stream reading, the transfer, a
// walk of the model and meshing at granularity 0. The STEP module is loaded
// before the first input, so that libFuzzer counts its code from the start.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/Exchange_ModuleLoader.h"
#include "kit/Exchange/STEP_Reader.h"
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ferrox::Exchange_ModuleLoader::LoadStep("STEP_Reader");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Larger inputs only make each run slower without reaching other code.
  if (size > 64 * 1024) {
    return 0;
  }
  ferrox_fuzz::QuietKitLog();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  ferrox::STEP_Reader reader;
  try {
    if (!reader.ReadFile(stream, "fuzz.step")) {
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
