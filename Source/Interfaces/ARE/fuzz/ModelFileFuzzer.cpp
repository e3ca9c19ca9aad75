// Model files through loadModelFromURI over an in-memory scheme. The first
// byte picks the format (obj, ply, stl, gltf, glb); the rest is the file. A
// load either throws or gives meshes whose indices and per-vertex arrays fit
// their vertices.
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
  static const char* const extensions[] = {"obj", "ply", "stl", "gltf", "glb"};
  const std::string extension = extensions[data[0] % 5];
  const std::string name = "m/model." + extension;
  KRV::Testing::fuzzModelScheme().addString(name, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  KRV::InitIssueList issues;
  try {
    ARE::Model model = KRV::loadModelFromURI("kwfuzz:" + name, (data[0] & 8) != 0, issues);
    if (ARE::findModelProblem(model)) __builtin_trap();
  } catch (const std::exception&) {
    // Every failure is an exception: parse errors, unreadable side files.
  }
  return 0;
}
