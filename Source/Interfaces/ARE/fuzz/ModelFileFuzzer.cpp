// Model files through loadModelFromURI over an in-memory scheme. The first
// byte picks the name the file is given (the five formats by their own
// extension, then other cases and extensions, none and several dots: Assimp
// takes some files by their content, whatever their name); bit 4 asks for
// generated normals. The rest is the file. A load either throws or gives
// meshes whose indices and per-vertex arrays fit their vertices.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ARE/AREException.h"
#include "ARE/AREShapeValidation.h"
#include "ARE/KRVModelLoading.h"
#include "Base/KRVException.h"
#include "AssimpLeakSuppression.h"
#include "FuzzModelScheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const names[16] = {
      "model.obj",  "model.ply",   "model.stl",       "model.gltf",     "model.glb", "model.PLY",
      "MODEL.Obj",  "model.dat",   "model",           "model.GLTF",     "model.Glb", "model.ply.gltf",
      "model.Stl",  "model.obj.glb", "model.txt",     "model.assbin"};
  const std::string name = std::string("m/") + names[data[0] % 16];
  KRV::Testing::fuzzModelScheme().addString(name, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  KRV::InitIssueList issues;
  try {
    ARE::Model model = KRV::loadModelFromURI("kwfuzz:" + name, (data[0] & 0x10) != 0, issues);
    if (ARE::findModelProblem(model)) __builtin_trap();
  } catch (const std::exception&) {
    // Every failure is an exception: parse errors, unreadable side files.
  }
  return 0;
}
