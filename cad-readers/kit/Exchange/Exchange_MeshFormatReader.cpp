/*
 * Packs the arguments into a factory and hands it to Exchange_ModuleReader, which calls it on the
 * first ReadFile; until then the mesh format module is not asked for.
 */
#include "kit/Exchange/Exchange_MeshFormatReader.h"

#include <string>

#include "kit/Base/Base_Helper.h"
#include "kit/Exchange/Exchange_ModuleLoader.h"
#include "kit/Exchange/Exchange_ModuleReader.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"

namespace ferrox {

std::unique_ptr<Base_Reader_Private> Exchange_MeshFormatReader::Create(const char* className, const char* extensions,
                                                                       double millimetresPerUnit, bool yUp) {
  Base_Helper::InitStatic();
  // The strings are copied into the closure because it runs after Create has returned, when the
  // caller's pointers may no longer be valid.
  auto make = [className = std::string(className), extensions = std::string(extensions), millimetresPerUnit, yUp] {
    return Exchange_ModuleLoader::LoadMeshFormats(className).createReader(className.c_str(), extensions.c_str(),
                                                                          millimetresPerUnit, yUp);
  };
  return std::make_unique<Exchange_ModuleReader>(className, make, "the mesh format module libFerroxMeshFormats.so",
                                                 static_cast<unsigned>(ModelData_RM_FinePoly));
}

}  // namespace ferrox
