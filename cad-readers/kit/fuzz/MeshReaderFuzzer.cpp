// Bytes as a mesh file (glTF or GLB, OBJ, STL or PLY, as the build picks
// with FERROX_FUZZ_FORMAT) through the kit's reader: the optimiser's import
// from a file, the transfer into a kit model, and a walk that checks every
// triangle's indices and runs the writers' coordinate check. The mesh format
// module is loaded before the first input, so that libFuzzer counts its
// code from the start.
#include <unistd.h>

#include <gp_Trsf.hxx>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/Exchange/Exchange_ModuleLoader.h"
#include "kit/Exchange/Exchange_WrittenCoordinates.h"
#include "kit/Exchange/GLTF_Reader.h"
#include "kit/Exchange/OBJ_Reader.h"
#include "kit/Exchange/PLY_Reader.h"
#include "kit/Exchange/STL_Reader.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"
#include "QuietKitLog.h"

namespace {

class Walker : public ferrox::ModelData_ElementVisitor {
public:
  void operator()(const ferrox::ModelData_Part& part) override {
    const ferrox::ModelData_PolyRepresentation poly = part.FinestPolyRepresentation();
    if (poly.IsNull()) return;
    const ferrox::ModelData_PolyShapeList sets = poly.Get();
    for (std::size_t i = 0; i < sets.Size(); ++i) {
      const ferrox::ModelData_IndexedTriangleSet& set = sets.Element(i);
      for (std::uint32_t index : set.TriangleIndices()) {
        if (index >= set.NumberOfVertices()) std::abort();  // the bridge must have dropped it
      }
    }
  }
};

// The file the bytes are written to: one per process, in its own folder.
std::string Scratch(const char* extension) {
  char folder[] = "/tmp/ferrox-mesh-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  static std::string base;
  base = folder;
  std::atexit([] {
    std::string glob = base;
    ::unlink((glob + "/fuzz.glb").c_str());
    ::unlink((glob + "/fuzz.gltf").c_str());
    ::unlink((glob + "/fuzz.obj").c_str());
    ::unlink((glob + "/fuzz.stl").c_str());
    ::unlink((glob + "/fuzz.ply").c_str());
    ::rmdir(glob.c_str());
  });
  return base + "/fuzz." + extension;
}

#define FERROX_FUZZ_STRING2(x) #x
#define FERROX_FUZZ_STRING(x) FERROX_FUZZ_STRING2(x)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ferrox::Exchange_ModuleLoader::LoadMeshFormats("fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  ferrox_fuzz::QuietKitLog();
  const std::string format = FERROX_FUZZ_STRING(FERROX_FUZZ_FORMAT);
  // glTF: the binary container when the bytes start with its magic, else
  // the JSON form.
  const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  static const std::string binaryPath = Scratch(format == "gltf" ? "glb" : format.c_str());
  static const std::string textPath = binaryPath.substr(0, binaryPath.rfind('.')) + ".gltf";
  const std::string& path = format == "gltf" && !binary ? textPath : binaryPath;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  std::unique_ptr<ferrox::Base_Reader> reader;
  if (format == "gltf") reader = std::make_unique<ferrox::GLTF_Reader>();
  if (format == "obj") reader = std::make_unique<ferrox::OBJ_Reader>();
  if (format == "stl") reader = std::make_unique<ferrox::STL_Reader>();
  if (format == "ply") reader = std::make_unique<ferrox::PLY_Reader>();
  try {
    if (!reader->ReadFile(ferrox::Base_UTF16String(path))) return 0;
    ferrox::ModelData_Model model;
    if (!reader->Transfer(model)) return 0;
    Walker walker;
    model.Accept(walker);
    ferrox::Exchange_WrittenCoordinates::Check(model, ferrox::ModelData_RM_Poly, gp_Trsf());
  } catch (const ferrox::Base_Exception&) {
    // A refused input.
  }
  return 0;
}
