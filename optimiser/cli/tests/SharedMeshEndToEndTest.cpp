// A mesh that two nodes name (a vehicle's wheels) stays one mesh through
// decimation and unwrapping and in the written glTF, and a face target
// counts its faces once, not once per node. (A compaction flattens the
// scene first, each instance into the merged mesh of its atlas, unless
// animations keep the scene as it is.) Flattening instances beyond what
// memory holds is refused, naming the limit.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "SmallBakes.h"
#include "settings/MemoryBound.h"

namespace {

using nlohmann::json;
using tsnx::testing::glbJson;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;
using tsnx::testing::writeText;

// An n x n grid with a little relief (2 n^2 triangles) in "wheel.bin", and
// a document whose nodes (two, or count) name its one mesh.
void writeTwoNodeMesh(const std::string& folder, int n, int count = 2) {
  std::string bytes;
  const auto put = [&](const auto& value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      put(float(x) / float(n));
      put(float(y) / float(n));
      put(float((x * 7 + y * 3) % 5) / 50.0f);
    }
  const std::size_t positions = bytes.size();
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const auto a = std::uint32_t(y * (n + 1) + x), b = a + 1, c = a + n + 1, d = c + 1;
      for (std::uint32_t i : {a, b, d, a, d, c}) put(i);
    }
  writeText(folder + "/wheel.bin", bytes);
  const int vertices = (n + 1) * (n + 1), corners = 6 * n * n;
  json document = {
      {"asset", {{"version", "2.0"}}},
      {"scene", 0},
      {"scenes", {{{"nodes", {0, 1}}}}},
      {"nodes", {{{"name", "left"}, {"mesh", 0}, {"translation", {-2, 0, 0}}},
                 {{"name", "right"}, {"mesh", 0}, {"translation", {2, 0, 0}}}}},
      {"meshes", {{{"name", "wheel"}, {"primitives", {{{"attributes", {{"POSITION", 0}}}, {"indices", 1}}}}}}},
      {"buffers", {{{"uri", "wheel.bin"}, {"byteLength", bytes.size()}}}},
      {"bufferViews", {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", positions}},
                       {{"buffer", 0}, {"byteOffset", positions}, {"byteLength", bytes.size() - positions}}}},
      {"accessors", {{{"bufferView", 0}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC3"},
                      {"min", {0, 0, 0}}, {"max", {1, 1, 0.08}}},
                     {{"bufferView", 1}, {"componentType", 5125}, {"count", corners}, {"type", "SCALAR"}}}}};
  for (int k = 2; k < count; ++k)
    document["nodes"].push_back({{"mesh", 0}, {"translation", {2 * k, 0, 0}}});
  for (int k = 2; k < count; ++k) document["scenes"][0]["nodes"].push_back(k);
  writeText(folder + "/wheels.gltf", document.dump());
}

TEST(SharedMeshEndToEnd, TwoNodesKeepOneMeshCountedOnce) {
  const std::string folder = makeScratchFolder("shared_mesh");
  writeTwoNodeMesh(folder, 16); // 512 triangles, 1,024 as drawn
  struct Case {
    const char* name;
    std::vector<std::string> operation;
  };
  const Case cases[] = {
      {"decimation", {"-d", "f:50%"}},
      {"decimation to a count", {"-d", "f:256"}},
      {"unwrapping", {"-u"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{"-i", "wheels.gltf"};
    args.insert(args.end(), c.operation.begin(), c.operation.end());
    args.insert(args.end(), {"-e", "out/w.glb"});
    const auto run = runTsnx(folder, tsnx::testing::withSmallBakes(args));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    tsnx::testing::expectValid(folder + "/out/w.glb");
    const json out = glbJson(folder + "/out/w.glb");
    ASSERT_EQ(out["meshes"].size(), 1u) << out.dump();
    int naming = 0;
    for (const auto& node : out["nodes"]) naming += node.value("mesh", -1) == 0;
    EXPECT_EQ(naming, 2) << out["nodes"].dump();
    std::size_t faces = 0;
    for (const auto& primitive : out["meshes"][0]["primitives"])
      faces += out["accessors"][int(primitive["indices"])]["count"].get<std::size_t>() / 3;
    // Half of the mesh's 512, not of the 1,024 drawn.
    if (c.operation[0] == "-d") {
      EXPECT_LE(faces, 256u);
      EXPECT_GT(faces, 200u);
    } else {
      EXPECT_EQ(faces, 512u);
    }
  }
}

// 500 nodes naming one mesh of 200,978 triangles: flattened (as an STL export
// does) they would be 100,489,000 triangles, more than memory holds; the
// export is refused before any is built, while the glTF export keeps the
// one mesh under its 500 nodes.
TEST(SharedMeshEndToEnd, FlatteningInstancesBeyondMemoryIsRefused) {
  const std::uint64_t limit = tsnio::utils::maxComposedTriangles();
  if (100489000u <= limit) GTEST_SKIP() << "this machine's memory holds the flattened scene: " << limit << " triangles";
  const std::string folder = makeScratchFolder("shared_mesh_flatten");
  writeTwoNodeMesh(folder, 317, 500);
  const auto stl = runTsnx(folder, {"-i", "wheels.gltf", "-e", "out/w.stl"});
  EXPECT_EQ(stl.exitCode, 1) << stl.out << stl.err;
  EXPECT_NE((stl.out + stl.err).find("the scene's 500 mesh instances give 100489000 triangles, more than the " +
                                     std::to_string(limit) + " this machine's memory holds"),
            std::string::npos)
      << stl.out << stl.err;
  EXPECT_LT(stl.maxResidentKilobytes, 1024 * 1024);
  const auto glb = runTsnx(folder, {"-i", "wheels.gltf", "-e", "out/w.glb"});
  ASSERT_EQ(glb.exitCode, 0) << glb.out << glb.err;
  const json out = glbJson(folder + "/out/w.glb");
  EXPECT_EQ(out["meshes"].size(), 1u);
  EXPECT_EQ(out["nodes"].size(), 500u);
}

} // namespace
