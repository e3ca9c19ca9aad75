#pragma once

#include <string>

#include "kit/Exchange/Base_Reader_Private.h"

class gp_Trsf;

// What the mesh format module (libFerroxMeshFormats.so) exports: one C entry
// point, FERROX_MESH_FORMAT_MODULE_ENTRY, answering the kit core version it
// was built against and the mesh formats read and written through the
// optimiser's format registry. The module is loaded the first time one of
// them is used, so that a process converting CAD files never loads the
// optimiser's format code and the libraries it needs.

namespace ferrox {

class ModelData_Model;

struct Exchange_MeshFormatModule {
  const char* coreVersion;
  // The reader of a mesh format the registry imports (glTF/GLB, OBJ, STL,
  // PLY, FBX): className names the public reader in messages, extensions
  // lists the format's extensions separated by spaces (the first is the
  // default), millimetresPerUnit is the length of one file unit, and yUp
  // marks formats whose scenes are Y up.
  Base_Reader_Private* (*createReader)(const char* className, const char* extensions, double millimetresPerUnit,
                                       bool yUp);
  // Writes the model as X3D at path: the polygonal representations levelMask
  // selects, placed by outer. Throws Base_Exception on a failure.
  void (*writeX3D)(const ModelData_Model& model, unsigned levelMask, const gp_Trsf& outer, const std::string& path);
};

}  // namespace ferrox

#define FERROX_MESH_FORMAT_MODULE_ENTRY "ferrox_mesh_format_module"
extern "C" {
using FerroxMeshFormatModuleEntry = const ferrox::Exchange_MeshFormatModule* (*)();
}
