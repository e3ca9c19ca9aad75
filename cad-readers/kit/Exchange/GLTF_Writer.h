#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_Writer.h"
#include "kit/Exchange/GLTF_WriterParameters.h"

namespace ferrox {

// Writes glTF 2.0: binary GLB for ".glb", JSON with a ".bin" beside it
// otherwise, in metres unless another unit is set. Each part's polygonal
// representation that PreferredLOD selects is written (a B-rep-only part is
// meshed at medium granularity); parts shared by instances share one mesh;
// colours are clamped into [0, 1] (NaN gives 1).
class FERROX_EXPORT GLTF_Writer : public Base_Writer {
public:
  GLTF_Writer() = default;
  explicit GLTF_Writer(const GLTF_WriterParameters& parameters) : myParameters(parameters) {}

  GLTF_WriterParameters& Parameters() noexcept { return myParameters; }

protected:
  void Write(const ModelData_Model& model, const std::string& path) override;

private:
  GLTF_WriterParameters myParameters;
};

}  // namespace ferrox
