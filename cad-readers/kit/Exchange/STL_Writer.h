#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Writer.h"
#include "kit/Exchange/Base_WriterParameters.h"

namespace ferrox {

// Writes binary STL: every part's triangles placed once per instance path
// (parts as GLTF_Writer takes them), in the model's unit unless another is
// set.
class FERROX_EXPORT STL_Writer : public Base_Writer {
public:
  STL_Writer() = default;
  explicit STL_Writer(const Base_WriterParameters& parameters) : myParameters(parameters) {}

  Base_WriterParameters& Parameters() noexcept { return myParameters; }

protected:
  void Write(const ModelData_Model& model, const std::string& path) override;

private:
  Base_WriterParameters myParameters;
};

}  // namespace ferrox
