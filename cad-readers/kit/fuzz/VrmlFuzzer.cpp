// Bytes as a VRML file through VRML_Reader's stream reading, the transfer and
// a walk of the model that checks every triangle's indices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/VRML_Reader.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "QuietKitLog.h"

namespace {

class Walker : public ferrox::ModelData_ElementVisitor {
public:
  void operator()(const ferrox::ModelData_Part& part) override {
    const ferrox::ModelData_PolyRepresentation poly = part.FinestPolyRepresentation();
    if (poly.IsNull()) {
      return;
    }
    const ferrox::ModelData_PolyShapeList sets = poly.Get();
    for (std::size_t i = 0; i < sets.Size(); ++i) {
      const ferrox::ModelData_IndexedTriangleSet& set = sets.Element(i);
      for (std::uint32_t index : set.TriangleIndices()) {
        if (index >= set.NumberOfVertices()) {
          std::abort();  // the set's own check must have refused it
        }
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) {
    return 0;
  }
  ferrox_fuzz::QuietKitLog();
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  ferrox::VRML_Reader reader;
  try {
    if (!reader.ReadFile(stream, "fuzz.wrl")) {
      return 0;
    }
    ferrox::ModelData_Model model;
    if (!reader.Transfer(model)) {
      return 0;
    }
    Walker walker;
    model.Accept(walker);
  } catch (const ferrox::Base_Exception&) {
    // A refused input.
  }
  return 0;
}
