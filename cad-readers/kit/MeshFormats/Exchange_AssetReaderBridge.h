#pragma once

#include "kit/ModelData/ModelData_Model.h"

namespace tsnx {
class Asset;
}

namespace ferrox {

// Fills a kit model from the optimiser's scene model: one root assembly
// named after the document, and one part per node that carries a mesh, with
// a polygonal representation holding one triangle set per material of the
// mesh, coloured with the material's base colour (or diffuse colour). The
// node transforms, which may scale and shear, are applied to the points,
// which are multiplied by scale and, for a Y-up scene (yUp), turned into the
// model's Z up (x, y, z becomes x, -z, y). A triangle with an index beyond the mesh's
// points is dropped, with one warning per mesh. The fuzz target that feeds
// it scene models of its own links it from the module's library.
class Exchange_AssetReaderBridge {
public:
  static void Fill(const tsnx::Asset& asset, const Base_UTF16String& name, double scale, bool yUp,
                   ModelData_Model& model);
};

}  // namespace ferrox
