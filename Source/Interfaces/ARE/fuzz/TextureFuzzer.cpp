// Texture bytes named by a model file: an OBJ, its material file and the
// fuzzed image in the in-memory scheme. Decoding never allocates beyond the
// texture size bound and a load never crashes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ARE/KRVModelLoading.h"
#include "AssimpLeakSuppression.h"
#include "FuzzModelScheme.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const extensions[] = {"png", "jpg", "bmp", "tif"};
  const std::string image = std::string("texture.") + extensions[data[0] % 4];
  VFS::MemScheme& scheme = KRV::Testing::fuzzModelScheme();
  scheme.addString("m/textured.obj", "mtllib textured.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                                   "usemtl m\nf 1/1 2/2 3/3\n");
  scheme.addString("m/textured.mtl", "newmtl m\nmap_Kd " + image + "\n");
  scheme.addString("m/" + image, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  KRV::InitIssueList issues;
  try {
    ARE::Model model = KRV::loadModelFromURI("kwfuzz:m/textured.obj", false, issues);
    if (model.hasTexture()) {
      const ARE::Image& texture = model.children.at(0)->appearance->getTexture().getImage();
      if (texture.getWidth() > 8192 || texture.getHeight() > 8192) __builtin_trap();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
