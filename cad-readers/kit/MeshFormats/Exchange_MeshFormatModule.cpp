// The mesh format module's one entry point: the kit core version it was
// built against, the readers of the mesh formats the optimiser's format
// registry imports, and the X3D export. The first call points the
// optimiser's log channels at the kit's logger.
#include <mutex>

#include "kit/Exchange/Exchange_MeshFormatInterface.h"
#include "kit/Exchange/Exchange_ModuleInterface.h"
#include "kit/MeshFormats/Exchange_AssetReader.h"
#include "kit/MeshFormats/Exchange_OptimiserLog.h"
#include "kit/MeshFormats/Exchange_X3DExport.h"

namespace {

ferrox::Base_Reader_Private* CreateReader(const char* className, const char* extensions, double millimetresPerUnit,
                                          bool yUp) {
  return new ferrox::Exchange_AssetReader(className, extensions, millimetresPerUnit, yUp);
}

const ferrox::Exchange_MeshFormatModule kModule{ferrox::kFerroxCoreVersion, &CreateReader,
                                                &ferrox::Exchange_X3DExport::Write};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ferrox::Exchange_MeshFormatModule*
ferrox_mesh_format_module() {
  static std::once_flag once;
  std::call_once(once, [] { ferrox::Exchange_OptimiserLog::Install(); });
  return &kModule;
}
