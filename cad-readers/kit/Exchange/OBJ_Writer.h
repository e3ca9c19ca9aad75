#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Writer.h"
#include "kit/Exchange/OBJ_WriterParameters.h"

namespace ferrox {

// Writes Wavefront OBJ (with its ".mtl" of the colours) in the model's unit
// unless another is set; parts as GLTF_Writer takes them.
class FERROX_EXPORT OBJ_Writer : public Base_Writer {
public:
  OBJ_Writer() = default;
  explicit OBJ_Writer(const OBJ_WriterParameters& parameters) : myParameters(parameters) {}

  OBJ_WriterParameters& Parameters() noexcept { return myParameters; }

protected:
  void Write(const ModelData_Model& model, const std::string& path) override;

private:
  OBJ_WriterParameters myParameters;
};

}  // namespace ferrox
