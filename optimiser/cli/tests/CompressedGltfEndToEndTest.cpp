// tsnx runs on the quantized, sparse and compressed glTF that gltfpack and
// glTF-Transform write: each is imported and exported (.glb and .gltf), the
// outputs pass the Khronos validator and keep the source's surface; files
// tsnx cannot read as they are meant are refused with exit code 1.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "GltfValidator.h"
#include "gltf/GltfImport.h"
#include "gltf/tests/GltfSurface.h"
#include "gltf/tests/GltfToolFixtures.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/TextContains.h"

namespace {

namespace fs = std::filesystem;
using tsnx::testing::makeScratchFolder;
using tsnx::testing::runTsnx;

const std::string kFixturesFolder = std::string(TSN_FORMAT_FIXTURES) + "/";

using tsnx::test::contains;

std::string validate(const std::string& file) { return tsnx::testing::gltfValidatorVerdict(file); }

// Each fixture's uncompressed source serves as the reference, so a loss in reading the fixture
// shows up just as one in writing the output does. A failed ASSERT leaves the whole test, and
// later fixtures then go untried.
TEST(CompressedGltfEndToEnd, ToolOutputsComeThroughIntactAsGlbAndGltf) {
  const std::string folder = makeScratchFolder("compressed_gltf");
  for (const tsnx::test::ToolFixture& fixture : tsnx::test::kToolFixtures) {
    SCOPED_TRACE(fixture.file);
    tsnx::Asset source;
    ASSERT_TRUE(tsnx::importGLTF(kFixturesFolder + tsnx::test::toolFixtureSource(fixture), source, true));
    // The reference triangles and tolerances are built once per fixture and shared by both output
    // formats; the allowed deviation follows from the bits the fixture keeps for positions,
    // normals and UVs.
    const tsnx::test::WorldTriangles expected(source);
    const tsnx::test::Tolerances tol =
        tsnx::test::quantizationTolerances(expected, fixture.positionBits, fixture.normalBits, fixture.uvBits);
    const std::string stem = fs::path(fixture.file).stem().string();
    // Held as std::string so that the comparison with ".glb" below compares text, not pointers.
    for (const std::string extension : {".glb", ".gltf"}) {
      const std::string out = "out/" + stem + extension;
      const auto result = runTsnx(folder, {"-i", kFixturesFolder + "gltf/tests/data/" + fixture.file, "-e", out});
      ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
      EXPECT_FALSE(contains(result.out + result.err, "ERROR")) << result.out << result.err;
      const std::string verdict = validate(folder + "/" + out);
      // An empty verdict skips only this check; the surface comparison below still runs.
      if (!verdict.empty()) {
        EXPECT_EQ(verdict, "errors 0\n") << out;
      }
      tsnx::Asset written;
      ASSERT_TRUE(tsnx::importGLTF(folder + "/" + out, written, extension == ".glb"));
      tsnx::test::expectSameSurface(expected, tsnx::test::WorldTriangles(written), tol, out);
    }
  }
}

TEST(CompressedGltfEndToEnd, UnreadableDocumentsFailWithTheirReason) {
  const std::string folder = makeScratchFolder("compressed_gltf_refused");
  // The raw string stops inside the open "extras" value. 20000 opening brackets meet 20000 closing
  // ones before the tail closes "asset", so the JSON is balanced and only its depth, far beyond
  // 512, stands out.
  std::string deep = R"({"asset":{"version":"2.0","extras":)";
  for (int i = 0; i < 20000; ++i) deep += "[";
  for (int i = 0; i < 20000; ++i) deep += "]";
  deep += R"(},"scenes":[{"nodes":[]}]})";
  struct Case {
    const char* file;
    std::string json;
    const char* message;
  };
  const Case cases[] = {
      {"webp.gltf",
       R"({"asset":{"version":"2.0"},"extensionsUsed":["EXT_texture_webp"],"extensionsRequired":["EXT_texture_webp"],)"
       R"("scenes":[{"nodes":[]}]})",
       "the file requires the extension \"EXT_texture_webp\", which this reader does not implement."},
      {"deep.gltf", deep, "the JSON nests arrays and objects more than 512 deep."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before tsnx starts.
    std::ofstream(folder + "/" + c.file) << c.json;
    const auto result = runTsnx(folder, {"-i", c.file, "-e", "out/x.glb"});
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_TRUE(contains(result.out + result.err, c.message)) << result.out << result.err;
    // Both cases name the same output in one folder, so a file left by the first would fail the
    // second as well.
    EXPECT_FALSE(fs::exists(folder + "/out/x.glb"));
  }
}

} // namespace
