// The side files of a model (OBJ material libraries, external glTF buffers)
// through loadModelFromURI over an in-memory scheme. The first byte picks
// the model; the next two give where the input splits into the model file
// and its side file, or (for the fixed models) the whole rest is the side
// file:
//   0 a fixed OBJ that names "side.mtl",
//   1 a fixed glTF whose buffer is "side.bin", read through two accessors,
//   2 an OBJ and its "side.mtl", both from the input,
//   3 a glTF and its "side.bin", both from the input.
// The scheme also holds files outside the model's folder; reading one of
// them traps, as does a model whose arrays do not fit its vertices.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ARE/AREException.h"
#include "ARE/AREShapeValidation.h"
#include "ARE/KRVModelLoading.h"
#include "ARE/KRVModelOriginFolder.h"
#include "AssimpLeakSuppression.h"
#include "Base/KRVException.h"
#include "FuzzModelScheme.h"
#include "VFS/VFSURI.h"
#include "VFSSetup/KRVVFSSetup.h"

namespace {

/// A memory scheme that traps when a file outside "m/" is read.
class GuardedScheme : public VFS::MemScheme {
 public:
  std::string getData(const VFS::URI& uri, bool* ok) override {
    std::string path = VFS::URI::removeDotSegments("/" + KRV::decodePathForContainment(uri.getPath()));
    if (path.rfind("/m/", 0) != 0) __builtin_trap();
    return MemScheme::getData(uri, ok);
  }
};

GuardedScheme& scheme() {
  static std::shared_ptr<GuardedScheme> guarded = [] {
    KRV::Testing::fuzzModelScheme();  // keeps the network away and the logs quiet
    auto made = std::make_shared<GuardedScheme>();
    made->addString("secret.mtl", "newmtl stolen\nKd 1 0 0\n");
    made->addString("secret.bin", std::string(64, '\x7f'));
    KRV::getVFSContext()->registerScheme("kwfuzzside", made,
                                         {VFS::SchemeOrigin::User, VFS::SchemeLifetime::Persistent, ""});
    return made;
  }();
  return *guarded;
}

const char* const kFixedObj = "mtllib side.mtl\nusemtl a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n";

const char* const kFixedGltf =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
    R"("meshes":[{"primitives":[{"attributes":{"POSITION":1},"indices":0}]}],)"
    R"("buffers":[{"uri":"side.bin","byteLength":44}],)"
    R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":6},{"buffer":0,"byteOffset":8,"byteLength":36}],)"
    R"("accessors":[{"bufferView":0,"componentType":5123,"count":3,"type":"SCALAR"},)"
    R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC3","min":[-1e9,-1e9,-1e9],"max":[1e9,1e9,1e9]}]})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  GuardedScheme& files = scheme();
  const unsigned kind = data[0] % 4;
  const std::string rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  const size_t split = std::min<size_t>(rest.size(), size_t{data[1]} | size_t{data[2]} << 8);
  const bool isObj = kind == 0 || kind == 2;
  const std::string model = isObj ? "m/model.obj" : "m/model.gltf";
  const std::string side = isObj ? "m/side.mtl" : "m/side.bin";
  if (kind < 2) {
    files.addString(model, isObj ? kFixedObj : kFixedGltf);
    files.addString(side, rest);
  } else {
    files.addString(model, rest.substr(0, split));
    files.addString(side, rest.substr(split));
  }
  KRV::InitIssueList issues;
  try {
    ARE::Model loaded = KRV::loadModelFromURI("kwfuzzside:" + model, (data[0] & 0x10) != 0, issues);
    if (ARE::findModelProblem(loaded)) __builtin_trap();
  } catch (const std::exception&) {
    // Parse errors, refused and unreadable side files.
  }
  return 0;
}
