// tsnx on glTF inputs that are broken in ways a reader can mend or must
// refuse: a skin whose joints are not nodes of the scene is dropped with a
// warning, vertices without skin weight are bound to their first joint, and
// a document that cannot be read fails once with its reason. A run that
// writes a file never says ERROR, and what it writes is valid glTF.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfTestDocuments.h"
#include "GltfValidator.h"
#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "testsupport/TextContains.h"

namespace {

using tsnx::test::appendValues;
using tsnx::test::contains;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::readGlb;
using tsnx::testing::runTsnx;

// One skinned triangle: positions, indices, joints (unsigned bytes),
// weights (floats, the given ones for every vertex) and one inverse bind
// matrix; node 1 is the joint, in the scene or not; positionCount is the
// POSITION accessor's count (3 reads, more runs past its buffer view).
std::vector<std::uint8_t> skinnedTriangle(bool jointInScene, std::initializer_list<float> weights,
                                          int positionCount = 3) {
  std::vector<std::uint8_t> bin;
  appendValues<float>(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  appendValues<std::uint16_t>(bin, {0, 1, 2, 0});
  for (int v = 0; v < 3; ++v) appendValues<std::uint8_t>(bin, {0, 0, 0, 0});
  for (int v = 0; v < 3; ++v)
    for (float w : weights) appendValues<float>(bin, {w});
  appendValues<float>(bin, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  const std::string json =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":168}],)"
      R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6},)"
      R"({"buffer":0,"byteOffset":44,"byteLength":12},{"buffer":0,"byteOffset":56,"byteLength":48},)"
      R"({"buffer":0,"byteOffset":104,"byteLength":64}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(positionCount) +
      R"(,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
      R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
      R"({"bufferView":2,"componentType":5121,"count":3,"type":"VEC4"},)"
      R"({"bufferView":3,"componentType":5126,"count":3,"type":"VEC4"},)"
      R"({"bufferView":4,"componentType":5126,"count":1,"type":"MAT4"}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"JOINTS_0":2,"WEIGHTS_0":3},"indices":1}]}],)"
      R"("skins":[{"joints":[1],"inverseBindMatrices":4}],)"
      R"("nodes":[{"name":"body","mesh":0,"skin":0},{"name":"bone"}],)"
      R"("scene":0,"scenes":[{"nodes":)" + std::string(jointInScene ? "[0,1]" : "[0]") + "}]}";
  return tsnx::test::makeGlb(json, bin);
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(GltfRepairEndToEnd, MendedInputsWriteValidFilesAndRefusalsSayWhyOnce) {
  const std::string folder = makeScratchFolder("gltf_repair");
  struct Case {
    const char* what;
    std::vector<std::uint8_t> input;
    bool succeeds;
    std::string line;     // said once
    std::size_t skins;    // in the written file
    bool skinnedWeights;  // the written mesh carries weights, each vertex's summing to one
  };
  const Case cases[] = {
      {"a skin whose joint is not in the scene", skinnedTriangle(false, {1, 0, 0, 0}), true,
       "WARNING: glTF skin 0 names 1 of its 1 joints outside the scene; the skin is dropped and its meshes are not "
       "skinned.",
       0, false},
      {"vertices without skin weight", skinnedTriangle(true, {0, 0, 0, 0}), true,
       "skinned vertices have no usable weight; each is bound to its first joint.", 1, true},
      {"weights that do not sum to one", skinnedTriangle(true, {0.5, 0, 0, 0}), true, "", 1, true},
      // The primitive is left out with a warning, the rest reads: nothing to write.
      {"positions past their buffer view", skinnedTriangle(true, {1, 0, 0, 0}, 300), false,
       "WARNING: glTF mesh 0, primitive 0 cannot be read and is left out: accessor range exceeds its buffer.", 0, false},
      // The reader refuses the file: its reason, then the file it could not read.
      {"a document that does not parse", tsnx::test::makeGlb("{\"asset\": "), false,
       "ERROR: Could not read \"in.glb\".", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(folder + "/in.glb", c.input);
    std::filesystem::remove(folder + "/out.glb");
    const auto run = runTsnx(folder, {"-i", "in.glb", "-e", "out.glb"});
    const std::string log = run.out + run.err;
    EXPECT_FALSE(contains(log, "unknown reason")) << log;
    if (!c.line.empty()) EXPECT_EQ(tsnx::test::occurrences(log, c.line), 1u) << log;
    if (!c.succeeds) {
      EXPECT_EQ(run.exitCode, 1) << log;
      EXPECT_FALSE(std::filesystem::exists(folder + "/out.glb"));
      continue;
    }
    ASSERT_EQ(run.exitCode, 0) << log;
    EXPECT_FALSE(contains(log, "ERROR")) << log;
    tsnx::testing::expectValid(folder + "/out.glb");
    const tsnx::Asset out = readGlb(folder + "/out.glb");
    EXPECT_EQ(out.skins.size(), c.skins);
    ASSERT_EQ(out.meshes.size(), 1u);
    const tsnx::Mesh& mesh = *out.meshes[0];
    ASSERT_EQ(!mesh.jointWeights.empty(), c.skinnedWeights);
    for (std::size_t v = 0; v < mesh.jointWeights.size() / 4; ++v) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += mesh.jointWeights[4 * v + k];
      EXPECT_NEAR(sum, 1.0, 1e-6) << "vertex " << v;
    }
  }
}

} // namespace
