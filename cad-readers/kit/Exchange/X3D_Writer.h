#pragma once

#include "kit/Base/Base_Export.h"
#include "kit/Exchange/Base_WriterParameters.h"
#include "kit/Exchange/Base_Writer.h"

namespace ferrox {

// Writes X3D 3.0 through the optimiser's X3D export: the document, and
// beside it the folder "binGeo" with the triangle corners as raw float
// files (positions, normals). Each part's polygonal representation that
// PreferredLOD selects is written (a B-rep-only part is meshed at medium
// granularity), placed by its instances, in the model's unit unless another
// is set, and turned from the model's Z up to X3D's Y up. The optimiser's
// export writes one shape with a plain material, so colours are not kept.
// The export is the mesh format module's (libFerroxMeshFormats.so, loaded
// on the first write); calls into the optimiser's format code run one at a
// time. A missing module fails the write with the loader's message.
class FERROX_EXPORT X3D_Writer : public Base_Writer {
public:
  X3D_Writer() = default;
  explicit X3D_Writer(const Base_WriterParameters& parameters) : myParameters(parameters) {}

  Base_WriterParameters& Parameters() noexcept { return myParameters; }

protected:
  void Write(const ModelData_Model& model, const std::string& path) override;

private:
  Base_WriterParameters myParameters;
};

}  // namespace ferrox
